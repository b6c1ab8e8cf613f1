#include "gdx/GDX_RemovableMediaProgressThread.h"



namespace gdx {

namespace {
constexpr const char* kUnit = "GDX_RemovableMediaProgressThread";
}

MonitorPlan_t RemovableMediaProgressThread_t::Plan(std::uint32_t mode)
{
    MonitorPlan_t p;
    p.unit = kUnit;
    p.donePhase = PhaseDone;
    p.phaseTexts = {5714, 5717, 5716, 5748, 5715, 5750, 8424, NoStatusText};
    p.statusItem = tui::ItemDetailText;
    p.fixedPercentTexts = {{PhaseSecure, 5730}};
    p.unusedPhaseLine = 211;
    p.terminateLine = 96;
    p.waitFailureLine = 108;
    p.finalTexts = MediaFinalTextsShown(mode, kUnit, 140);
    p.ladder = tui::LadderLines_t(kUnit, 160, {177, 185, 193, 201, 210, 218, 226, 234, 243, 251, 259, 267, 275, 283, 291},
                                  299);
    return p;
}

unsigned RemovableMediaProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<RemovableMediaProgressThread_t, RemovableMediaProgressParams_t>(startRecord);
}

} // namespace gdx
