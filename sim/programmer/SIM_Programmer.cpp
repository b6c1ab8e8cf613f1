/*
 * Runs a simulated programmer's firmware on its own thread. A poll loop accepts Unix-socket
 * connections, and each connection names itself with a first byte: control ('C'), read pipe ('R')
 * or write pipe ('W'). Its framed bytes then go to OnControl, OnRead or OnWrite. Those handlers
 * run under m_lock, drive the card through StartTransfer, Erase, ProgramPage and ReadRaw, apply
 * the configured faults, log each message and queue answers that Flush sends as the socket allows.
 * Calls from the test side share that lock, while the connections, the listening socket and the
 * wake eventfd belong to the loop thread, which Unplug joins before closing them.
 */
#include "sim/programmer/SIM_Programmer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim::dcp {

namespace {

// Little-endian read for the wire's sequence numbers, sizes and lengths; p must point at 4
// readable bytes.
std::uint32_t Le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Big-endian read for the fields inside a set-up's data stage.
std::uint32_t Be32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Appends v big-endian to the erase statuses, which pipe 0 hands out byte for byte.
void PutBe32(std::deque<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

namespace {

// Bytes that came and are not yet used, or wait to go: taken at the front, added at the back,
// never filled in before they are written.
class ByteQueue_t {
public:
    std::size_t Size() const { return m_end - m_begin; }
    const std::uint8_t* Data() const { return m_bytes.get() + m_begin; }
    // n must not exceed Size(). Once everything is taken, both marks return to 0, so the next
    // Reserve finds the whole buffer free without moving bytes.
    void Drop(std::size_t n)
    {
        m_begin += n;
        if (m_begin == m_end)
            m_begin = m_end = 0;
    }
    // Where n more bytes go; Commit says how many went there.
    std::uint8_t* Reserve(std::size_t n)
    {
        if (m_capacity - m_end < n) {
            const std::size_t size = Size();
            // The buffer doubles past the need when the bytes cannot fit at all, and keeps its
            // size when they fit after moving the waiting bytes to the front. Example: capacity 0
            // and n 131072 give 262144. Capacity 262144 with 100 bytes ending at 262100 and n
            // 131072 keeps 262144 and moves the 100 bytes down to 0.
            const std::size_t capacity = std::max(m_capacity, size + n) * (size + n > m_capacity ? 2 : 1);
            if (capacity != m_capacity) {
                std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[capacity]);
                if (size > 0)
                    std::memcpy(bytes.get(), Data(), size);
                m_bytes = std::move(bytes);
                m_capacity = capacity;
            } else if (size > 0) {
                std::memmove(m_bytes.get(), Data(), size);
            }
            m_begin = 0;
            m_end = size;
        }
        // The pointer is good only until the next Reserve; bytes written there count once Commit
        // adds them.
        return m_bytes.get() + m_end;
    }
    void Commit(std::size_t n) { m_end += n; }
    void Append(const std::vector<std::uint8_t>& bytes)
    {
        std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
        Commit(bytes.size());
    }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    // The live bytes are [m_begin, m_end) of m_bytes; m_capacity is the allocation's length.
    std::size_t m_capacity = 0, m_begin = 0, m_end = 0;
};

} // namespace

// One connection from the program.
struct Programmer_t::Conn_t {
    using Clock_t = std::chrono::steady_clock;

    explicit Conn_t(int f) : fd(f) {}
    // Owns the socket: resetting, erasing or clearing the owning pointer closes it.
    ~Conn_t() { ::close(fd); }
    int fd;
    ByteQueue_t in, out;
    // Set by Flush, Receive or a handler. The loop then ends the session or frees the pending
    // connection.
    bool closed = false;
    // Answers that go out later, in order, each not before its time.
    struct Late_t {
        Clock_t::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    // Dues never decrease along the deque, since Queue and QueueLate keep them so, which lets
    // Release look only at the front.
    std::deque<Late_t> late;

