// The simulated USB back-end: each Unix socket in the PICORA_USB_SIM folder is one receiver.
//
// Opening makes four stream connections to the socket, each starting with one byte that names
// it: 'C' driver requests, 'I' the interrupt-in pipe, 'R' the bulk-in pipe, 'W' the bulk-out
// pipe. The peer answers 'C' with 'A' when no one else holds the receiver and closes it
// otherwise. All numbers are little-endian u32.
//   C: the host sends [code][answer size]; the peer answers [n][n bytes].
//   I, R: the peer sends [n][n bytes] for each message as soon as it has it, as a device puts
//      its data on the bus, n = 0 being a zero-length packet. A read takes at most the bytes
//      asked for and ends at the message's end, as a read of a USB pipe ends at a short packet.
//      On R the peer announces a message on I only once it has begun sending it, so a bulk
//      read that finds no message begun has nothing waiting and returns no bytes at once.
//   W: the host sends [n][n bytes] for each write, n = 0 being a zero-length packet.
//
// The host takes what a pipe's socket holds in large pieces, so that many small messages cost
// one system call, and waits only when the socket is empty.

#include "os/OS_UsbDevice.h"

#include "bin/BIN_LittleEndian.h"
#include "os/OS_Descriptor.h"
#include "os/OS_SocketWire.h"
#include "os/OS_System.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

namespace {

// How long the peer may take to answer a connection or a request: it answers at once.
constexpr int kAnswerTime = 3000;

int Connect(const std::filesystem::path& path, char tag, Descriptor_t& pipe)
{
    return ConnectTagged(path, tag, kAnswerTime, pipe);
}

// Bytes a pipe takes from its socket at a time.
constexpr std::size_t kPipeBuffer = 64 * 1024;

// One pipe's stream, the bytes taken from it and not yet read, and where the current message
// stands.
struct Pipe_t {
    Descriptor_t socket;
    bool inMessage = false;
    std::uint32_t remaining = 0;
    std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kPipeBuffer);
    std::size_t begin = 0, end = 0;

    std::size_t Buffered() const { return end - begin; }

    // Takes what the socket holds without waiting: 0 (bytes or none), or an errno value.
    int Fill()
    {
        if (begin == end)
            begin = end = 0;
        for (;;) {
            const ssize_t n = ::recv(socket.Get(), buffer.get() + end, kPipeBuffer - end, MSG_DONTWAIT);
            if (n > 0) {
                end += static_cast<std::size_t>(n);
                return 0;
            }
            if (n == 0 || errno == ECONNRESET)
                return ENODEV;
            if (errno == EINTR)
                continue;
            return errno == EAGAIN ? 0 : errno;
        }
    }

    // Takes more from the socket, waiting for it; the buffer must be empty. Every refill looks
    // at the abort descriptor, so that a peer that never stops sending cannot keep a reader
    // from seeing it.
    int Refill(int abortFd, const Deadline_t& deadline)
    {
        for (;;) {
            if (const int rc = WaitFor(socket.Get(), POLLIN, abortFd, deadline); rc != 0)
                return rc;
            if (const int rc = Fill(); rc != 0 || Buffered() > 0)
                return rc;
        }
    }

