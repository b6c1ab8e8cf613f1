#include "thr/THR_Interrupt.h"

#include "glo/GLO_Exception.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace thr {

namespace {

constexpr std::array<int, 3> StopRequests = {SIGINT, SIGHUP, SIGTERM};

// The descriptors of the guarded events plus one (0: a free slot), for the handler: setting an
// event is one write to its descriptor, which a handler may do.
std::array<std::atomic<int>, 8> g_guarded{};
// A request came while a guard lived; forgotten with the last guard.
std::atomic<bool> g_requested{false};
// Handlers running now: a guard that goes waits for them, so that none writes to a descriptor
// that was closed and perhaps opened again for something else.
std::atomic<int> g_handling{0};

std::mutex g_guardLock;
unsigned g_guards = 0;
std::array<struct sigaction, StopRequests.size()> g_previousActions{};
// Whether the guards took the request: one the process was started to ignore (nohup, a
// background job of a shell without job control) stays ignored, as the user asked.
std::array<bool, StopRequests.size()> g_taken{};

extern "C" void OnStopRequest(int)
{
    const int saved = errno;
    g_handling.fetch_add(1);
    g_requested.store(true);
    for (const std::atomic<int>& slot : g_guarded) {
        const int descriptor = slot.load() - 1;
        if (descriptor >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
        }
    }
    g_handling.fetch_sub(1);
    errno = saved;
}

} // namespace

InterruptGuard_t::InterruptGuard_t(Event_t& event)
{
    const std::lock_guard<std::mutex> hold(g_guardLock);
    m_slot = 0;
    while (m_slot < g_guarded.size() && g_guarded[m_slot].load() != 0)
        ++m_slot;
    if (m_slot == g_guarded.size())
        throw glo::Assert_t(GLO_HERE); // guards nest a few deep, never this deep
    g_guarded[m_slot].store(event.Descriptor() + 1);
    if (g_guards++ != 0) {
        if (g_requested.load())
            event.Set();
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnStopRequest;
    sigemptyset(&action.sa_mask);
    for (const int request : StopRequests)
        sigaddset(&action.sa_mask, request);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < StopRequests.size(); ++i) {
        ::sigaction(StopRequests[i], nullptr, &g_previousActions[i]);
        g_taken[i] = g_previousActions[i].sa_handler != SIG_IGN;
        if (g_taken[i])
            ::sigaction(StopRequests[i], &action, nullptr);
    }
}

InterruptGuard_t::~InterruptGuard_t()
{
    const std::lock_guard<std::mutex> hold(g_guardLock);
    g_guarded[m_slot].store(0);
    while (g_handling.load() != 0)
        std::this_thread::yield();
    if (--g_guards != 0)
        return;
    for (std::size_t i = 0; i < StopRequests.size(); ++i)
        if (g_taken[i])
            ::sigaction(StopRequests[i], &g_previousActions[i], nullptr);
    g_requested.store(false);
}

void IgnoreStopRequests()
{
    const std::lock_guard<std::mutex> hold(g_guardLock);
    for (std::size_t i = 0; i < StopRequests.size(); ++i) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(StopRequests[i], &ignore, nullptr);
        // What the last guard gives back.
        if (g_guards != 0 && g_taken[i])
            g_previousActions[i] = ignore;
    }
}

} // namespace thr