    std::size_t Available() const { return in.Size(); }
    const std::uint8_t* Head() const { return in.Data(); }
    void Use(std::size_t n) { in.Drop(n); }
    // An answer waits behind those held back.
    void Queue(const std::vector<std::uint8_t>& bytes)
    {
        if (late.empty())
            out.Append(bytes);
        else
            late.push_back({late.back().due, bytes});
    }
    void QueueLate(std::vector<std::uint8_t> bytes, Clock_t::time_point due)
    {
        // Raising the due to the last one keeps answers in order: a 50 ms answer queued behind one
        // due in 80 ms also leaves at 80 ms.
        if (!late.empty())
            due = std::max(due, late.back().due);
        late.push_back({due, std::move(bytes)});
    }
    // Moves the answers whose time has come to those to send; the milliseconds until the next
    // one's time, -1 when none waits.
    int Release(Clock_t::time_point now)
    {
        while (!late.empty() && late.front().due <= now) {
            out.Append(late.front().bytes);
            late.pop_front();
        }
        if (late.empty())
            return -1;
        // Rounded up so the poll never wakes before the due: 0.3 ms left waits 1 ms, not 0, which
        // would spin the loop.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(late.front().due - now);
        return static_cast<int>(wait.count());
    }
};

// Members initialize in declaration order, and m_cardFile, m_identity and m_chip come before
// m_card. So the card is still here when they copy the file, identity and chip that Replug reuses.
Programmer_t::Programmer_t(std::string socketPath, std::unique_ptr<Card_t> card, CardFaults_t faults)
    : m_path(std::move(socketPath)), m_cardFile(card->File()), m_identity(card->Identity()), m_chip(card->Chip()),
      m_card(std::move(card)), m_faults(std::move(faults))
{
    // The eventfd lets Unplug break the loop's poll; it exists before Listen starts the thread
    // that polls it.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Listen();
}

Programmer_t::~Programmer_t()
{
    Unplug();
    ::close(m_wake);
}

void Programmer_t::Listen()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating NUL, hence >=.
    if (m_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("simulated programmer: socket path too long: " + m_path);
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    ::unlink(m_path.c_str());
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0) {
        // errno is saved before close, which may overwrite it.
        const int e = errno;
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        throw std::runtime_error("simulated programmer: cannot listen at " + m_path + ": " + std::strerror(e));
    }
    m_stop = false;
    m_thread = std::thread([this] { Loop(); });
}

void Programmer_t::Unplug()
{
    // Order matters: stop and wake the loop, join it, and only then close what the thread owns.
    // After a power cut the loop has already closed the listening socket and set m_listen to -1.
    m_stop = true;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    EndSession();
    m_pending.clear();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
        ::unlink(m_path.c_str());
    }
    // The card's pages stay in its file's pages: the next open maps the same ones.
    std::lock_guard<std::mutex> guard(m_lock);
    // Reset under m_lock because WithCard dereferences m_card under the same lock; WithCard throws
    // from here until Replug.
    m_card.reset();
}

void Programmer_t::Replug()
{
    Unplug();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Faults, the counters, the log and the hooks carry over unchanged; only the card and the
        // firmware state start afresh.
        m_card = std::make_unique<Card_t>(m_cardFile, m_identity, m_chip);
        m_gone = false;
        // m_silent clears only here, so a firmware that fell silent stays silent until Replug.
        m_silent = false;
        m_mode = Mode_t::Idle;
        m_statuses.clear();
        m_erasing.clear();
        m_partial.clear();
    }
    Listen();
}

bool Programmer_t::Gone() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_gone;
}

void Programmer_t::WithCard(const std::function<void(Card_t&)>& f)
{
    // Every firmware handler takes this lock, so none runs while f does.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_card)
        throw std::logic_error("simulated programmer: unplugged");
    f(*m_card);
}

void Programmer_t::SetFaults(CardFaults_t faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults = std::move(faults);
    // The "At" faults count messages after this call. m_silent and m_slow are left as they are.
    m_operations = m_requests = m_transfers = m_messages = 0;
    m_programsInBlock.clear();
}

void Programmer_t::OnServed(std::function<void(std::uint64_t)> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hook = std::move(hook);
    // The numbers passed to the new hook start again from 1.
    m_served = 0;
}

void Programmer_t::OnSilent(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_silentHook = std::move(hook);
}