    // Reads the rest of the current message, at most `size` bytes of it; a message ends the
    // read. With `nothingWaiting`, a read that finds no message begun returns no bytes at once.
    UsbResult_t Read(void* out, std::size_t size, int abortFd, const Deadline_t& deadline, bool nothingWaiting)
    {
        if (!inMessage) {
            if (nothingWaiting && Buffered() == 0) {
                const int rc = Refill(abortFd, Deadline_t(0));
                if (rc == ETIMEDOUT)
                    return {0, 0, true};
                if (rc != 0)
                    return {rc, 0, true};
            }
            std::uint8_t header[4];
            for (std::size_t got = 0; got < sizeof header;) {
                if (Buffered() == 0)
                    if (const int rc = Refill(abortFd, deadline); rc != 0)
                        return {rc, 0, true}; // a reader is cancelled only when its link closes
                const std::size_t step = std::min(sizeof header - got, Buffered());
                std::memcpy(header + got, buffer.get() + begin, step);
                begin += step;
                got += step;
            }
            remaining = bin::GetU32(header);
            inMessage = true;
        }
        // Bytes are taken off the message as they come, so that a cancelled read leaves the
        // stream in step.
        const std::size_t want = std::min<std::size_t>(remaining, size);
        auto* to = static_cast<std::uint8_t*>(out);
        std::size_t got = 0;
        int rc = 0;
        while (got < want) {
            if (Buffered() == 0) {
                // A large read goes straight to the caller's buffer.
                if (want - got >= kPipeBuffer / 2) {
                    const ssize_t n = ::recv(socket.Get(), to + got, want - got, MSG_DONTWAIT);
                    if (n > 0) {
                        got += static_cast<std::size_t>(n);
                        continue;
                    }
                    if (n == 0 || errno == ECONNRESET) {
                        rc = ENODEV;
                        break;
                    }
                    if (errno != EAGAIN && errno != EINTR) {
                        rc = errno;
                        break;
                    }
                }
                if ((rc = Refill(abortFd, deadline)) != 0)
                    break;
            }
            const std::size_t step = std::min(want - got, Buffered());
            std::memcpy(to + got, buffer.get() + begin, step);
            begin += step;
            got += step;
        }
        remaining -= static_cast<std::uint32_t>(got);
        if (remaining == 0)
            inMessage = false;
        return {rc, got, true};
    }
};

class SimDevice_t : public UsbDevice_t {
public:
    SimDevice_t(Descriptor_t control, Descriptor_t interrupt, Descriptor_t bulkIn, Descriptor_t bulkOut)
        : m_control(std::move(control)), m_bulkOut(std::move(bulkOut))
    {
        m_interrupt.socket = std::move(interrupt);
        m_bulkIn.socket = std::move(bulkIn);
    }
    SimDevice_t(const SimDevice_t&) = delete;
    SimDevice_t& operator=(const SimDevice_t&) = delete;

    int Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned) override
    {
        std::lock_guard<std::mutex> guard(m_controlLock);
        returned = 0;
        const Deadline_t deadline(kAnswerTime);
        std::uint8_t request[8];
        bin::PutU32(request, code);
        bin::PutU32(request + 4, static_cast<std::uint32_t>(size));
        if (const int rc = WriteAll(m_control.Get(), request, sizeof request, -1, deadline); rc != 0)
            return rc;
        std::uint8_t header[4];
        if (const int rc = ReadAll(m_control.Get(), header, sizeof header, -1, deadline); rc != 0)
            return rc;
        std::uint32_t n = bin::GetU32(header);
        // More than was asked for is read past and not kept, as a driver copies no more than
        // the buffer holds.
        const std::size_t kept = std::min<std::size_t>(n, size);
        if (const int rc = ReadAll(m_control.Get(), out, kept, -1, deadline); rc != 0)
            return rc;
        for (std::uint32_t left = n - static_cast<std::uint32_t>(kept); left > 0;) {
            std::uint8_t sink[256];
            const std::size_t step = std::min<std::size_t>(left, sizeof sink);
            if (const int rc = ReadAll(m_control.Get(), sink, step, -1, deadline); rc != 0)
                return rc;
            left -= static_cast<std::uint32_t>(step);
        }
        returned = kept;
        return 0;
    }

    UsbResult_t Transfer(UsbPipe_t pipe, void* buffer, std::size_t size, int timeout, int abortFd) override
    {
        const Deadline_t deadline(timeout);
        if (pipe == UsbPipe_t::BulkOut) {
            std::lock_guard<std::mutex> guard(m_writeLock);
            // One message in one piece: the peer sees the write whole.
            std::uint8_t header[4];
            bin::PutU32(header, static_cast<std::uint32_t>(size));
            const int rc = SendMessage(m_bulkOut.Get(), header, sizeof header, buffer, size, abortFd, deadline);
            return {rc, rc == 0 ? size : 0, true};
        }
        if (pipe == UsbPipe_t::BulkIn) {
            std::lock_guard<std::mutex> guard(m_readLock);
            return m_bulkIn.Read(buffer, size, abortFd, deadline, true);
        }
        std::lock_guard<std::mutex> guard(m_interruptLock);
        return m_interrupt.Read(buffer, size, abortFd, deadline, false);
    }

    // Each write is one message, as Transfer sends it; the messages of one call go out in one
    // system call where the socket has room, so the peer wakes once for them.
    UsbResult_t WritePieces(const void* buffer, std::size_t size, std::size_t piece, bool zeroLength, int timeout,
                            int abortFd) override
    {
        const std::size_t writes = (size == 0 || piece == 0 ? 1 : (size + piece - 1) / piece) + (zeroLength ? 1 : 0);
        if (writes > kMaxWrites || piece == 0)
            return UsbDevice_t::WritePieces(buffer, size, piece, zeroLength, timeout, abortFd);
        std::uint8_t headers[kMaxWrites][4];
        iovec parts[2 * kMaxWrites];
        auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
        std::size_t at = 0;
        for (std::size_t i = 0; i < writes; ++i) {
            const std::size_t length = zeroLength && i + 1 == writes ? 0 : std::min(size - at, piece);
            bin::PutU32(headers[i], static_cast<std::uint32_t>(length));
            parts[2 * i] = {headers[i], sizeof headers[i]};
            parts[2 * i + 1] = {bytes + at, length};
            at += length;
        }
        std::lock_guard<std::mutex> guard(m_writeLock);
        const int rc = SendParts(m_bulkOut.Get(), parts, 2 * writes, abortFd, Deadline_t(timeout));
        // What went before a failure is of no use to the caller, which fails the packet.
        return {rc, rc == 0 ? size : 0, true};
    }

