// The simulated programmer back-end: the programmer called <name> is the Unix socket
// $PICORA_DCP_SIM/<name>.
//
// Opening makes three stream connections to the socket, each starting with one byte that names
// it: 'C' requests, 'R' pipe 0 (in), 'W' pipe 1 (out). The peer answers 'C' with 'A' when no one
// else holds the programmer and closes it otherwise. Every message starts with a sequence
// number that its answer repeats; the host skips an answer whose number is not the one it
// waits for (the answer to a transfer that was aborted). All numbers are little-endian u32.
//   C: the host sends [seq]['V'][control block, 10 bytes][length][data, when host to device]
//      for a vendor request, or [seq]['X'] for a device reset; the peer answers
//      [seq][status][n][n bytes, when device to host], status 0 done, 1 refused (a stall).
//   R: the host sends [seq][size] for each read; the peer answers [seq][n][n bytes], n <= size.
//   W: the host sends [seq][n][n bytes] for each write; the peer answers [seq][accepted].
// The peer reads what the host sends as it comes; an answer may wait (a transfer the
// programmer does not serve) until the pipe is aborted or the request times out, which the
// peer never learns of.

#include "bin/BIN_LittleEndian.h"
#include "os/OS_DcpBackend.h"
#include "os/OS_Descriptor.h"
#include "os/OS_SocketWire.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace os::dcp {

namespace {

// How long the peer may take to take a message or to finish one it began: it never pauses
// inside a message.
constexpr int kMessageTime = 3000;

// One connection of the wire and the sequence number of its last message.
struct Stream_t {
    Descriptor_t socket;
    std::uint32_t seq = 0;
    std::atomic<int> broken{0}; // out of step with the peer or cut off: every later use fails so
    // No transfer has left its answer behind (a cancelled one may still send it): what comes
    // is the answer awaited, so it can be taken in place. Used under the pipe's turn.
    bool clean = true;
};

void Note(DcpWatch_t* watch, bool seen)
{
    if (watch != nullptr)
        watch->seen = seen ? DcpWatch_t::Seen_t::Set : DcpWatch_t::Seen_t::Clear;
}

class SimBackend_t : public Backend_t {
public:
    SimBackend_t(Descriptor_t control, Descriptor_t in, Descriptor_t out)
    {
        m_control.socket = std::move(control);
        m_in.socket = std::move(in);
        m_out.socket = std::move(out);
    }
    SimBackend_t(const SimBackend_t&) = delete;
    SimBackend_t& operator=(const SimBackend_t&) = delete;

    int Bulk(std::uint32_t pipe, void* buffer, std::size_t size, std::size_t& returned,
             const Pipe_t::Turn_t& turn, DcpWatch_t* watch) override
    {
        returned = 0;
        if (size > 0xffffffffu - 16)
            return EINVAL;
        Stream_t& s = pipe == 0 ? m_in : m_out;
        if (s.broken != 0)
            return s.broken;
        const std::uint32_t seq = ++s.seq;
        std::uint8_t header[8];
        bin::PutU32(header, seq);
        bin::PutU32(header + 4, static_cast<std::uint32_t>(size));
        if (const int rc = Send(s, header, sizeof header, buffer, pipe == 1 ? size : 0); rc != 0)
            return rc;

        const Deadline_t deadline(DcpRequestTimeout());
        if (pipe == 0 && s.clean)
            return ReadInPlace(s, seq, buffer, size, returned, turn.CancelFd(), deadline, watch);
        std::uint8_t answer[8];
        for (;;) {
            if (const int rc = AwaitAnswer(s, answer, sizeof answer, turn.CancelFd(), deadline, watch); rc != 0)
                return rc;
            const std::uint32_t n = bin::GetU32(answer + 4);
            if (pipe == 1) {
                if (bin::GetU32(answer) != seq)
                    continue;
                if (n > size)
                    return Break(s, EIO);
                returned = n;
                return 0;
            }
            if (bin::GetU32(answer) != seq) {
                if (const int rc = Skip(s, n); rc != 0)
                    return rc;
                continue;
            }
            if (n > size)
                return Break(s, EIO); // more than a read of this size can bring
            if (const int rc = ReadPromptly(s.socket.Get(), buffer, n, Deadline_t(kMessageTime)); rc != 0)
                return Break(s, rc);
            returned = n;
            return 0;
        }
    }

