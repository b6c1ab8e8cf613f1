#include "thr/THR_Interrupt.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace thr {

namespace {

// The guarded event's descriptor, for the handler: setting an event is one write to it.
std::atomic<int> g_interruptDescriptor{-1};

extern "C" void OnInterrupt(int)
{
    const int saved = errno;
    const int descriptor = g_interruptDescriptor.load();
    if (descriptor >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
    }
    errno = saved;
}

} // namespace

InterruptGuard_t::InterruptGuard_t(Event_t& event)
{
    g_interruptDescriptor.store(event.Descriptor());
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_previous);
}

InterruptGuard_t::~InterruptGuard_t()
{
    ::sigaction(SIGINT, &m_previous, nullptr);
    g_interruptDescriptor.store(-1);
}

} // namespace thr
