#pragma once
// A pause that a cancel cuts short.

#include "thr/THR_Event.h"

namespace thr {

// Waits `milliseconds` on the abort event: returns when the time has passed and raises
// glo::Terminate_t as soon as the event is set (at once when it is already set).
void Delay(int milliseconds, Event_t& abortEvent);

class Delay_t {
public:
    Delay_t(int milliseconds, Event_t& abortEvent) { Delay(milliseconds, abortEvent); }
};

} // namespace thr
