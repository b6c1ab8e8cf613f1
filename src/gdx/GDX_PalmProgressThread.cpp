#include "gdx/GDX_PalmProgressThread.h"

#include "glo/GLO_StringResource.h"

namespace gdx {

namespace {
constexpr const char* kUnit = "GDX_PalmProgressThread";
}

MonitorPlan_t PalmProgressThread_t::Plan(std::uint32_t mode)
{
    MonitorPlan_t p = MediaMonitorPlan(kUnit, mode);
    p.donePhase = PhaseDone;
    p.phaseTexts = {5714, 5716, 5717, 5718, NoStatusText};
    p.statusItem = tui::ItemStatusText;
    p.afterPhaseText = [](tui::ProgressDlgIntf_t& dialog, std::uint32_t phase) {
        if (phase == PhaseStart || phase == PhaseDone)
            return;
        dialog.SetItemText(tui::ItemDetailText, {});
        // The synchronisation software takes over: nothing left to measure or to cancel.
        if (phase == PhaseHandOver) {
            dialog.HideProgress();
            dialog.DisableCancel();
        }
    };
    p.fixedPercentTexts = {{PhaseHandOver, 5730}};
    p.unusedPhaseLine = 187;
    p.finalTexts = [mode](tui::ProgressDlgIntf_t& dialog) {
        FinalTexts_t texts = MediaFinalTexts(mode, kUnit, 140);
        if (mode == 0)
            texts.title = 5775;
        dialog.SetItemText(tui::ItemStatusText, {});
        dialog.SetTitle(glo::StringResource_t(texts.title, kUnit, 145));
        dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(texts.text, kUnit, 146));
        dialog.SetItemText(tui::ItemPercentText,
                           mode == 0 ? glo::StringResource_t(5774, kUnit, 148).GetText() : std::string());
        dialog.SetDone();
        dialog.HideProgress();
        dialog.EnableCancel();
    };
    return p;
}

unsigned PalmProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<PalmProgressThread_t, PalmProgressParams_t>(startRecord);
}

} // namespace gdx
