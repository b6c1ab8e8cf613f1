#include "gdx/GDX_PpdProgressThread.h"


namespace gdx {

namespace {
constexpr const char* kUnit = "GDX_PpdProgressThread";
}

MonitorPlan_t PpdProgressThread_t::Plan(std::uint32_t mode)
{
    const bool send = mode == 0;
    MonitorPlan_t p;
    p.unit = kUnit;
    p.donePhase = DonePhase;
    p.phaseTexts = ReceiverPhaseTexts(send);
    p.statusItem = tui::ItemStatusText;
    p.unusedPhaseLine = 187;
    p.terminateLine = 96;
    p.waitFailureLine = 108;
    p.finalTexts = MediaFinalTextsShown(mode, kUnit, 140);
    p.ladder = tui::LadderLines_t(kUnit, 160, {177, 185, 193, 201, 210, 218, 226, 234, 243, 251, 259, 267, 275, 283, 291},
                                  299);
    return p;
}

unsigned PpdProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<PpdProgressThread_t, PpdProgressParams_t>(startRecord);
}

} // namespace gdx
