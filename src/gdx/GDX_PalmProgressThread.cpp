/*
 * Builds the monitor plan for the Palm send. It starts from the shared media plan and adds the
 * Palm phase texts, which are looked up by phase number. At the hand-over the bar and Cancel are
 * taken away. The closing texts depend on the mode.
 */
#include "gdx/GDX_PalmProgressThread.h"

#include "glo/GLO_StringResource.h"

namespace gdx {

MonitorPlan_t PalmProgressThread_t::Plan(std::uint32_t mode)
{
    MonitorPlan_t p = MediaMonitorPlan(GLO_HERE, mode);
    p.donePhase = PhaseDone;
    // There is one text per phase, in the order 0 to 4, so phase 4 shows no status text of its
    // own.
    p.phaseTexts = {5714, 5716, 5717, 5718, NoStatusText};
    p.statusItem = tui::ItemStatusText;
    // Runs after each phase text is set. Only phases 1 to 3 clear the detail line; the first and
    // last phases keep it.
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
    // Mode 0, the send, gets title 5775 and text 5774 in the percent item. Any other mode keeps
    // the media title and empties that item.
    p.finalTexts = [mode](tui::ProgressDlgIntf_t& dialog) {
        FinalTexts_t texts = MediaFinalTexts(mode, GLO_HERE);
        if (mode == 0)
            texts.title = 5775;
        dialog.SetItemText(tui::ItemStatusText, {});
        dialog.SetTitle(glo::StringResource_t(texts.title, GLO_HERE));
        dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(texts.text, GLO_HERE));
        dialog.SetItemText(tui::ItemPercentText,
                           mode == 0 ? glo::StringResource_t(5774, GLO_HERE).GetText() : std::string());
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
