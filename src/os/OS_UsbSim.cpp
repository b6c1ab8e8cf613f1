// The simulated USB back-end: each Unix socket in the PICORA_USB_SIM folder is one receiver.
//
// Opening makes four stream connections to the socket, each starting with one byte that names
// it: 'C' driver requests, 'I' the interrupt-in pipe, 'R' the bulk-in pipe, 'W' the bulk-out
// pipe. The peer answers 'C' with 'A' when no one else holds the receiver and closes it
// otherwise. All numbers are little-endian u32.
//   C: the host sends [code][answer size]; the peer answers [n][n bytes].
//   I: the peer sends [n][n bytes] for each message; a read takes at most the bytes asked for
//      and ends at the message's end, as a read of a USB pipe ends at a short packet.
//   R: the host asks [size] for each read, as a USB host starts every IN transfer; the peer
//      answers [n][n bytes] with n <= size, n = 0 being a zero-length packet.
//   W: the host sends [n][n bytes] for each write, n = 0 being a zero-length packet.

#include "os/OS_UsbDevice.h"

#include "os/OS_SocketWire.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace os {

namespace {

// How long the peer may take to answer a connection or a request: it answers at once.
constexpr int kAnswerTime = 3000;

int Connect(const std::string& path, char tag)
{
    return ConnectTagged(path, tag, kAnswerTime);
}

// One pipe's stream and where the current message stands.
struct Pipe_t {
    int fd = -1;
    bool inMessage = false;
    std::uint32_t remaining = 0;
};

class SimDevice_t : public UsbDevice_t {
public:
    SimDevice_t(int control, int interrupt, int bulkIn, int bulkOut)
        : m_control(control), m_bulkIn(bulkIn), m_bulkOut(bulkOut)
    {
        m_interrupt.fd = interrupt;
    }
    ~SimDevice_t() override
    {
        ::close(m_interrupt.fd);
        ::close(m_bulkIn);
        ::close(m_bulkOut);
        ::close(m_control);
    }
    SimDevice_t(const SimDevice_t&) = delete;
    SimDevice_t& operator=(const SimDevice_t&) = delete;

    int Control(std::uint32_t code, void* out, std::size_t size, std::size_t& returned) override
    {
        std::lock_guard<std::mutex> guard(m_controlLock);
        returned = 0;
        const Deadline_t deadline(kAnswerTime);
        std::uint8_t request[8];
        PutLe32(request, code);
        PutLe32(request + 4, static_cast<std::uint32_t>(size));
        if (const int rc = WriteAll(m_control, request, sizeof request, -1, deadline); rc != 0)
            return rc;
        std::uint8_t header[4];
        if (const int rc = ReadAll(m_control, header, sizeof header, -1, deadline); rc != 0)
            return rc;
        std::uint32_t n = GetLe32(header);
        // More than was asked for is read past and not kept, as a driver copies no more than
        // the buffer holds.
        const std::size_t kept = std::min<std::size_t>(n, size);
        if (const int rc = ReadAll(m_control, out, kept, -1, deadline); rc != 0)
            return rc;
        for (std::uint32_t left = n - static_cast<std::uint32_t>(kept); left > 0;) {
            std::uint8_t sink[256];
            const std::size_t step = std::min<std::size_t>(left, sizeof sink);
            if (const int rc = ReadAll(m_control, sink, step, -1, deadline); rc != 0)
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
            m_message.resize(4 + size);
            PutLe32(m_message.data(), static_cast<std::uint32_t>(size));
            if (size > 0)
                std::memcpy(m_message.data() + 4, buffer, size);
            const int rc = WriteAll(m_bulkOut, m_message.data(), m_message.size(), abortFd, deadline);
            return {rc, rc == 0 ? size : 0, true};
        }
        if (pipe == UsbPipe_t::BulkIn)
            return ReadBulk(buffer, size, abortFd, deadline);
        Pipe_t& p = m_interrupt;
        std::lock_guard<std::mutex> guard(m_interruptLock);
        if (!p.inMessage) {
            std::uint8_t header[4];
            if (const int rc = ReadAll(p.fd, header, sizeof header, abortFd, deadline); rc != 0)
                return {rc, 0, true};
            p.remaining = GetLe32(header);
            p.inMessage = true;
        }
        const std::size_t want = std::min<std::size_t>(p.remaining, size);
        // Bytes are taken off the message as they come, so that a cancelled read leaves the
        // stream in step.
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::size_t got = 0;
        while (got < want) {
            if (const int rc = WaitFor(p.fd, POLLIN, abortFd, deadline); rc != 0) {
                p.remaining -= static_cast<std::uint32_t>(got);
                return {rc, got, true};
            }
            const ssize_t n = ::recv(p.fd, out + got, want - got, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) {
                p.remaining -= static_cast<std::uint32_t>(got);
                return {ENODEV, got, true};
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                p.remaining -= static_cast<std::uint32_t>(got);
                return {errno, got, true};
            }
            got += static_cast<std::size_t>(n);
        }
        p.remaining -= static_cast<std::uint32_t>(got);
        if (p.remaining == 0)
            p.inMessage = false;
        return {0, got, true};
    }

private:
    UsbResult_t ReadBulk(void* buffer, std::size_t size, int abortFd, const Deadline_t& deadline)
    {
        std::lock_guard<std::mutex> guard(m_readLock);
        std::uint8_t word[4];
        PutLe32(word, static_cast<std::uint32_t>(size));
        if (const int rc = WriteAll(m_bulkIn, word, sizeof word, abortFd, deadline); rc != 0)
            return {rc, 0, true};
        if (const int rc = ReadAll(m_bulkIn, word, sizeof word, abortFd, deadline); rc != 0)
            return {rc, 0, true};
        const std::uint32_t n = GetLe32(word);
        if (n > size)
            return {EIO, 0, true}; // more than a read of this size can bring
        const int rc = ReadAll(m_bulkIn, buffer, n, abortFd, deadline);
        return {rc, rc == 0 ? n : 0, true};
    }

