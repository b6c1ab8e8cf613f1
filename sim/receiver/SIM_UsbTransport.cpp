/*
 * Plays a USB receiver behind a Unix socket. The program opens one connection for each pipe,
 * tagged C (control), I (interrupt), R (bulk in) and W (bulk out), and every message on them is a
 * 4-byte little-endian length and its bytes. One loop thread owns the connections: it accepts,
 * polls, turns bulk-out writes into 12-byte-header packets and feeds the application ones to the
 * Receiver_t. The receiver's frames return through Send as bulk packets, with a data-waiting
 * interrupt that is held back until its packet has begun to go. The queues and counters shared
 * with other threads sit under m_lock, and m_changed wakes the Wait calls.
 */
#include "sim/receiver/SIM_UsbTransport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

constexpr std::uint32_t kVersionRequest = 0x222000, kPacketSizeRequest = 0x222144;
constexpr std::uint16_t kDataWaiting = 2, kStart = 5, kStarted = 6, kAskLargest = 16, kLargest = 17;
constexpr std::uint8_t kUsbLayer = 0, kApplication = 20;
// Header layout as built by UsbLayerPacket: type at byte 0, id at bytes 4-5, data size at bytes
// 8-11.
constexpr std::size_t kHeaderSize = 12; // of every USB-level packet

