#pragma once
// The requests to stop that reach a terminal program, as events: while a guard lives, Ctrl-C
// (SIGINT), the terminal closing (SIGHUP) and a plain kill (SIGTERM) set its event instead of
// ending the process, so that the program cancels the way a Cancel button would and gives back
// what it holds (a serial port's exclusivity outlives a process that a signal ends). A request
// the process was started to ignore (under nohup, say) stays ignored.

#include "thr/THR_Event.h"

namespace thr {

class InterruptGuard_t {
public:
    // The event must outlive the guard. Guards nest: a request sets the event of every guard
    // that lives, and a guard made after a request that an outer guard took starts with its
    // event set, so that a step begun after Ctrl-C is cancelled too.
    explicit InterruptGuard_t(Event_t& event);
    // With the last guard the handlers that were there before the first come back.
    ~InterruptGuard_t();
    InterruptGuard_t(const InterruptGuard_t&) = delete;
    InterruptGuard_t& operator=(const InterruptGuard_t&) = delete;

private:
    unsigned m_slot;
};

// From now until the process ends, Ctrl-C, the terminal closing and a plain kill are ignored,
// as by a process started to ignore them: a run whose result is settled only ends, whatever
// comes. The guards that live set no event any more, and the last one leaves the requests
// ignored rather than giving back the handlers that were there before it.
void IgnoreStopRequests();

} // namespace thr