std::vector<LogEntry_t> Programmer_t::Log() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void Programmer_t::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

std::uint64_t Programmer_t::Operations() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_operations;
}

unsigned Programmer_t::Sessions() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions;
}

void Programmer_t::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wake, &one, sizeof one);
}

void Programmer_t::Loop()
{
    // Each round rebuilds the poll set: items[0] is the wake fd, items[1] the listening socket,
    // and items[i + 2] belongs to conns[i].
    while (!m_stop) {
        std::vector<pollfd> items{{m_wake, POLLIN, 0}, {m_listen, POLLIN, 0}};
        std::vector<Conn_t*> conns;
        for (auto* c : {m_control.get(), m_in.get(), m_out.get()})
            if (c != nullptr)
                conns.push_back(c);
        for (auto& c : m_pending)
            conns.push_back(c.get());
        // Late answers whose time has come go out with the rest; the poll wakes for the next.
        int timeout = -1;
        const auto now = Conn_t::Clock_t::now();
        for (Conn_t* c : conns)
            if (const int wait = c->Release(now); wait >= 0 && (timeout < 0 || wait < timeout))
                timeout = wait;
        for (Conn_t* c : conns)
            items.push_back({c->fd, static_cast<short>(POLLIN | (c->out.Size() > 0 ? POLLOUT : 0)), 0});
        // EINTR retries; any other poll error ends the thread.
        if (::poll(items.data(), items.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (items[0].revents != 0) {
            // Reading resets the eventfd counter so the next poll blocks again.
            std::uint64_t n = 0;
            [[maybe_unused]] const auto r = ::read(m_wake, &n, sizeof n);
        }
        if (items[1].revents != 0)
            Accept();
        for (std::size_t i = 0; i < conns.size(); ++i)
            if (items[i + 2].revents != 0)
                Serve(*conns[i]);
        // A connection that closed ends the session it belongs to.
        if ((m_control && m_control->closed) || (m_in && m_in->closed) || (m_out && m_out->closed))
            EndSession();
        // Pending connections that closed before naming themselves are freed here, closing their
        // fds.
        std::erase_if(m_pending, [](const auto& c) { return c->closed; });
        bool gone = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            gone = m_gone;
        }
        // m_gone is set under the lock by CountOperation at a power cut. The thread then tears
        // down the sessions and the socket itself and exits, so Unplug only has to join it.
        if (gone) {
            EndSession();
            m_pending.clear();
            ::close(m_listen);
            m_listen = -1;
            ::unlink(m_path.c_str());
            return;
        }
    }
}

void Programmer_t::Accept()
{
    // Accepts until accept4 fails (EAGAIN once the nonblocking backlog is empty); new connections
    // wait in m_pending for their tag.
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        m_pending.push_back(std::make_unique<Conn_t>(fd));
    }
}

void Programmer_t::EndSession()
{
    // Connections close outside the lock since only the loop, or Unplug after the join, touches
    // them. m_silent, the counters and the log survive a session's end.
    m_control.reset();
    m_in.reset();
    m_out.reset();
    std::lock_guard<std::mutex> guard(m_lock);
    m_mode = Mode_t::Idle;
    m_partial.clear();
    m_statuses.clear();
    m_erasing.clear();
}

namespace {

// Sends what waits, as far as the socket takes it.
void Flush(Programmer_t::Conn_t& conn)
{
    while (conn.out.Size() > 0) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; any other zero or failed send
        // marks the connection closed.
        const ssize_t n = ::send(conn.fd, conn.out.Data(), conn.out.Size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            conn.closed = true;
            return;
        }
        conn.out.Drop(static_cast<std::size_t>(n));
    }
}

// Takes what came.
void Receive(Programmer_t::Conn_t& conn)
{
    constexpr std::size_t chunk = 1 << 17;
    for (;;) {
        const ssize_t n = ::recv(conn.fd, conn.in.Reserve(chunk), chunk, MSG_DONTWAIT);
        if (n > 0) {
            conn.in.Commit(static_cast<std::size_t>(n));
            // Less than asked for: the socket is empty now, and the loop's poll tells of more.
            if (static_cast<std::size_t>(n) < chunk)
                return;
            continue;
        }
        // Zero means the peer closed its end.
        if (n == 0) {
            conn.closed = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            conn.closed = true;
        return;
    }
}

} // namespace

