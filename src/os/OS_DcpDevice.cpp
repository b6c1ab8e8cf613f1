/*
 * Shares one back-end among all of a process's opens of the same programmer, and runs each pipe's
 * transfers one at a time so that an abort can cancel them. A bulk request builds a Turn_t on its
 * pipe, which registers under the pipe's lock and takes a descriptor; Acquire then waits for the
 * pipe to be free. Abort marks every registered turn cancelled and signals its descriptor, which
 * the back-end polls beside its own. The turn's destructor unregisters it, frees the pipe if it
 * held it, and keeps an unsignalled descriptor for the next turn. OpenDcpDevice keys back-ends by
 * back-end kind and name and holds them weakly, so the last handle's release closes one.
 */
#include "os/OS_DcpDevice.h"

#include "os/OS_DcpBackend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os {

namespace dcp {

Pipe_t::Turn_t::Turn_t(Pipe_t& pipe) : m_pipe(pipe)
{
    // Made under the lock: an abort reads the descriptor of every turn on the list.
    std::lock_guard<std::mutex> guard(m_pipe.m_lock);
    if (!m_pipe.m_spare.empty()) {
        m_event = std::move(m_pipe.m_spare.back());
        m_pipe.m_spare.pop_back();
    } else {
        // A failed eventfd leaves the descriptor invalid; Acquire then fails before any wait.
        m_event.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    }
    m_pipe.m_turns.push_back(this);
}

Pipe_t::Turn_t::~Turn_t()
{
    {
        std::lock_guard<std::mutex> guard(m_pipe.m_lock);
        // The constructor pushed this turn, so the find cannot come back empty.
        m_pipe.m_turns.erase(std::find(m_pipe.m_turns.begin(), m_pipe.m_turns.end(), this));
        // Only a turn that acquired clears busy: a waiter that was cancelled never set it.
        if (m_holding)
            m_pipe.m_busy = false;
        // Only an abort signals a turn's descriptor, and none reaches it once it is off the
        // list: one that was not cancelled is still clear. A cancelled one is closed with the turn.
        if (m_event.IsValid() && !m_cancelled)
            m_pipe.m_spare.push_back(std::move(m_event));
    }
    // Notified after the lock is released, so a woken waiter can take the freed pipe at once.
    m_pipe.m_free.notify_all();
}

int Pipe_t::Turn_t::Acquire()
{
    if (!m_event.IsValid())
        return errno != 0 ? errno : EIO;
    std::unique_lock<std::mutex> lock(m_pipe.m_lock);
    // When the pipe is free and the turn is also cancelled, the check below makes cancellation
    // win.
    m_pipe.m_free.wait(lock, [this] { return !m_pipe.m_busy || m_cancelled; });
    if (m_cancelled)
        return ECANCELED;
    m_pipe.m_busy = true;
    m_holding = true;
    return 0;
}

void Pipe_t::Abort()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::uint64_t one = 1;
        for (Turn_t* turn : m_turns) {
            turn->m_cancelled = true;
            // Adds 1 to the eventfd counter, making it readable for any poll on it; the result is
            // ignored.
            [[maybe_unused]] const auto n = ::write(turn->m_event.Get(), &one, sizeof one);
        }
    }
    m_free.notify_all();
}

} // namespace dcp

namespace {

// A handle on a shared programmer.
class Handle_t : public DcpDevice_t {
public:
    explicit Handle_t(std::shared_ptr<dcp::Backend_t> backend) : m_backend(std::move(backend)) {}

