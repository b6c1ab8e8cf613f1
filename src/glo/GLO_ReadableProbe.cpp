#include "glo/GLO_ReadableProbe.h"

#include <atomic>

namespace glo {

namespace {

// Read inside the fault handler: a lock-free pointer, no lazy initialisation.
std::atomic<ReadableProbe_t> g_probe{nullptr};
static_assert(std::atomic<ReadableProbe_t>::is_always_lock_free);

} // namespace

void SetReadableProbe(ReadableProbe_t probe)
{
    g_probe.store(probe, std::memory_order_release);
}

bool IsReadable(const void* address, std::size_t size)
{
    const ReadableProbe_t probe = g_probe.load(std::memory_order_acquire);
    return probe != nullptr && probe(address, size);
}

} // namespace glo