void Programmer_t::Serve(Conn_t& conn)
{
    // Flushing first frees space in out. The new bytes are then dispatched by the slot the
    // connection fills, and a connection in no slot is pending, so its first byte is its tag. The
    // last Flush sends what the handler queued.
    Flush(conn);
    Receive(conn);
    if (&conn == m_control.get())
        OnControl(conn);
    else if (&conn == m_in.get())
        OnRead(conn);
    else if (&conn == m_out.get())
        OnWrite(conn);
    else if (conn.Available() >= 1) {
        // Introduce serves the connection itself if it keeps it, so nothing more is done here.
        Introduce(conn);
        return;
    }
    Flush(conn);
}

// A new connection says what it is.
void Programmer_t::Introduce(Conn_t& conn)
{
    const char tag = static_cast<char>(conn.Head()[0]);
    conn.Use(1);
    // Serve calls this only for a pending connection, so the search finds it.
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& c) { return c.get() == &conn; });
    std::unique_ptr<Conn_t> owned = std::move(*it);
    m_pending.erase(it);
    // A control connection opens a session. A read or write pipe joins only an existing session
    // and only while its slot is free. A refused connection is freed with owned when this returns,
    // which closes it.
    if (tag == 'C') {
        // The program may have closed its last session without its end being seen yet.
        if (m_control) {
            // POLLRDHUP with a zero timeout checks, without waiting, whether the old control's
            // peer has hung up. If it has, that session ends and the new one takes over.
            pollfd item{m_control->fd, POLLRDHUP, 0};
            if (::poll(&item, 1, 0) > 0)
                EndSession();
        }
        if (m_control)
            return; // held elsewhere: closing tells the program so
        owned->Queue({'A'});
        m_control = std::move(owned);
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_sessions;
    } else if (tag == 'R' && m_control && !m_in) {
        m_in = std::move(owned);
    } else if (tag == 'W' && m_control && !m_out) {
        m_out = std::move(owned);
    } else {
        return; // nothing the firmware knows
    }
    // Bytes sent after the tag in the same read are handled now rather than at the next poll.
    Serve(*(tag == 'C' ? m_control : tag == 'R' ? m_in : m_out));
}

std::uint64_t Programmer_t::NextTransfer()
{
    return ++m_transfers;
}

// Once silent, messages are no longer counted. With slowAt 5 and slowCount 2, messages 5 and 6 set
// m_slow and message 7 clears it. silentAt matches one exact count, so the hook runs once.
bool Programmer_t::Silenced()
{
    if (m_silent)
        return true;
    ++m_messages;
    m_slow = m_faults.slowAt && m_messages >= *m_faults.slowAt && m_messages - *m_faults.slowAt < m_faults.slowCount;
    if (m_faults.silentAt && m_messages == *m_faults.silentAt) {
        m_silent = true;
        if (m_silentHook)
            m_silentHook();
    }
    return m_silent;
}

void Programmer_t::Answer(Conn_t& conn, std::vector<std::uint8_t> answer)
{
    if (m_slow)
        conn.QueueLate(std::move(answer), Conn_t::Clock_t::now() + m_faults.slowBy);
    else
        conn.Queue(answer);
}

void Programmer_t::Served()
{
    ++m_served;
    if (m_hook)
        m_hook(m_served);
}