    int Vendor(const std::uint8_t (&block)[DcpControlBlockSize], void* buffer, std::size_t size,
               std::size_t& returned, DcpWatch_t* watch) override
    {
        const bool in = block[0] != 0;
        std::uint8_t message[4 + 1 + DcpControlBlockSize + 4];
        message[4] = 'V';
        std::memcpy(message + 5, block, DcpControlBlockSize);
        bin::PutU32(message + 5 + DcpControlBlockSize, static_cast<std::uint32_t>(size));
        std::lock_guard<std::mutex> guard(m_controlLock);
        return Request(message, sizeof message, in ? nullptr : buffer, in ? 0 : size, in ? buffer : nullptr,
                       in ? size : 0, returned, watch);
    }

    bool Alive() const override
    {
        for (const Stream_t* s : {&m_control, &m_in, &m_out}) {
            pollfd item{s->socket.Get(), POLLRDHUP, 0};
            if (s->broken != 0 || ::poll(&item, 1, 0) != 0)
                return false;
        }
        return true;
    }

    int Reset() override
    {
        std::uint8_t message[5];
        message[4] = 'X';
        std::size_t returned = 0;
        std::lock_guard<std::mutex> guard(m_controlLock);
        return Request(message, sizeof message, nullptr, 0, nullptr, 0, returned, nullptr);
    }

private:
    static int Break(Stream_t& s, int error)
    {
        s.broken = error;
        return error;
    }

    // A message goes whole or the stream is out of step.
    static int Send(Stream_t& s, const void* head, std::size_t headSize, const void* body = nullptr,
                    std::size_t bodySize = 0)
    {
        const int rc = WritePromptly(s.socket.Get(), head, headSize, body, bodySize, Deadline_t(kMessageTime));
        return rc == 0 ? 0 : Break(s, rc);
    }

    // Waits for the next answer's first byte, looking at the watched descriptor meanwhile.
    // Only this wait can be cancelled: an answer once begun is read whole.
    static int Await(Stream_t& s, int cancelFd, const Deadline_t& deadline, DcpWatch_t* watch)
    {
        bool watched = false;
        const int rc = watch != nullptr && watch->stopAfter >= 0
                           ? WaitStoppable(s.socket.Get(), cancelFd, deadline, watch->fd, watch->stopAfter, watched)
                           : WaitFor(s.socket.Get(), POLLIN, cancelFd, deadline, watch != nullptr ? watch->fd : -1, watched);
        if (rc == 0)
            Note(watch, watched);
        if (rc == ECANCELED || rc == ETIMEDOUT) {
            s.clean = false; // the answer may come later
            return rc;
        }
        return rc == 0 ? 0 : Break(s, rc);
    }

