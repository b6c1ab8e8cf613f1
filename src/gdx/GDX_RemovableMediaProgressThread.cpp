#include "gdx/GDX_RemovableMediaProgressThread.h"

#include "glo/GLO_StringResource.h"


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
    p.finalTexts = [mode](tui::ProgressDlgIntf_t& dialog) {
        const FinalTexts_t texts = MediaFinalTexts(mode, kUnit, 140);
        dialog.SetItemText(tui::ItemStatusText, {});
        dialog.SetTitle(glo::StringResource_t(texts.title, kUnit, 143));
        dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(texts.text, kUnit, 144));
        dialog.SetItemText(tui::ItemPercentText, {});
        dialog.SetDone();
        dialog.HideProgress();
    };
    p.ladder = tui::LadderLines_t(kUnit, 160, {177, 185, 193, 201, 210, 218, 226, 234, 243, 251, 259, 267, 275, 283, 291},
                                  299);
    return p;
}

unsigned RemovableMediaProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<RemovableMediaProgressThread_t, RemovableMediaProgressParams_t>(startRecord);
}

} // namespace gdx