void Programmer_t::OnControl(Conn_t& conn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Each message starts with a 4-byte little-endian sequence number and a kind byte. 'X' is a
    // 5-byte reset. 'V' adds a 10-byte set-up and a 4-byte length, then length data bytes only
    // when block[0] is 0. An incomplete message stays queued until more arrives. The answer echoes
    // the sequence, then status (0 done, 1 refused), a reply length and the reply.
    while (!m_gone && conn.Available() >= 5) {
        const std::uint8_t* p = conn.Head();
        const std::uint32_t seq = Le32(p);
        const char kind = static_cast<char>(p[4]);
        std::vector<std::uint8_t> answer;
        PutLe32(answer, seq);
        if (kind == 'X') {
            conn.Use(5);
            if (Silenced())
                continue;
            m_mode = Mode_t::Idle;
            m_partial.clear();
            m_statuses.clear();
            m_erasing.clear(); // a block being erased ends its erase; the rest are not begun
            m_log.push_back({LogEntry_t::Kind_t::Reset, 0, false, {}, 0, 0, false});
            PutLe32(answer, 0);
            PutLe32(answer, 0);
            Served();
            Answer(conn, std::move(answer));
            continue;
        }
        if (kind != 'V') {
            conn.closed = true; // not the wire
            return;
        }
        // Example: an out request with a 10-byte data stage is taken once 19 + 10 = 29 bytes are
        // here; an in request needs only 19.
        constexpr std::size_t head = 4 + 1 + 10 + 4;
        if (conn.Available() < head)
            return;
        const std::uint8_t* block = p + 5;
        const std::uint32_t length = Le32(p + 15);
        const bool in = block[0] != 0;
        const std::size_t whole = head + (in ? 0 : length);
        if (conn.Available() < whole)
            return;
        std::vector<std::uint8_t> data(p + head, p + whole);
        // A silenced firmware still consumes the whole message, so the stream stays framed.
        if (Silenced()) {
            conn.Use(whole);
            continue;
        }
        // The firmware takes no other request while it erases.
        FinishErasing();
        // Only vendor requests to the device are the firmware's; the type fields must say so.
        const std::uint8_t request = block[4];
        conn.Use(whole);
        std::vector<std::uint8_t> reply;
        // Vendor runs only when block[1] is 2 and block[2] is 0; the && keeps a refused set-up
        // away from the card.
        bool ok = block[1] == 2 && block[2] == 0 && Vendor(request, in, data, length, reply);
        // m_requests counts only while refuseRequestAt is set. The refusal comes after Vendor ran,
        // so whatever it did to the state stays.
        if (m_faults.refuseRequestAt && ++m_requests == *m_faults.refuseRequestAt)
            ok = false;
        if (!ok)
            reply.clear();
        m_log.push_back({LogEntry_t::Kind_t::Vendor, request, in, data, length,
                         static_cast<std::uint32_t>(in ? reply.size() : (ok ? length : 0)), !ok});
        PutLe32(answer, ok ? 0 : 1);
        PutLe32(answer, static_cast<std::uint32_t>(reply.size()));
        answer.insert(answer.end(), reply.begin(), reply.end());
        if (m_gone)
            return; // the power went while it ran: no answer
        Served();
        Answer(conn, std::move(answer));
    }
}

// false refuses the request, which OnControl reports as status 1; only the identify request fills
// answer.
bool Programmer_t::Vendor(std::uint8_t request, bool in, const std::vector<std::uint8_t>& data, std::uint32_t length,
                          std::vector<std::uint8_t>& answer)
{
    switch (request) {
    case ReqIdentify: {
        if (!in)
            return false;
        const Identity_t& id = m_card->Identity();
        const std::uint8_t bytes[4] = {id.maker, id.device, id.chips, static_cast<std::uint8_t>(id.present ? 1 : 0)};
        // At most length bytes: asking for 2 returns only maker and device.
        answer.assign(bytes, bytes + std::min<std::uint32_t>(length, 4));
        return true;
    }
    case ReqStartRead:
    case ReqStartWrite:
        return !in && StartTransfer(data, request == ReqStartWrite);
    case ReqEndRead:
    case ReqEndWrite:
        // Ending drops any partial page held in m_partial; those bytes are never programmed.
        if (in || !data.empty())
            return false;
        m_mode = Mode_t::Idle;
        m_partial.clear();
        return true;
    case ReqErase:
        return !in && Erase(data);
    default:
        return false;
    }
}