void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int width)
{
    // Appends the low `width` bytes of v, least significant first: v = 0x1234 with width 4 gives
    // 34 12 00 00.
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t ReadLe(const std::uint8_t* p, int width)
{
    // The caller must make sure `width` bytes exist at p.
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// The program reads everything the receiver sends: a blocking write finishes.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n)
{
    // Without MSG_DONTWAIT the send blocks until there is room; MSG_NOSIGNAL turns a closed peer
    // into an error return rather than SIGPIPE.
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void AppendMessage(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    // A 3-byte payload becomes 03 00 00 00 followed by its bytes; an empty one becomes four zero
    // bytes, which is how a zero-length packet is sent.
    Le(out, static_cast<std::uint32_t>(bytes.size()), 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool WriteMessage(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> m;
    m.reserve(bytes.size() + 4);
    AppendMessage(m, bytes);
    return WriteAll(fd, m.data(), m.size());
}

// Sends what the socket has room for; false when the program closed it.
bool SendWhatGoes(int fd, std::vector<std::uint8_t>& out, std::size_t& at)
{
    // `at` is the offset of the first unsent byte. Example: at = 70000 and out holds 100000 bytes,
    // so 70000 >= 65536 and 140000 >= 100000; the first 70000 bytes are erased and at becomes 0.
    while (at < out.size()) {
        const ssize_t w = ::send(fd, out.data() + at, out.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return false;
            // What went is dropped once it is most of the buffer, so that a long stream to a
            // program that reads as it comes keeps the buffer small.
            if (at >= 64 * 1024 && at * 2 >= out.size()) {
                out.erase(out.begin(), out.begin() + static_cast<long>(at));
                at = 0;
            }
            return true;
        }
        at += static_cast<std::size_t>(w);
    }
    out.clear();
    at = 0;
    return true;
}

} // namespace

UsbTransport_t::UsbTransport_t(std::string socketPath, UsbSetup_t setup, Scenario_t scenario)
    : m_path(std::move(socketPath)), m_setup(setup), m_receiver(std::move(scenario), nullptr)
{
    // Each frame the receiver produces is passed on through Send.
    m_receiver.SetOutlet([this](Frame_t frame) { Send(std::move(frame)); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path together with its terminating zero.
    if (m_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("picora-sim: socket path too long: " + m_path);
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    ::unlink(m_path.c_str());
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0) {
        if (m_listen >= 0)
            ::close(m_listen);
        throw std::runtime_error("picora-sim: cannot listen at " + m_path + ": " + std::strerror(errno));
    }
    // Written by Wake and read by Loop, so that work queued from other threads cuts the poll
    // short.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UsbTransport_t::~UsbTransport_t()
{
    // Stop joins the loop thread first, so EndSession and the closes that follow do not race it.
    Stop();
    EndSession();
    ::close(m_listen);
    ::close(m_wake);
    ::unlink(m_path.c_str());
}

void UsbTransport_t::Start()
{
    // A call while the thread runs does nothing.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
}

void UsbTransport_t::Stop()
{
    m_stop = true;
    // The wake interrupts the poll, so the join need not wait out its 200 ms timeout.
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

// A burst of packets wakes the loop once: a wake already on its way is not written again.
void UsbTransport_t::Wake()
{
    // Only the caller that turns the flag from false to true writes; Loop clears the flag after
    // reading the eventfd.
    if (m_wakePending.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
}

std::vector<std::uint8_t> UsbTransport_t::UsbLayerPacket(std::uint16_t id, const std::vector<std::uint8_t>& data,
                                                         std::uint8_t type)
{
    // Type, then three zero bytes, the 2-byte id, two zero bytes and the 4-byte data size: 12
    // header bytes in all, matching kHeaderSize and the offsets read in OnHostPacket.
    std::vector<std::uint8_t> p{type, 0, 0, 0};
    Le(p, id, 2);
    p.push_back(0);
    p.push_back(0);
    Le(p, static_cast<std::uint32_t>(data.size()), 4);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

void UsbTransport_t::Send(Frame_t frame)
{
    QueueBulk(UsbLayerPacket(frame.id, frame.data, kApplication));
    PutInterrupt(UsbLayerPacket(kDataWaiting, {}));
}

void UsbTransport_t::SendInterrupt(std::vector<std::uint8_t> bytes)
{
    PutInterrupt(bytes);
}

void UsbTransport_t::SendBulk(std::vector<std::uint8_t> bytes, bool announce)
{
    QueueBulk(std::move(bytes));
    // PutInterrupt wakes the loop itself; without an announcement only the wake is needed.
    if (announce)
        PutInterrupt(UsbLayerPacket(kDataWaiting, {}));
    else
        Wake();
}

// A transfer that fills its last USB packet is ended by a zero-length packet. The caller wakes
// the loop.
void UsbTransport_t::QueueBulk(std::vector<std::uint8_t> packet)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With packetSize 64, a 128-byte packet is full and gets an empty entry after it, which
        // goes out as a zero length; a 76-byte packet does not.
        const bool full = m_setup.packetSize != 0 && packet.size() % m_setup.packetSize == 0;
        m_lastBulkStart = m_bulkQueued;
        // Counted in framed bytes, each with its 4-byte length, so the total compares directly
        // with m_bulkSent taken from the socket stream.
        m_bulkQueued += 4 + packet.size();
        m_bulkOut.push_back(std::move(packet));
        if (full) {
            m_bulkQueued += 4;
            m_bulkOut.emplace_back();
        }
    }
}

// A message goes once every bulk packet queued before it has begun in the bulk pipe, so that the
// program, told of data waiting, finds them there (the rest of a packet larger than the pipe
// holds follows as the program reads).
void UsbTransport_t::PutInterrupt(const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The message is released once m_bulkSent passes the last packet's start offset, that is,
        // once its first byte has gone. Example: a 16-byte first packet gives start 0 and
        // threshold 1. With nothing queued since the session began, the threshold is 0 and the
        // message goes at once.
        m_pendingInterrupt.push_back({bytes, m_bulkQueued == 0 ? 0 : m_lastBulkStart + 1});
    }
    Wake();
}

void UsbTransport_t::Disconnect()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only the flag is set here; Loop ends the session on its own thread, which owns the
        // connections.
        m_disconnect = true;
    }
    Wake();
}

std::vector<UsbPacket_t> UsbTransport_t::HostPackets() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hostPackets;
}

std::vector<std::size_t> UsbTransport_t::HostWrites() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hostWrites;
}

bool UsbTransport_t::WaitHostPackets(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // m_hostPacketCount is not reset by EndSession, so the count runs across sessions.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_hostPacketCount >= count; });
}

bool UsbTransport_t::WaitBulkTaken(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Also holds right after EndSession, which zeroes both counters.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_bulkSent == m_bulkQueued; });
}

unsigned UsbTransport_t::Sessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions;
}

void UsbTransport_t::EndSession()
{
    // The connections are touched without the lock: this runs on the loop thread, or in the
    // destructor once Stop has joined it.
    for (Conn_t* c : {&m_control, &m_interrupt, &m_bulkIn, &m_bulkOutConn}) {
        if (c->fd >= 0)
            ::close(c->fd);
        c->fd = -1;
        c->in.clear();
        c->out.clear();
        c->outAt = 0;
    }
    m_joiningHead.clear();
    m_joining.clear();
    std::lock_guard<std::mutex> guard(m_lock);
    // What was meant for that session goes with it.
    m_pendingInterrupt.clear();
    m_bulkOut.clear();
    // Offsets start again from zero, so interrupt thresholds of a new session compare with a fresh
    // m_bulkSent.
    m_bulkQueued = m_bulkSent = m_lastBulkStart = 0;
}

void UsbTransport_t::EndClosedSession()
{
    // Bytes the program wrote just before closing are still read and handled before the session
    // goes.
    Drain(m_bulkOutConn);
    OnHostWrites();
    EndSession();
}

