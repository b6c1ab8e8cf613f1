/*
 * Pauses on an abort event and raises glo::Terminate_t once that event is set.
 */
#include "thr/THR_Delay.h"

#include "glo/GLO_Exception.h"

namespace thr {

void Delay(int milliseconds, Event_t& abortEvent)
{
    if (abortEvent.Wait(milliseconds))
        throw glo::Terminate_t(GLO_UNIT("THR_Delay", 40));
}

} // namespace thr
