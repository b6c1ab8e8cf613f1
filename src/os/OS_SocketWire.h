#pragma once
// Byte streams to simulated peers over Unix sockets: waits that end on an abort descriptor or a
// deadline, whole reads and writes, connections that introduce themselves with one byte. The
// simulated USB receivers and the simulated card programmers both speak over these.
//
// Results are 0 or an errno value: ECANCELED (the abort descriptor became readable), ETIMEDOUT
// (the deadline passed), ENODEV (the peer closed its end), or the system's own.

#include "os/OS_Deadline.h"
#include "os/OS_Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

struct iovec;

namespace os {

// Waits until `fd` is ready for `events` (poll's flags); `abortFd` -1: none.
int WaitFor(int fd, short events, int abortFd, const Deadline_t& deadline);
// The same, looking at `watchFd` too without waiting for it: `watched` is whether it was
// readable (or not open) at one of the wait's looks, the last of which came after `fd` was ready.
int WaitFor(int fd, short events, int abortFd, const Deadline_t& deadline, int watchFd, bool& watched);
// Moves exactly `count` bytes.
int ReadAll(int fd, void* buffer, std::size_t count, int abortFd, const Deadline_t& deadline);
int WriteAll(int fd, const void* buffer, std::size_t count, int abortFd, const Deadline_t& deadline);

// The same for bytes that are about to come or may go at once: the wait comes only when the
// socket has nothing (no room), and nothing cancels it.
int ReadPromptly(int fd, void* buffer, std::size_t count, const Deadline_t& deadline);
// Sends the two parts as one message.
int WritePromptly(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize,
                  const Deadline_t& deadline);
// The same, cancelled by a readable `abortFd` (-1: none) before it starts or while it waits
// for room.
int SendMessage(int fd, const void* head, std::size_t headSize, const void* body, std::size_t bodySize, int abortFd,
                const Deadline_t& deadline);
// The same for `count` parts, which it advances past what went.
int SendParts(int fd, iovec* parts, std::size_t count, int abortFd, const Deadline_t& deadline);

// Connects to the socket at `path` and sends `tag`: 0 with the socket in `connection`, or an
// errno value (a socket that no one listens at is ENODEV) with `connection` left as it was.
int ConnectTagged(const std::filesystem::path& path, char tag, int timeout, Descriptor_t& connection);

} // namespace os