void UsbTransport_t::Accept()
{
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    char tag = 0;
    pollfd item{fd, POLLIN, 0};
    // Each connection must send its one tag byte within a second, or it is dropped.
    if (::poll(&item, 1, 1000) != 1 || ::recv(fd, &tag, 1, 0) != 1) {
        ::close(fd);
        return;
    }
    Conn_t* slot = nullptr;
    if (tag == 'C') {
        // A program that closed its link may not have been noticed yet.
        if (m_control.fd >= 0 && !Pump(m_control))
            EndClosedSession();
        if (m_control.fd >= 0) { // held by another: no sharing
            ::close(fd);
            return;
        }
        EndSession();
        m_control.fd = fd;
        const std::uint8_t yes = 'A';
        WriteAll(fd, &yes, 1);
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_sessions;
        m_disconnect = false;
        return;
    }
    if (tag == 'I')
        slot = &m_interrupt;
    else if (tag == 'R')
        slot = &m_bulkIn;
    else if (tag == 'W')
        slot = &m_bulkOutConn;
    // I, R and W attach only while a control link is held and their own slot is free; anything
    // else is closed.
    if (slot == nullptr || m_control.fd < 0 || slot->fd >= 0) {
        ::close(fd);
        return;
    }
    slot->fd = fd;
}

bool UsbTransport_t::Pump(Conn_t& conn)
{
    // One non-blocking read; false only at end of stream or on a real error, while EAGAIN and
    // EINTR count as alive with nothing read.
    std::uint8_t buffer[65536];
    const ssize_t n = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    if (n > 0)
        conn.in.insert(conn.in.end(), buffer, buffer + n);
    return true;
}

void UsbTransport_t::Drain(Conn_t& conn)
{
    // Reads until nothing more is waiting or the link has ended.
    std::uint8_t buffer[65536];
    while (conn.fd >= 0) {
        const ssize_t n = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            conn.in.insert(conn.in.end(), buffer, buffer + n);
    }
}

void UsbTransport_t::Loop()
{
    while (!m_stop) {
        bool disconnect = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Taking and clearing the flag in one swap means each Disconnect ends at most one
            // session.
            std::swap(disconnect, m_disconnect);
        }
        if (disconnect) {
            EndSession();
            continue;
        }
        // Answers that no longer go out: the program has closed its link, maybe right after
        // its last write (a command it expects no answer to).
        if (!SendQueued()) {
            EndClosedSession();
            continue;
        }

        Conn_t* conns[] = {&m_control, &m_interrupt, &m_bulkIn, &m_bulkOutConn};
        // Fixed slots: 0 is the wake, 1 is the listener, and 2 to 5 hold the connections in conns
        // order. A closed one has fd -1, which poll ignores.
        pollfd items[6] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (int i = 0; i < 4; ++i)
            items[2 + i] = {conns[i]->fd, POLLIN, 0};
        if (!m_bulkIn.out.empty())
            items[4].events |= POLLOUT;
        // The 200 ms timeout also means queued output is retried at least that often.
        if (::poll(items, 6, 200) <= 0)
            continue;
        if (items[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(m_wake, &count, sizeof count);
            // Cleared before the queues are looked at again, at the top of the loop: what is
            // queued after this wakes the loop anew.
            m_wakePending = false;
        }
        if (items[1].revents != 0)
            Accept();
        bool ended = false;
        for (int i = 0; i < 4 && !ended; ++i)
            if (conns[i]->fd >= 0 && (items[2 + i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Pump(*conns[i]))
                ended = true;
        if (ended) {
            EndClosedSession();
            continue;
        }
        OnDriverRequests();
        OnHostWrites();
    }
}

bool UsbTransport_t::SendQueued()
{
    std::deque<std::vector<std::uint8_t>> bulk;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_bulkIn.fd >= 0)
            bulk.swap(m_bulkOut);
    }
    for (const auto& packet : bulk)
        AppendMessage(m_bulkIn.out, packet);
    if (m_bulkIn.fd >= 0) {
        // Measured as unsent bytes, size minus outAt, which an erase in SendWhatGoes does not
        // change.
        const std::size_t before = m_bulkIn.out.size() - m_bulkIn.outAt;
        if (!SendWhatGoes(m_bulkIn.fd, m_bulkIn.out, m_bulkIn.outAt))
            return false;
        const std::size_t after = m_bulkIn.out.size() - m_bulkIn.outAt;
        if (after != before) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_bulkSent += before - after;
            }
            m_changed.notify_all();
        }
    }
    if (m_interrupt.fd < 0)
        return true;
    std::deque<Interrupt_t> ready;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Messages are released in order, so one whose threshold is met still waits behind an
        // earlier one that is held.
        while (!m_pendingInterrupt.empty() && m_pendingInterrupt.front().after <= m_bulkSent) {
            ready.push_back(std::move(m_pendingInterrupt.front()));
            m_pendingInterrupt.pop_front();
        }
    }
    for (const auto& message : ready)
        if (!WriteMessage(m_interrupt.fd, message.bytes))
            return false;
    return true;
}

