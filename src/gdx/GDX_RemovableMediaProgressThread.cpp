/*
 * Sets up the removable-drive monitor: the shared media plan with its own done phase and phase
 * texts, and the plan is run on the monitor thread.
 */
#include "gdx/GDX_RemovableMediaProgressThread.h"

namespace gdx {

MonitorPlan_t RemovableMediaProgressThread_t::Plan(std::uint32_t mode)
{
    MonitorPlan_t p = MediaMonitorPlan(GLO_HERE, mode);
    p.donePhase = PhaseDone;
    // One text per phase, from PhaseStart (0) to PhaseDone (7); the done phase shows no status.
    p.phaseTexts = {5714, 5717, 5716, 5748, 5715, 5750, 8424, NoStatusText};
    p.statusItem = tui::ItemDetailText;
    p.fixedPercentTexts = {{PhaseSecure, 5730}};
    return p;
}

unsigned RemovableMediaProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<RemovableMediaProgressThread_t, RemovableMediaProgressParams_t>(startRecord);
}

} // namespace gdx
