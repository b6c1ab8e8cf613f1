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

void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t ReadLe(const std::uint8_t* p, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

// The program reads everything the receiver sends: a blocking write finishes.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n)
{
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

bool WriteMessage(int fd, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> m;
    m.reserve(bytes.size() + 4);
    Le(m, static_cast<std::uint32_t>(bytes.size()), 4);
    m.insert(m.end(), bytes.begin(), bytes.end());
    return WriteAll(fd, m.data(), m.size());
}

} // namespace

UsbTransport_t::UsbTransport_t(std::string socketPath, UsbSetup_t setup, Scenario_t scenario)
    : m_path(std::move(socketPath)), m_setup(setup), m_receiver(std::move(scenario), nullptr)
{
    m_receiver.SetOutlet([this](Frame_t frame) { Send(std::move(frame)); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UsbTransport_t::~UsbTransport_t()
{
    Stop();
    EndSession();
    ::close(m_listen);
    ::close(m_wake);
    ::unlink(m_path.c_str());
}

void UsbTransport_t::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
}

void UsbTransport_t::Stop()
{
    m_stop = true;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void UsbTransport_t::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
}

std::vector<std::uint8_t> UsbTransport_t::UsbLayerPacket(std::uint16_t id, const std::vector<std::uint8_t>& data,
                                                         std::uint8_t type)
{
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
    if (announce)
        PutInterrupt(UsbLayerPacket(kDataWaiting, {}));
}

// A transfer that fills its last USB packet is ended by a zero-length packet.
void UsbTransport_t::QueueBulk(std::vector<std::uint8_t> packet)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const bool full = m_setup.packetSize != 0 && packet.size() % m_setup.packetSize == 0;
    m_bulkOut.push_back(std::move(packet));
    if (full)
        m_bulkOut.emplace_back();
}

void UsbTransport_t::PutInterrupt(const std::vector<std::uint8_t>& bytes)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pendingInterrupt.push_back(bytes);
    }
    Wake();
}

void UsbTransport_t::Disconnect()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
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
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_hostPacketCount >= count; });
}

bool UsbTransport_t::WaitBulkTaken(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_bulkOut.empty(); });
}

unsigned UsbTransport_t::Sessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions;
}

void UsbTransport_t::EndSession()
{
    for (Conn_t* c : {&m_control, &m_interrupt, &m_bulkIn, &m_bulkOutConn}) {
        if (c->fd >= 0)
            ::close(c->fd);
        c->fd = -1;
        c->in.clear();
    }
    m_joining.clear();
    std::lock_guard<std::mutex> guard(m_lock);
    // What was meant for that session goes with it.
    m_pendingInterrupt.clear();
    m_bulkOut.clear();
}