private:
    // Writes of one WritePieces call that go out together; more take one call each.
    static constexpr std::size_t kMaxWrites = 32;

    Descriptor_t m_control;
    Pipe_t m_interrupt;
    Pipe_t m_bulkIn;
    Descriptor_t m_bulkOut;
    std::mutex m_controlLock, m_interruptLock, m_readLock, m_writeLock;
};

} // namespace

std::vector<std::filesystem::path> ListSimulatedUsbReceivers(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    ListFolder(folder, names); // the receivers that could be seen
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& name : names) {
        if (name.native()[0] == '.')
            continue;
        std::filesystem::path path = folder / name;
        struct stat info{};
        if (System().LStat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            paths.push_back(std::move(path));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::unique_ptr<UsbDevice_t> OpenSimulatedUsbReceiver(const std::filesystem::path& path, int& error)
{
    Descriptor_t control, interrupt, bulkIn, bulkOut;
    if ((error = Connect(path, 'C', control)) != 0)
        return nullptr;
    char answer = 0;
    if (ReadAll(control.Get(), &answer, 1, -1, Deadline_t(kAnswerTime)) != 0 || answer != 'A') {
        error = EBUSY;
        return nullptr;
    }
    if ((error = Connect(path, 'I', interrupt)) != 0 || (error = Connect(path, 'R', bulkIn)) != 0 ||
        (error = Connect(path, 'W', bulkOut)) != 0)
        return nullptr;
    error = 0;
    return std::make_unique<SimDevice_t>(std::move(control), std::move(interrupt), std::move(bulkIn), std::move(bulkOut));
}

bool UsbSimulated()
{
    const char* folder = std::getenv("PICORA_USB_SIM");
    return folder != nullptr && *folder != '\0';
}

std::vector<std::string> ListUsbReceivers(const UsbIds_t& ids)
{
    if (!UsbSimulated())
        return ListLibusbReceivers(ids);
    // A simulated receiver's device path is its socket's path, the file system's bytes.
    std::vector<std::string> devicePaths;
    for (const std::filesystem::path& socket : ListSimulatedUsbReceivers(std::getenv("PICORA_USB_SIM")))
        devicePaths.push_back(socket.native());
    return devicePaths;
}

std::unique_ptr<UsbDevice_t> OpenUsbReceiver(const std::string& devicePath, int& error)
{
    if (devicePath.rfind("usb:", 0) == 0)
        return OpenLibusbReceiver(devicePath, error);
    if (UsbSimulated())
        return OpenSimulatedUsbReceiver(std::filesystem::path(devicePath), error);
    error = ENODEV;
    return nullptr;
}

} // namespace os