// [code][answer size] -> [n][n bytes]
void UsbTransport_t::OnDriverRequests()
{
    // Each request is 8 bytes: the 4-byte code, then four bytes that are skipped. An unknown code
    // gets an empty answer, sent as length 0.
    auto& in = m_control.in;
    while (m_control.fd >= 0 && in.size() >= 8) {
        const std::uint32_t code = ReadLe(in.data(), 4);
        in.erase(in.begin(), in.begin() + 8);
        std::vector<std::uint8_t> answer;
        if (code == kVersionRequest) {
            Le(answer, m_setup.apiVersion, 4);
            // versionAnswerSize 2 keeps the low two bytes of the version; 6 pads it with two zero
            // bytes.
            answer.resize(m_setup.versionAnswerSize.value_or(4));
        } else if (code == kPacketSizeRequest) {
            Le(answer, m_setup.packetSize, 2);
        }
        if (!WriteMessage(m_control.fd, answer))
            return;
    }
}

// [n][n bytes] for each write; a write that does not fill its last USB packet ends a packet.
void UsbTransport_t::OnHostWrites()
{
    // A message whose bytes have not all arrived stays in `in` for the next pass.
    auto& in = m_bulkOutConn.in;
    std::size_t at = 0;
    while (in.size() - at >= 4) {
        const std::uint32_t n = ReadLe(&in[at], 4);
        if (in.size() - at - 4 < n)
            break;
        const auto* bytes = in.data() + at + 4;
        // The first 12 bytes of a packet go to m_joiningHead and the rest to m_joining, however
        // the writes split them.
        const std::size_t head = std::min<std::size_t>(n, kHeaderSize - m_joiningHead.size());
        m_joiningHead.insert(m_joiningHead.end(), bytes, bytes + head);
        m_joining.insert(m_joining.end(), bytes + head, bytes + n);
        if (m_setup.keepHostPackets) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_hostWrites.push_back(n);
        }
        at += 4 + n;
        // With packetSize 64, a 64-byte write followed by a 20-byte write yields one 84-byte
        // packet, and a 64-byte write followed by an empty one ends after 64 bytes. An empty write
        // with no head collected yields nothing.
        const bool ends = m_setup.packetSize == 0 || n % m_setup.packetSize != 0 || n == 0;
        if (ends && !m_joiningHead.empty()) {
            OnHostPacket(m_joiningHead, std::exchange(m_joining, {}));
            m_joiningHead.clear();
        }
    }
    in.erase(in.begin(), in.begin() + static_cast<long>(at));
}

void UsbTransport_t::OnHostPacket(const std::vector<std::uint8_t>& head, std::vector<std::uint8_t> data)
{
    UsbPacket_t packet;
    // A packet shorter than 12 bytes is still counted and shown to the hook, but it is never acted
    // on.
    const bool whole = head.size() == kHeaderSize;
    if (whole) {
        packet.type = head[0];
        packet.id = static_cast<std::uint16_t>(ReadLe(&head[4], 2));
        packet.size = ReadLe(&head[8], 4);
    }
    if (m_setup.keepHostPackets || m_setup.hostHook) {
        packet.bytes = head;
        packet.bytes.insert(packet.bytes.end(), data.begin(), data.end());
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_hostPacketCount;
        if (m_setup.keepHostPackets)
            m_hostPackets.push_back(packet);
    }
    m_changed.notify_all();
    // A hook that returns true takes the packet, and the handling below is skipped.
    if (m_setup.hostHook && m_setup.hostHook(*this, packet))
        return;
    if (!whole || packet.size != data.size())
        return; // not a packet this receiver understands
    if (packet.type == kUsbLayer && packet.id == kStart && m_setup.answerStart) {
        // Start is answered on the interrupt pipe with Started, carrying unitId as 4 little-endian
        // bytes.
        std::vector<std::uint8_t> id;
        Le(id, m_setup.unitId, 4);
        PutInterrupt(UsbLayerPacket(kStarted, id));
    } else if (packet.type == kUsbLayer && packet.id == kAskLargest && m_setup.largestPacket) {
        std::vector<std::uint8_t> size;
        Le(size, *m_setup.largestPacket, 4);
        PutInterrupt(UsbLayerPacket(kLargest, size));
    } else if (packet.type == kApplication) {
        // The frame's answers come back through the outlet set in the constructor, then Send.
        m_receiver.Feed(Frame_t{packet.id, std::move(data)});
    }
}

} // namespace sim
