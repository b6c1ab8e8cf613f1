/*
 * Builds the receiver monitor plan for a transfer's direction and turn-off choice, and runs the
 * shared monitor thread with it. ThreadProc lets RunMonitorThread unpack the worker's
 * GpsProgressParams_t, then asks Plan for the plan matching those values.
 */
#include "gdx/GDX_GpsProgressThread.h"

#include "glo/GLO_StringResource.h"

namespace gdx {

MonitorPlan_t GpsProgressThread_t::Plan(int direction, bool turnOff)
{
    // Only direction 0 uses the send texts; 1, 2 and any other value use the others.
    const bool send = direction == 0;
    MonitorPlan_t p;
    p.donePhase = ioa::PhaseDone;
    p.phaseTexts = ReceiverPhaseTexts(send);
    p.statusItem = tui::ItemStatusText;
    // During PhaseRegionStatus, the percent item shows this fixed text instead of a percentage.
    p.fixedPercentTexts = {{ioa::PhaseRegionStatus, 5730}};
    p.unusedPhase = {GLO_UNIT("GDX_GpsProgressThread", 377)};
    p.terminate = {GLO_UNIT("GDX_GpsProgressThread", 95)};
    p.waitFailure = {GLO_UNIT("GDX_GpsProgressThread", 107)};
    // Captures direction and turnOff by value, so the texts still work after Plan has returned.
    p.finalTexts = [direction, turnOff](tui::ProgressDlgIntf_t& dialog) {
        // A negative direction becomes 3; directions 0, 1 and 2 pass unchanged.
        const FinalTexts_t texts = MediaFinalTexts(direction < 0 ? 3u : static_cast<std::uint32_t>(direction),
                                                   GLO_UNIT("GDX_GpsProgressThread", 131));
        dialog.SetItemText(tui::ItemStatusText, {});
        dialog.SetTitle(glo::StringResource_t(texts.title, GLO_HERE));
        dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(texts.text, GLO_HERE));
        // The percent item carries the turn-off notice only when turnOff is set, and is blank
        // otherwise.
        dialog.SetItemText(tui::ItemPercentText,
                           turnOff ? glo::StringResource_t(5796, GLO_HERE).GetText() : std::string());
        dialog.SetDone();
        dialog.HideProgress();
    };
    p.ladder = tui::LadderLines_t(GLO_UNIT("GDX_GpsProgressThread", 167),
                                  {184, 192, 200, 208, 217, 225, 233, 241, 250, 258, 266, 274, 282, 290, 298}, 306);
    return p;
}

unsigned GpsProgressThread_t::ThreadProc(void* startRecord)
{
    return RunMonitorThread<GpsProgressParams_t>(
        startRecord, [](const GpsProgressParams_t& params) { return Plan(params.direction, params.turnOff); });
}

} // namespace gdx
