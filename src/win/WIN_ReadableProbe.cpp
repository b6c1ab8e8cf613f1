#include "win/WIN_ReadableProbe.h"

#include "glo/GLO_ReadableProbe.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace win {

namespace {

// One pipe for the whole process, created on first use without locks (the walk also runs
// inside the fault handler).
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

} // namespace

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

void InstallReadableProbe()
{
    glo::SetReadableProbe(&IsReadable);
}

} // namespace win