    int m_control;
    Pipe_t m_interrupt;
    int m_bulkIn;
    int m_bulkOut;
    std::vector<std::uint8_t> m_message; // a bulk write being sent, under the write lock
    std::mutex m_controlLock, m_interruptLock, m_readLock, m_writeLock;
};

} // namespace

std::vector<std::string> ListSimulatedUsbReceivers(const std::string& folder)
{
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return paths;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat info{};
        if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            paths.push_back(std::move(path));
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::unique_ptr<UsbDevice_t> OpenSimulatedUsbReceiver(const std::string& path, int& error)
{
    const int control = Connect(path, 'C');
    if (control < 0) {
        error = -control;
        return nullptr;
    }
    char answer = 0;
    if (ReadAll(control, &answer, 1, -1, Deadline_t(kAnswerTime)) != 0 || answer != 'A') {
        ::close(control);
        error = EBUSY;
        return nullptr;
    }
    const int interrupt = Connect(path, 'I');
    if (interrupt < 0) {
        ::close(control);
        error = -interrupt;
        return nullptr;
    }
    const int bulkIn = Connect(path, 'R');
    const int bulkOut = bulkIn < 0 ? -1 : Connect(path, 'W');
    if (bulkIn < 0 || bulkOut < 0) {
        if (bulkIn >= 0)
            ::close(bulkIn);
        ::close(interrupt);
        ::close(control);
        error = bulkIn < 0 ? -bulkIn : -bulkOut;
        return nullptr;
    }
    error = 0;
    return std::make_unique<SimDevice_t>(control, interrupt, bulkIn, bulkOut);
}

bool UsbSimulated()
{
    const char* folder = std::getenv("PICORA_USB_SIM");
    return folder != nullptr && *folder != '\0';
}

std::vector<std::string> ListUsbReceivers(const UsbIds_t& ids)
{
    if (UsbSimulated())
        return ListSimulatedUsbReceivers(std::getenv("PICORA_USB_SIM"));
    return ListLibusbReceivers(ids);
}

std::unique_ptr<UsbDevice_t> OpenUsbReceiver(const std::string& path, int& error)
{
    if (path.rfind("usb:", 0) == 0)
        return OpenLibusbReceiver(path, error);
    if (UsbSimulated())
        return OpenSimulatedUsbReceiver(path, error);
    error = ENODEV;
    return nullptr;
}

} // namespace os
