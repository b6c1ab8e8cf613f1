/*
 * Implements the waits and transfers declared in OS_SocketWire.h. Every blocking step goes through
 * WaitFor, which polls the stream, the abort descriptor and an optional watched descriptor until
 * the deadline. ReadAll and WriteAll wait before each non-blocking transfer, while ReadPromptly
 * and SendParts try first and wait only when the socket answers EAGAIN. WritePromptly and
 * SendMessage wrap their two buffers as iovecs for SendParts, which loops until every part has
 * gone. A peer that closed or reset its end becomes ENODEV in every function.
 */
#include "os/OS_SocketWire.h"

#include "os/OS_Descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

int WaitFor(int fd, short events, int abortFd, const Deadline_t& deadline)
{
    bool watched = false;
    // With watchFd -1 the third poll slot is skipped, so `watched` stays false and is thrown away.
    return WaitFor(fd, events, abortFd, deadline, -1, watched);
}

int WaitFor(int fd, short events, int abortFd, const Deadline_t& deadline, int watchFd, bool& watched)
{
    // Reset first: the caller's value is never read.
    watched = false;
    for (;;) {
        // poll passes over negative descriptors; one seen readable is not waited on again.
        pollfd items[3] = {{fd, events, 0}, {abortFd, POLLIN, 0}, {watched ? -1 : watchFd, POLLIN, 0}};
        // Remaining() is asked again on each pass, so a wait restarted after EINTR gets only what
        // is left of the deadline.
        const int n = ::poll(items, 3, deadline.Remaining());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Anything else it tells (a closed descriptor) is left to the caller's own look.
        if (items[2].revents != 0)
            watched = true;
        // The abort is checked before readiness, so an abort that arrives together with data still
        // cancels.
        if (abortFd >= 0 && (items[1].revents & POLLIN) != 0)
            return ECANCELED;
        if (n == 0)
            return ETIMEDOUT;
        // Any event on `fd`, POLLERR or POLLHUP included, ends the wait so that the recv or send
        // that follows reports it. An event on the watched descriptor alone clears its slot, and
        // the loop polls again.
        if (items[0].revents != 0)
            return 0;
    }
}

int ReadAll(int fd, void* buffer, std::size_t count, int abortFd, const Deadline_t& deadline)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        if (const int rc = WaitFor(fd, POLLIN, abortFd, deadline); rc != 0)
            return rc;
        // MSG_DONTWAIT keeps recv from blocking when readiness proves spurious; EAGAIN simply goes
        // back to the wait.
        const ssize_t n = ::recv(fd, p, count, MSG_DONTWAIT);
        // With count above zero, 0 means the peer closed its end in order.
        if (n == 0)
            return ENODEV;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return errno == ECONNRESET ? ENODEV : errno;
        }
        // Partial reads continue: count 10 with recv giving 4 leaves p advanced by 4 and count 6
        // for the next wait.
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WriteAll(int fd, const void* buffer, std::size_t count, int abortFd, const Deadline_t& deadline)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        if (const int rc = WaitFor(fd, POLLOUT, abortFd, deadline); rc != 0)
            return rc;
        // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE, and EPIPE
        // is turned into ENODEV.
        const ssize_t n = ::send(fd, p, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return (errno == EPIPE || errno == ECONNRESET) ? ENODEV : errno;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int ReadPromptly(int fd, void* buffer, std::size_t count, const Deadline_t& deadline)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // Tries first, waits only on EAGAIN, with no abort descriptor.
        const ssize_t n = ::recv(fd, p, count, MSG_DONTWAIT);
        if (n == 0)
            return ENODEV;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return errno == ECONNRESET ? ENODEV : errno;
            if (const int rc = WaitFor(fd, POLLIN, -1, deadline); rc != 0)
                return rc;
            continue;
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WritePromptly(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize,
                  const Deadline_t& deadline)
{
    return SendMessage(fd, head, headSize, body, bodySize, -1, deadline);
}

int SendMessage(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize, int abortFd,
                const Deadline_t& deadline)
{
    // iovec holds non-const pointers, and sendmsg only reads through them. SendParts advances this
    // local array, not the caller's buffers.
    iovec parts[2] = {{const_cast<void*>(head), headSize}, {const_cast<void*>(body), bodySize}};
    return SendParts(fd, parts, 2, abortFd, deadline);
}

int SendParts(int fd, iovec* parts, std::size_t count, int abortFd, const Deadline_t& deadline)
{
    // A cancelled transfer starts nothing. The look is at the abort alone: whether the socket
    // has room the send tells, and a full socket is waited on together with the abort below.
    if (abortFd >= 0) {
        pollfd abort{abortFd, POLLIN, 0};
        int n;
        // A zero timeout only looks and never waits; EINTR looks again.
        while ((n = ::poll(&abort, 1, 0)) < 0 && errno == EINTR) {
        }
        if (n < 0)
            return errno;
        if ((abort.revents & POLLIN) != 0)
            return ECANCELED;
    }
    std::size_t first = 0;
    for (;;) {
        // Skipping emptied parts means a count of 0, or only empty parts, returns 0 without a
        // sendmsg.
        while (first < count && parts[first].iov_len == 0)
            ++first;
        if (first == count)
            return 0;
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = count - first;
        const ssize_t n = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return (errno == EPIPE || errno == ECONNRESET) ? ENODEV : errno;
            if (const int rc = WaitFor(fd, POLLOUT, abortFd, deadline); rc != 0)
                return rc;
            continue;
        }
        // Past what went.
        for (auto left = static_cast<std::size_t>(n); left > 0; ++first) {
            const std::size_t step = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<std::uint8_t*>(parts[first].iov_base) + step;
            parts[first].iov_len -= step;
            left -= step;
            if (parts[first].iov_len > 0)
                break;
        }
    }
}

int ConnectTagged(const std::filesystem::path& path, char tag, int timeout, Descriptor_t& connection)
{
    const std::string& name = path.native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the memcpy copies too.
    if (name.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // SOCK_CLOEXEC keeps programs started by Spawn from inheriting the connection.
    Descriptor_t made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!made.IsValid())
        return errno;
    if (::connect(made.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno == ECONNREFUSED ? ENODEV : errno;
    // The tag byte cannot be cancelled; `timeout` alone bounds it.
    if (const int rc = WriteAll(made.Get(), &tag, 1, -1, Deadline_t(timeout)); rc != 0)
        return rc;
    connection = std::move(made);
    return 0;
}

} // namespace os