    // WaitFor for readable `fd`, where the watched descriptor, once readable, ends the wait
    // `stopAfter` milliseconds later with ECANCELED.
    static int WaitStoppable(int fd, int cancelFd, const Deadline_t& deadline, int watchFd, int stopAfter,
                             bool& watched)
    {
        watched = false;
        std::optional<Deadline_t> stop;
        for (;;) {
            int wait = deadline.Remaining();
            if (stop && (wait < 0 || stop->Remaining() < wait))
                wait = stop->Remaining();
            pollfd items[3] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}, {watched ? -1 : watchFd, POLLIN, 0}};
            const int n = ::poll(items, 3, wait);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (items[2].revents != 0) {
                watched = true;
                stop.emplace(stopAfter);
            }
            if (cancelFd >= 0 && (items[1].revents & POLLIN) != 0)
                return ECANCELED;
            if (items[0].revents != 0)
                return 0;
            if (stop && stop->Remaining() == 0)
                return ECANCELED;
            if (n == 0 && deadline.Remaining() == 0)
                return ETIMEDOUT;
        }
    }

    // The head of the next answer.
    static int AwaitAnswer(Stream_t& s, std::uint8_t* head, std::size_t count, int cancelFd, const Deadline_t& deadline,
                           DcpWatch_t* watch)
    {
        if (const int rc = Await(s, cancelFd, deadline, watch); rc != 0)
            return rc;
        if (const int rc = ReadPromptly(s.socket.Get(), head, count, Deadline_t(kMessageTime)); rc != 0)
            return Break(s, rc);
        return 0;
    }

    // A read's answer on a clean stream: its head and bytes in one receive, the bytes straight
    // into the caller's buffer.
    static int ReadInPlace(Stream_t& s, std::uint32_t seq, void* buffer, std::size_t size, std::size_t& returned,
                           int cancelFd, const Deadline_t& deadline, DcpWatch_t* watch)
    {
        if (const int rc = Await(s, cancelFd, deadline, watch); rc != 0)
            return rc;
        std::uint8_t head[8];
        iovec parts[2] = {{head, sizeof head}, {buffer, size}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size > 0 ? 2 : 1;
        ssize_t got = 0;
        do
            got = ::recvmsg(s.socket.Get(), &message, MSG_DONTWAIT);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return Break(s, ENODEV);
        if (got < 0) {
            if (errno != EAGAIN)
                return Break(s, errno == ECONNRESET ? ENODEV : errno);
            got = 0;
        }
        auto taken = static_cast<std::size_t>(got);
        if (taken < sizeof head) {
            if (const int rc = ReadPromptly(s.socket.Get(), head + taken, sizeof head - taken, Deadline_t(kMessageTime)); rc != 0)
                return Break(s, rc);
            taken = sizeof head;
        }
        const std::uint32_t n = bin::GetU32(head + 4);
        // Nothing but this answer can have come, and no more bytes than a read of this size brings.
        if (bin::GetU32(head) != seq || n > size || taken - sizeof head > n)
            return Break(s, EIO);
        const std::size_t have = taken - sizeof head;
        if (const int rc = ReadPromptly(s.socket.Get(), static_cast<std::uint8_t*>(buffer) + have, n - have,
                                        Deadline_t(kMessageTime));
            rc != 0)
            return Break(s, rc);
        returned = n;
        return 0;
    }

    static int Skip(Stream_t& s, std::uint32_t count)
    {
        std::uint8_t sink[4096];
        while (count > 0) {
            const std::size_t step = std::min<std::size_t>(count, sizeof sink);
            if (const int rc = ReadPromptly(s.socket.Get(), sink, step, Deadline_t(kMessageTime)); rc != 0)
                return Break(s, rc);
            count -= static_cast<std::uint32_t>(step);
        }
        return 0;
    }

    int Request(std::uint8_t* message, std::size_t messageSize, const void* out, std::size_t outSize, void* in,
                std::size_t inSize, std::size_t& returned, DcpWatch_t* watch)
    {
        returned = 0;
        Stream_t& s = m_control;
        if (s.broken != 0)
            return s.broken;
        const std::uint32_t seq = ++s.seq;
        bin::PutU32(message, seq);
        if (const int rc = Send(s, message, messageSize, out, outSize); rc != 0)
            return rc;
        const Deadline_t deadline(DcpRequestTimeout());
        for (;;) {
            std::uint8_t answer[12];
            if (const int rc = AwaitAnswer(s, answer, sizeof answer, -1, deadline, watch); rc != 0)
                return rc;
            const std::uint32_t status = bin::GetU32(answer + 4);
            const std::uint32_t n = bin::GetU32(answer + 8);
            if (bin::GetU32(answer) != seq) {
                if (const int rc = Skip(s, n); rc != 0)
                    return rc;
                continue;
            }
            if (n > inSize)
                return Break(s, EIO);
            if (const int rc = ReadPromptly(s.socket.Get(), in, n, Deadline_t(kMessageTime)); rc != 0)
                return Break(s, rc);
            if (status != 0)
                return EPIPE;
            returned = in != nullptr ? n : outSize;
            return 0;
        }
    }

    Stream_t m_control, m_in, m_out;
    std::mutex m_controlLock;
};

} // namespace

std::shared_ptr<Backend_t> OpenSimulated(const std::filesystem::path& socketPath, int& error)
{
    // A socket no one listens at is a programmer that is not plugged in.
    auto connect = [&](char tag, Descriptor_t& stream) {
        const int rc = ConnectTagged(socketPath, tag, kMessageTime, stream);
        error = (rc == ENODEV || rc == ENOTSOCK) ? ENOENT : rc;
        return rc == 0;
    };
    Descriptor_t control, in, out;
    if (!connect('C', control))
        return nullptr;
    char answer = 0;
    if (ReadAll(control.Get(), &answer, 1, -1, Deadline_t(kMessageTime)) != 0 || answer != 'A') {
        error = EBUSY;
        return nullptr;
    }
    if (!connect('R', in) || !connect('W', out))
        return nullptr;
    error = 0;
    return std::make_shared<SimBackend_t>(std::move(control), std::move(in), std::move(out));
}

} // namespace os::dcp