void UsbTransport_t::Accept()
{
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    char tag = 0;
    pollfd item{fd, POLLIN, 0};
    if (::poll(&item, 1, 1000) != 1 || ::recv(fd, &tag, 1, 0) != 1) {
        ::close(fd);
        return;
    }
    Conn_t* slot = nullptr;
    if (tag == 'C') {
        // A program that closed its link may not have been noticed yet.
        if (m_control.fd >= 0 && !Pump(m_control))
            EndSession();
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
    if (slot == nullptr || m_control.fd < 0 || slot->fd >= 0) {
        ::close(fd);
        return;
    }
    slot->fd = fd;
}

bool UsbTransport_t::Pump(Conn_t& conn)
{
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
        std::deque<std::vector<std::uint8_t>> interrupts;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::swap(disconnect, m_disconnect);
            if (m_interrupt.fd >= 0)
                interrupts.swap(m_pendingInterrupt);
        }
        if (disconnect) {
            EndSession();
            continue;
        }
        bool lost = false;
        for (const auto& m : interrupts)
            lost = lost || !WriteMessage(m_interrupt.fd, m);
        if (lost) {
            EndSession();
            continue;
        }

        Conn_t* conns[] = {&m_control, &m_interrupt, &m_bulkIn, &m_bulkOutConn};
        pollfd items[6] = {{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (int i = 0; i < 4; ++i)
            items[2 + i] = {conns[i]->fd, POLLIN, 0};
        if (::poll(items, 6, 200) <= 0)
            continue;
        if (items[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(m_wake, &count, sizeof count);
        }
        if (items[1].revents != 0)
            Accept();
        bool ended = false;
        for (int i = 0; i < 4 && !ended; ++i)
            if (conns[i]->fd >= 0 && items[2 + i].revents != 0 && !Pump(*conns[i]))
                ended = true;
        if (ended) {
            // The program closed its link. What it wrote before that has left the program (a
            // real receiver has taken it in): it is still read and acted on.
            Drain(m_bulkOutConn);
            OnHostWrites();
            EndSession();
            continue;
        }
        OnDriverRequests();
        OnHostWrites();
        OnBulkRequests();
    }
}

// [code][answer size] -> [n][n bytes]
void UsbTransport_t::OnDriverRequests()
{
    auto& in = m_control.in;
    while (m_control.fd >= 0 && in.size() >= 8) {
        const std::uint32_t code = ReadLe(in.data(), 4);
        in.erase(in.begin(), in.begin() + 8);
        std::vector<std::uint8_t> answer;
        if (code == kVersionRequest) {
            Le(answer, m_setup.apiVersion, 4);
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
    auto& in = m_bulkOutConn.in;
    std::size_t at = 0;
    while (in.size() - at >= 4) {
        const std::uint32_t n = ReadLe(&in[at], 4);
        if (in.size() - at - 4 < n)
            break;
        m_joining.insert(m_joining.end(), in.begin() + static_cast<long>(at + 4),
                         in.begin() + static_cast<long>(at + 4 + n));
        if (m_setup.keepHostPackets) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_hostWrites.push_back(n);
        }
        at += 4 + n;
        const bool ends = m_setup.packetSize == 0 || n % m_setup.packetSize != 0 || n == 0;
        if (ends && !m_joining.empty())
            OnHostPacket(std::exchange(m_joining, {}));
    }
    in.erase(in.begin(), in.begin() + static_cast<long>(at));
}

// [size] -> the next piece of the queue, at most size bytes; nothing waiting: a zero-length packet.
void UsbTransport_t::OnBulkRequests()
{
    auto& in = m_bulkIn.in;
    while (m_bulkIn.fd >= 0 && in.size() >= 4) {
        const std::uint32_t size = ReadLe(in.data(), 4);
        in.erase(in.begin(), in.begin() + 4);
        std::vector<std::uint8_t> piece;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_bulkOut.empty()) {
                auto& front = m_bulkOut.front();
                const std::size_t take = std::min<std::size_t>(size, front.size());
                piece.assign(front.begin(), front.begin() + static_cast<long>(take));
                front.erase(front.begin(), front.begin() + static_cast<long>(take));
                if (front.empty())
                    m_bulkOut.pop_front();
            }
        }
        m_changed.notify_all();
        if (!WriteMessage(m_bulkIn.fd, piece))
            return;
    }
}

void UsbTransport_t::OnHostPacket(std::vector<std::uint8_t> bytes)
{
    UsbPacket_t packet;
    if (bytes.size() >= 12) {
        packet.type = bytes[0];
        packet.id = static_cast<std::uint16_t>(ReadLe(&bytes[4], 2));
        packet.size = ReadLe(&bytes[8], 4);
    }
    packet.bytes = bytes;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_hostPacketCount;
        if (m_setup.keepHostPackets)
            m_hostPackets.push_back(packet);
    }
    m_changed.notify_all();
    if (m_setup.hostHook && m_setup.hostHook(*this, packet))
        return;
    if (bytes.size() < 12 || packet.size != bytes.size() - 12)
        return; // not a packet this receiver understands
    if (packet.type == kUsbLayer && packet.id == kStart && m_setup.answerStart) {
        std::vector<std::uint8_t> id;
        Le(id, m_setup.unitId, 4);
        PutInterrupt(UsbLayerPacket(kStarted, id));
    } else if (packet.type == kUsbLayer && packet.id == kAskLargest && m_setup.largestPacket) {
        std::vector<std::uint8_t> size;
        Le(size, *m_setup.largestPacket, 4);
        PutInterrupt(UsbLayerPacket(kLargest, size));
    } else if (packet.type == kApplication) {
        m_receiver.Feed(Frame_t{packet.id, std::vector<std::uint8_t>(bytes.begin() + 12, bytes.end())});
    }
}

} // namespace sim
