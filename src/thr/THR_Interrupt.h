#pragma once
// Ctrl-C as an event: while a guard lives, an interrupt (SIGINT) sets its event instead of
// ending the process, so that a terminal program cancels the way a Cancel button would.

#include "thr/THR_Event.h"

#include <csignal>

namespace thr {

class InterruptGuard_t {
public:
    // The event must outlive the guard. One guard at a time.
    explicit InterruptGuard_t(Event_t& event);
    // The handler that was there before comes back.
    ~InterruptGuard_t();
    InterruptGuard_t(const InterruptGuard_t&) = delete;
    InterruptGuard_t& operator=(const InterruptGuard_t&) = delete;

private:
    struct sigaction m_previous {};
};

} // namespace thr
