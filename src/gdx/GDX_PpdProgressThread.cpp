/*
 * Fills the shared monitor plan for Pocket PC transfers: the media defaults for the mode, phase 12
 * as done, and the status in the status item.
 */
#include "gdx/GDX_PpdProgressThread.h"

namespace gdx {

MonitorPlan_t PpdProgressThread_t::Plan(std::uint32_t mode)
{
    const bool send = mode == 0;
    MonitorPlan_t p = MediaMonitorPlan(GLO_HERE, mode);
    p.donePhase = DonePhase;
    p.phaseTexts = ReceiverPhaseTexts(send);
    p.statusItem = tui::ItemStatusText;
    return p;
}

unsigned PpdProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<PpdProgressThread_t, PpdProgressParams_t>(startRecord);
}

} // namespace gdx