bool Programmer_t::StartTransfer(const std::vector<std::uint8_t>& setup, bool write)
{
    // chip, address cycles, offset (BE), page size (BE; bit 31 asks a read without the
    // firmware's own checks, which this firmware never makes)
    if (setup.size() != 10 || !m_card->Identity().present || !m_card->Chip() || m_card->PageCount() == 0)
        return false;
    const Chip_t& chip = *m_card->Chip();
    const std::uint32_t chipIndex = setup[0];
    const std::uint32_t offset = Be32(&setup[2]);
    // Bit 31 is masked off for reads only, so a write with it set fails the page-size check.
    const std::uint32_t pageSize = Be32(&setup[6]) & (write ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    if (chipIndex >= m_card->Identity().chips || setup[1] != chip.addressBytes || pageSize != chip.pageBytes ||
        offset % chip.pageBytes != 0 || offset >= chip.chipBytes)
        return false;
    m_mode = write ? Mode_t::Writing : Mode_t::Reading;
    m_chipIndex = chipIndex;
    const std::uint64_t chipStart = static_cast<std::uint64_t>(chipIndex) * chip.PagesPerChip() * chip.RawPageBytes();
    // The offset is in data bytes, while m_position and m_end are raw bytes over the whole card.
    // Example: pageBytes 2048, 2112 raw bytes and 64 pages per chip. Chip 1 at offset 4096 gives
    // chipStart 135168, page 2, m_position 139392 and m_end 270336.
    m_position = chipStart + static_cast<std::uint64_t>(offset / chip.pageBytes) * chip.RawPageBytes();
    m_end = chipStart + static_cast<std::uint64_t>(chip.PagesPerChip()) * chip.RawPageBytes();
    m_partial.clear();
    return true;
}

bool Programmer_t::Erase(const std::vector<std::uint8_t>& setup)
{
    // chip, row address cycles, offset (BE), block count (BE), block size (BE)
    if (setup.size() != 14 || !m_card->Identity().present || !m_card->Chip() || m_card->PageCount() == 0)
        return false;
    const Chip_t& chip = *m_card->Chip();
    const std::uint32_t chipIndex = setup[0];
    const std::uint32_t offset = Be32(&setup[2]);
    const std::uint32_t count = Be32(&setup[6]);
    const std::uint32_t blockSize = Be32(&setup[10]);
    // The range test subtracts instead of adding, and count <= BlocksPerChip keeps the subtraction
    // from wrapping: with 1024 blocks per chip and count 4, the first block may be at most 1020.
    if (chipIndex >= m_card->Identity().chips || setup[1] != chip.rowAddressBytes || blockSize != chip.blockBytes ||
        offset % chip.blockBytes != 0 || count == 0 || count > chip.BlocksPerChip() ||
        offset / chip.blockBytes > chip.BlocksPerChip() - count)
        return false;
    // Idle ends any page stream, so pipe 0 then gives statuses or nothing.
    m_mode = Mode_t::Idle;
    // The request is taken at once; the blocks are erased one after the other, each ready
    // with its status for pipe 0.
    const std::uint32_t first = chipIndex * chip.BlocksPerChip() + offset / chip.blockBytes;
    for (std::uint32_t i = 0; i < count; ++i)
        m_erasing.push_back({first + i, chipIndex, i});
    return true;
}

void Programmer_t::EraseNext()
{
    const Chip_t& chip = *m_card->Chip();
    // The block leaves the queue before counting, so a power cut drops it without a status.
    // Factory-bad blocks are left untouched but still report a status and restart their program
    // count.
    const Erasure_t next = m_erasing.front();
    m_erasing.pop_front();
    const Power_t power = CountOperation();
    if (power == Power_t::Off)
        return;
    const bool bad = m_faults.factoryBad.count(next.block) != 0;
    if (power == Power_t::Failing) {
        // An erase cut short clears the first half of the block.
        if (!bad)
            m_card->EraseBlockPart(next.block, chip.PagesPerBlock() * chip.RawPageBytes() / 2);
        return;
    }
    if (!bad)
        m_card->EraseBlock(next.block);
    m_programsInBlock.erase(next.block);
    // Each status is 12 bytes: the marker, the chip and the ordinal, all big-endian.
    PutBe32(m_statuses, 0x426C4B65);
    PutBe32(m_statuses, next.chip);
    PutBe32(m_statuses, next.ordinal);
}

void Programmer_t::FinishErasing()
{
    while (!m_erasing.empty() && !m_gone)
        EraseNext();
}

// With powerCutAt 3, operations 1 and 2 are On, the third is Failing and sets m_gone, and any
// later one is Off and is not counted.
Programmer_t::Power_t Programmer_t::CountOperation()
{
    if (m_gone)
        return Power_t::Off;
    ++m_operations;
    if (m_faults.powerCutAt && m_operations == *m_faults.powerCutAt) {
        m_gone = true;
        return Power_t::Failing;
    }
    return Power_t::On;
}

void Programmer_t::ProgramPage(std::uint32_t page, const std::uint8_t* raw)
{
    const Chip_t& chip = *m_card->Chip();
    const std::uint32_t block = page / chip.PagesPerBlock();
    const Power_t power = CountOperation();
    // A factory-bad block still uses up an operation, so it can take the power cut.
    if (power == Power_t::Off || m_faults.factoryBad.count(block) != 0)
        return;
    // Only a block that is to go bad counts its programs: the others need no count.
    if (auto it = m_faults.grownBad.find(block);
        it != m_faults.grownBad.end() && ++m_programsInBlock[block] >= it->second)
        return; // the cells no longer take a charge
    // A program cut short reaches the first half of the page only.
    m_card->Program(page, raw, 0, power == Power_t::Failing ? chip.RawPageBytes() / 2 : chip.RawPageBytes());
}

void Programmer_t::ReadRaw(std::uint32_t page, std::uint32_t at, std::uint8_t* out, std::uint32_t count)
{
    const Chip_t& chip = *m_card->Chip();
    m_card->Read(page, at, out, count);
    if (m_faults.factoryBad.count(page / chip.PagesPerBlock()) != 0) {
        // A bad block reads differently each time.
        for (std::uint32_t i = 0; i < count; ++i) {
            // A linear congruential state kept across reads, so repeated reads of a bad block
            // differ. A byte flips when the top byte of the state is below 8, about 1 in 32 bytes,
            // and bits 16 to 18 choose the bit.
            m_noise = m_noise * 1664525u + 1013904223u;
            if ((m_noise >> 24) < 8)
                out[i] ^= static_cast<std::uint8_t>(1u << ((m_noise >> 16) & 7));
        }
    }
}

void Programmer_t::OnRead(Conn_t& conn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Each request is 8 bytes: the sequence and the bytes asked for. The answer carries the
    // sequence, a count n and n bytes: statuses when any wait, raw page bytes while Reading,
    // otherwise none.
    while (!m_gone && conn.Available() >= 8) {
        const std::uint32_t seq = Le32(conn.Head());
        const std::uint32_t asked = Le32(conn.Head() + 4);
        std::uint32_t size = asked;
        conn.Use(8);
        if (Silenced())
            continue;
        const std::uint64_t number = NextTransfer();
        if (m_faults.waitingTransferAt && number == *m_faults.waitingTransferAt) {
            m_log.push_back({LogEntry_t::Kind_t::Read, 0, true, {}, asked, 0, true});
            continue; // left waiting: the program must abort the pipe
        }
        if (m_faults.shortTransferAt && number == *m_faults.shortTransferAt)
            size /= 2;
        // Queued erases run lazily until enough status bytes wait: asking for 24 bytes with two
        // blocks queued erases both and returns two statuses.
        while (m_statuses.size() < size && !m_erasing.empty() && !m_gone)
            EraseNext();
        if (m_gone)
            return; // the power went during an erase: no answer
        std::uint32_t n = 0;
        if (!m_statuses.empty())
            n = static_cast<std::uint32_t>(std::min<std::size_t>(size, m_statuses.size()));
        else if (m_mode == Mode_t::Reading)
            n = size;
        // Written in place among the bytes to send, unless it goes out late or behind a late one.
        std::vector<std::uint8_t> late;
        // Writing straight into out saves a copy but is allowed only when nothing is held back,
        // since out is sent in order. Nothing else reserves between this Reserve and the Commit.
        const bool inPlace = !m_slow && conn.late.empty();
        if (!inPlace)
            late.resize(8 + std::size_t{n});
        std::uint8_t* answer = inPlace ? conn.out.Reserve(8 + std::size_t{n}) : late.data();
        std::vector<std::uint8_t> head;
        PutLe32(head, seq);
        PutLe32(head, n);
        std::memcpy(answer, head.data(), head.size());
        if (!m_statuses.empty()) {
            std::copy_n(m_statuses.begin(), n, answer + 8);
            m_statuses.erase(m_statuses.begin(), m_statuses.begin() + n);
        } else if (m_mode == Mode_t::Reading) {
            const std::uint32_t raw = m_card->Chip()->RawPageBytes();
            // Example with 2112 raw bytes per page, starting at a page and n 5000: reads of 2112,
            // 2112 and 776 bytes. If only 1000 bytes remain in the chip, the other 4000 are 0xFF.
            const auto inChip = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_end - m_position));
            for (std::uint32_t done = 0; done < inChip;) {
                const auto page = static_cast<std::uint32_t>(m_position / raw);
                const auto at = static_cast<std::uint32_t>(m_position % raw);
                const std::uint32_t step = std::min(inChip - done, raw - at);
                ReadRaw(page, at, answer + 8 + done, step);
                done += step;
                m_position += step;
            }
            // Past the chip's end the data lines float high.
            std::memset(answer + 8 + inChip, 0xFF, n - inChip);
        }
        m_log.push_back({LogEntry_t::Kind_t::Read, 0, true, {}, asked, n, false});
        Served();
        if (inPlace)
            conn.out.Commit(8 + std::size_t{n});
        else
            Answer(conn, std::move(late));
    }
}

