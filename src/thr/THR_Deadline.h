#pragma once
// The time left until a wait must end (see OS_Deadline.h): a time-out in milliseconds, -1
// without limit, turned into what each step of a longer wait may still take.
//
//   const thr::Deadline_t deadline(timeout);
//   while (...) { if (deadline.Expired()) throw glo::Timeout_t(...); Wait(deadline.Remaining()); }

#include "os/OS_Deadline.h"

namespace thr {

using Deadline_t = os::Deadline_t;

} // namespace thr
