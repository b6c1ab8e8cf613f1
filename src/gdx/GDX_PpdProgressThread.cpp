#include "gdx/GDX_PpdProgressThread.h"

namespace gdx {

namespace {
constexpr const char* kUnit = "GDX_PpdProgressThread";
}

MonitorPlan_t PpdProgressThread_t::Plan(std::uint32_t mode)
{
    const bool send = mode == 0;
    MonitorPlan_t p = MediaMonitorPlan(kUnit, mode);
    p.donePhase = DonePhase;
    p.phaseTexts = ReceiverPhaseTexts(send);
    p.statusItem = tui::ItemStatusText;
    p.unusedPhaseLine = 187;
    return p;
}

unsigned PpdProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<PpdProgressThread_t, PpdProgressParams_t>(startRecord);
}

} // namespace gdx