void Programmer_t::OnWrite(Conn_t& conn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Each message is the sequence, a size and that many data bytes; it waits until whole. The
    // answer gives the bytes accepted: fewer after a short transfer or at the chip's end, and 0
    // outside Writing mode.
    while (!m_gone && conn.Available() >= 8) {
        const std::uint32_t seq = Le32(conn.Head());
        const std::uint32_t size = Le32(conn.Head() + 4);
        if (conn.Available() < 8 + static_cast<std::size_t>(size))
            return;
        const std::uint8_t* data = conn.Head() + 8;
        if (Silenced()) {
            conn.Use(8 + std::size_t{size});
            continue;
        }
        const std::uint64_t number = NextTransfer();
        if (m_faults.waitingTransferAt && number == *m_faults.waitingTransferAt) {
            m_log.push_back({LogEntry_t::Kind_t::Write, 0, false, {}, size, 0, true});
            conn.Use(8 + std::size_t{size});
            continue; // never taken
        }
        std::uint32_t take = size;
        if (m_faults.shortTransferAt && number == *m_faults.shortTransferAt)
            take /= 2;
        std::uint32_t accepted = 0;
        if (m_mode == Mode_t::Writing) {
            const std::uint32_t raw = m_card->Chip()->RawPageBytes();
            while (accepted < take && m_position < m_end && !m_gone) {
                // Whole pages go straight from the message; m_partial collects a page split across
                // messages. With 2112 raw bytes per page, 3000 bytes program one page and keep
                // 888, and a following 2000 completes it with 1224 and keeps 776.
                if (m_partial.empty() && take - accepted >= raw) {
                    ProgramPage(static_cast<std::uint32_t>(m_position / raw), data + accepted);
                    accepted += raw;
                    m_position += raw;
                    continue;
                }
                const std::uint32_t step = std::min<std::uint32_t>(take - accepted,
                                                                   raw - static_cast<std::uint32_t>(m_partial.size()));
                m_partial.insert(m_partial.end(), data + accepted, data + accepted + step);
                accepted += step;
                if (m_partial.size() == raw) {
                    ProgramPage(static_cast<std::uint32_t>(m_position / raw), m_partial.data());
                    m_position += raw;
                    m_partial.clear();
                }
            }
        }
        // The whole message is consumed even when fewer bytes were accepted; the answer tells the
        // program how many.
        conn.Use(8 + std::size_t{size});
        m_log.push_back({LogEntry_t::Kind_t::Write, 0, false, {}, size, accepted, false});
        if (m_gone)
            return;
        std::vector<std::uint8_t> answer;
        PutLe32(answer, seq);
        PutLe32(answer, accepted);
        Served();
        Answer(conn, std::move(answer));
    }
}

} // namespace sim::dcp
