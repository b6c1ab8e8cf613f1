/*
 * Builds the fitness monitor's plan once and runs the shared monitor loop with it on the monitor
 * thread. The worker passes a heap word holding its progress record's address. ThreadProc takes
 * that word over, frees it, and hands the record, the plan and the dialog's access point to
 * RunMonitor.
 */
#include "gdx/GDX_FitnessProgressThread.h"

#include "glo/GLO_StringResource.h"
#include "win/WIN_Exception.h"

#include <memory>

namespace gdx {

const MonitorPlan_t& FitnessProgressThread_t::Plan()
{
    // A function-local static is built on the first call and kept for the program's life. Its
    // initialisation happens once, even when several threads call Plan at the same time.
    static const MonitorPlan_t plan = [] {
        MonitorPlan_t p;
        p.donePhase = PhaseDone;
        // Holds one text per phase in Phase_t order, PhaseStart through PhaseDone; the fifth
        // entry, for PhaseDone, is NoStatusText.
        p.phaseTexts = {5714, 8420, 8421, 5723, NoStatusText};
        p.unusedPhase = {GLO_UNIT("GDX_FitnessProgressThread", 313)};
        p.terminate = {GLO_UNIT("GDX_FitnessProgressThread", 96)};
        p.waitFailure = {GLO_UNIT("GDX_FitnessProgressThread", 108)};
        p.atStart = [](tui::ProgressDlgIntf_t& dialog) { dialog.SetItemText(tui::ItemDetailText, {}); };
        p.finalTexts = [](tui::ProgressDlgIntf_t& dialog) {
            dialog.SetTitle(glo::StringResource_t(5711, GLO_UNIT("GDX_FitnessProgressThread", 112)));
            dialog.SetItemText(tui::ItemStatusText, {});
            dialog.SetItemText(tui::ItemDetailText,
                               glo::StringResource_t(8422, GLO_UNIT("GDX_FitnessProgressThread", 115)));
            dialog.SetItemText(tui::ItemPercentText, {});
            dialog.SetDone();
            dialog.HideProgress();
            dialog.EnableCancel();
        };
        p.ladder = tui::LadderLines_t(GLO_UNIT("GDX_FitnessProgressThread", 139),
                                      {156, 164, 172, 180, 189, 197, 205, 213, 222, 230, 238, 246, 254, 262, 270}, 278);
        return p;
    }();
    return plan;
}

unsigned FitnessProgressThread_t::ThreadProc(void* startRecord)
{
    win::InstallSeTranslator();
    Progress_t* progress = nullptr;
    {
        // The unique_ptr frees the heap word when the block ends, even if reading it raises; only
        // the record's address is kept.
        const std::unique_ptr<Progress_t*> word(static_cast<Progress_t**>(dio::Thread_t::Parameter(startRecord)));
        progress = *word;
    }
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(startRecord);
    RunMonitor(Plan(), accessPoint, *progress);
    return 0;
}

} // namespace gdx