    int IoControl(std::uint32_t code, const void* in, std::size_t inSize, void* buffer, std::size_t size,
                  std::size_t& returned, DcpWatch_t* watch) override
    {
        // Cleared before any check, so a rejected request reports no bytes moved and no look made.
        returned = 0;
        if (watch != nullptr)
            watch->seen = DcpWatch_t::Seen_t::Unknown;
        switch (code) {
        case DcpBulkRead:
        case DcpBulkWrite: {
            std::uint32_t pipe = 0;
            if (in == nullptr || inSize != sizeof pipe || (buffer == nullptr && size > 0))
                return EINVAL;
            std::memcpy(&pipe, in, sizeof pipe);
            // Pipe 0 is the only way in, pipe 1 the only way out.
            if (pipe != (code == DcpBulkRead ? 0u : 1u))
                return EINVAL;
            // The turn is on the pipe's list before Acquire waits, so an abort during the wait
            // cancels it.
            dcp::Pipe_t::Turn_t turn(m_backend->pipes[pipe]);
            if (const int rc = turn.Acquire(); rc != 0)
                return rc;
            return m_backend->Bulk(pipe, buffer, size, returned, turn, watch);
        }
        case DcpVendorRequest: {
            // The size must fit libusb's 16-bit data-stage length.
            if (in == nullptr || inSize != DcpControlBlockSize || (buffer == nullptr && size > 0) || size > 0xffff)
                return EINVAL;
            std::uint8_t block[DcpControlBlockSize];
            std::memcpy(block, in, sizeof block);
            return m_backend->Vendor(block, buffer, size, returned, watch);
        }
        case DcpAbortPipe: {
            std::uint32_t pipe = 0;
            if (in == nullptr || inSize != sizeof pipe)
                return EINVAL;
            std::memcpy(&pipe, in, sizeof pipe);
            if (pipe >= DcpPipeCount)
                return EINVAL;
            m_backend->pipes[pipe].Abort();
            return 0;
        }
        case DcpResetDevice:
            return m_backend->Reset();
        default:
            return EINVAL;
        }
    }

private:
    std::shared_ptr<dcp::Backend_t> m_backend;
};

// A programmer's name: letters and digits, then '-' and its number. Nothing else can name a
// socket of the simulated folder.
bool ParseName(const std::string& name, std::uint32_t& index)
{
    const std::size_t dash = name.rfind('-');
    // For "krvl1200-3" the dash is at 8 and size minus dash is 2; the limit of 6 allows at most
    // five digits, so the index never exceeds 99999. "-3", "krvl1200-" and "a-123456" are
    // rejected.
    if (dash == std::string::npos || dash == 0 || dash + 1 == name.size() || name.size() - dash > 6)
        return false;
    for (std::size_t i = 0; i < dash; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    index = 0;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
        index = index * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    return true;
}

std::mutex g_openLock;
std::map<std::string, std::weak_ptr<dcp::Backend_t>>& OpenProgrammers()
{
    // Built on first use; callers touch it only under g_openLock.
    static std::map<std::string, std::weak_ptr<dcp::Backend_t>> open;
    return open;
}

} // namespace

namespace {

// Atomic, so one thread can change the time-out while requests on others read it.
std::atomic<int> g_requestTimeout{5000};

} // namespace

int DcpRequestTimeout() noexcept
{
    return g_requestTimeout;
}

void SetDcpRequestTimeout(int milliseconds) noexcept
{
    g_requestTimeout = milliseconds;
}

bool DcpSimulated()
{
    const char* folder = std::getenv("PICORA_DCP_SIM");
    return folder != nullptr && *folder != '\0';
}

std::unique_ptr<DcpDevice_t> OpenDcpDevice(const std::string& name, const UsbIds_t& ids, int& error)
{
    std::uint32_t index = 0;
    if (!ParseName(name, index)) {
        error = ENOENT;
        return nullptr;
    }
    const bool simulated = DcpSimulated();
    // The same name in the other back-end is another programmer.
    const std::string key = (simulated ? "sim:" : "usb:") + name;
    std::lock_guard<std::mutex> guard(g_openLock);
    auto& open = OpenProgrammers();
    std::shared_ptr<dcp::Backend_t> backend;
    if (auto it = open.find(key); it != open.end())
        backend = it->second.lock();
    // A back-end whose programmer is gone is not shared: a new one is opened in its place.
    if (backend != nullptr && !backend->Alive())
        backend.reset(); // plugged in again, perhaps: its old handles stay dead
    if (backend == nullptr) {
        // DcpSimulated has just checked that the variable is set and non-empty.
        backend = simulated ? dcp::OpenSimulated(std::filesystem::path(std::getenv("PICORA_DCP_SIM")) / name, error)
                            : dcp::OpenLibusb(index, ids, error);
        if (backend == nullptr)
            return nullptr;
        // Expired entries are pruned only here, when a new back-end is stored, so the map holds at
        // most one entry per name opened.
        std::erase_if(open, [](const auto& entry) { return entry.second.expired(); });
        open[key] = backend;
    }
    error = 0;
    return std::make_unique<Handle_t>(std::move(backend));
}

} // namespace os
