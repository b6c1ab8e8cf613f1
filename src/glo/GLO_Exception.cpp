#include "glo/GLO_Exception.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace glo {

Exception_t::Exception_t(const char* sourceFile, int line, std::string message, std::string subId)
    : m_sourceFile(sourceFile), m_line(line), m_message(std::move(message)), m_subId(std::move(subId))
{
}

Exception_t::~Exception_t() = default;

namespace {

constexpr int maxFrames = 50;

// One pipe for the whole process, created on first use without locks (the walk also runs
// inside the fault handler). write() from an unmapped source reports EFAULT instead of
// raising a signal.
std::atomic<int> g_probeRead{-1};
std::atomic<int> g_probeWrite{-1};

bool OpenProbe()
{
    if (g_probeWrite.load(std::memory_order_acquire) >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    int expected = -1;
    if (!g_probeRead.compare_exchange_strong(expected, ends[0])) {
        ::close(ends[0]);
        ::close(ends[1]);
        // Another thread won; until it publishes its write end nothing counts as readable.
        return g_probeWrite.load(std::memory_order_acquire) >= 0;
    }
    g_probeWrite.store(ends[1], std::memory_order_release);
    return true;
}

void DrainProbe()
{
    char sink[64];
    while (::read(g_probeRead.load(std::memory_order_acquire), sink, sizeof sink) > 0) {
    }
}

// Whether `size` bytes at `address` can be read without faulting.
bool IsReadable(const void* address, std::size_t size)
{
    if (!OpenProbe())
        return false;
    const int savedErrno = errno;
    bool readable = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ssize_t written = ::write(g_probeWrite.load(std::memory_order_acquire), address, size);
        if (written >= 0) {
            readable = static_cast<std::size_t>(written) == size;
            break;
        }
        if (errno != EAGAIN)
            break;
        DrainProbe(); // full after other threads' probes: empty it and try once more
    }
    DrainProbe();
    errno = savedErrno;
    return readable;
}

} // namespace

[[gnu::noinline]] void Exception_t::CaptureStack()
{
    m_returnAddresses.clear();
    CaptureStackFrom(__builtin_frame_address(0));
    // The first frame examined is this function's own: its return address is not recorded.
    if (!m_returnAddresses.empty())
        m_returnAddresses.erase(m_returnAddresses.begin());
}

void Exception_t::CaptureStackFrom(const void* framePointer)
{
    m_returnAddresses.clear();
    m_returnAddresses.reserve(maxFrames);
    auto* frame = static_cast<const std::uintptr_t*>(framePointer);
    for (int count = maxFrames; count > 0; --count) {
        const auto address = reinterpret_cast<std::uintptr_t>(frame);
        if (address == 0 || address % sizeof(void*) != 0 || !IsReadable(frame, 2 * sizeof(void*)))
            break;
        const auto* next = reinterpret_cast<const std::uintptr_t*>(frame[0]);
        const std::uintptr_t returnAddress = frame[1];
        // A return address outside mapped memory ends the chain without being recorded.
        if (returnAddress == 0 || !IsReadable(reinterpret_cast<const void*>(returnAddress), 1))
            break;
        m_returnAddresses.push_back(returnAddress);
        // The chain runs towards older frames; anything else is not a frame chain.
        if (reinterpret_cast<std::uintptr_t>(next) <= address)
            break;
        frame = next;
    }
}

Assert_t::Assert_t(const char* sourceFile, int line) : Exception_t(sourceFile, line)
{
    CaptureStack();
}

} // namespace glo
