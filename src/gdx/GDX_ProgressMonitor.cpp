/*
 * Runs the monitor thread's view of a transfer. RunMonitor builds a proxy to the progress dialog
 * and runs Loop inside the catch ladder. Loop waits on the abort event, the optional extra event
 * and the progress change event, with a one-second time-out. It refreshes the status text on a
 * change and the bar and percent line on every pass, until the done phase brings the final texts.
 * PercentText and TimeLeftText turn a snapshot into the bar position and its text, and
 * WaitForMonitor lets the worker wait for the monitor without outliving its own abort.
 */
#include "gdx/GDX_ProgressMonitor.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "tui/TUI_Proxy.h"
#include "win/WIN_Exception.h"

#include <cstdio>
#include <limits>

namespace gdx {

namespace {

// The wait time-out: with no change, the bar and the time-left line still refresh about once a
// second.
constexpr int kWaitMs = 1000;

// Loaded once for the process.
const glo::StringResource_t& ZeroPercentText()
{
    static const glo::StringResource_t text(5887, GLO_HERE);
    return text;
}

const glo::StringResource_t& PercentLeftText()
{
    static const glo::StringResource_t text(5888, GLO_HERE);
    return text;
}

// The percent rounded half away from zero, as lround does; the fraction of a double is exact.
// (<cmath> stays out: its jnl() and the journal's namespace jnl cannot meet in one batch.)
long RoundedPercent(double percent)
{
    // The cast truncates toward zero, so the fraction keeps the sign of the percent: 42.5 gives
    // whole 42, fraction 0.5, result 43, and -2.5 gives -3.
    const auto whole = static_cast<long>(percent);
    const double fraction = percent - static_cast<double>(whole);
    if (fraction >= 0.5)
        return whole + 1;
    if (fraction <= -0.5)
        return whole - 1;
    return whole;
}

void PhaseText(const MonitorPlan_t& plan, tui::ProgressDlgIntf_t& dialog, std::uint32_t phase)
{
    // A phase past the end of the table counts as UnusedPhase, so Verify fails at the plan's
    // unusedPhase site.
    const std::uint32_t id = phase < plan.phaseTexts.size() ? plan.phaseTexts[phase] : UnusedPhase;
    glo::Verify(id != UnusedPhase, plan.unusedPhase.file, plan.unusedPhase.line);
    // NoStatusText leaves the previous status text in place, but afterPhaseText still runs.
    if (id != NoStatusText)
        dialog.SetItemText(plan.statusItem, glo::StringResource_t(id, GLO_HERE));
    if (plan.afterPhaseText)
        plan.afterPhaseText(dialog, phase);
}

void ShowPercent(const MonitorPlan_t& plan, tui::ProgressDlgIntf_t& dialog, const ProgressSnapshot_t& now)
{
    PercentLine_t line = PercentText(now.percent, now.elapsedMs);
    dialog.SetPos(line.position);
    // A phase listed in fixedPercentTexts keeps the computed bar position but replaces only the
    // percent text.
    if (const auto fixed = plan.fixedPercentTexts.find(now.phase); fixed != plan.fixedPercentTexts.end())
        line.text = glo::StringResource_t(fixed->second, GLO_HERE).GetText();
    dialog.SetItemText(tui::ItemPercentText, line.text);
}

void Loop(const MonitorPlan_t& plan, dio::UIAccessPoint_t& accessPoint, MonitoredProgress_t& progress,
          tui::ProgressDlgIntf_t& dialog, const MonitorExtraWait_t* extra)
{
    if (plan.atStart)
        plan.atStart(dialog);
    for (;;) {
        // The lock is released before any call to the dialog: the worker needs it meanwhile.
        if (progress.Read().phase == plan.donePhase)
            break;
        std::size_t which = 0;
        if (extra != nullptr) {
            // The indices here are 0 abort, 1 extra, 2 change; mapping 2 to 1 lets the code below
            // treat 0 as abort and 1 as change in both waits.
            which = thr::WaitForAny({accessPoint.AbortEvent(), *extra->event, progress.ChangeEvent()}, kWaitMs);
            if (which == 1) {
                // onSet ends the monitor, so returning here skips the final texts.
                extra->onSet();
                return;
            }
            // The change event is index 1 of the wait without the extra event.
            if (which == 2)
                which = 1;
        } else {
            which = thr::WaitForAny({accessPoint.AbortEvent(), progress.ChangeEvent()}, kWaitMs);
        }
        if (which == 0)
            throw glo::Terminate_t(plan.terminate.file, plan.terminate.line);
        // A change refreshes the status text from a fresh read; any result other than change or
        // time-out is a failed wait.
        if (which == 1)
            PhaseText(plan, dialog, progress.Read().phase);
        else if (which != thr::WaitTimeout)
            throw win::Error_t(plan.waitFailure.file, plan.waitFailure.line, 0);
        // Read again so that the percent line belongs to the phase just shown.
        ShowPercent(plan, dialog, progress.Read());
    }
    if (plan.finalTexts)
        plan.finalTexts(dialog);
}

} // namespace

FinalTexts_t MediaFinalTexts(std::uint32_t mode, const char* unit, int line)
{
    switch (mode) {
    // Modes 0 and 1 share the title and differ only in the text.
    case 0: return {5711, 5712};
    case 1: return {5711, 5713};
    case 2: return {5758, 5759};
    default: throw glo::Assert_t(unit, line);
    }
}

// Thirteen entries by phase number: four fixed texts, six chosen by direction, two phases never
// set, and a last phase with no status text.
std::vector<std::uint32_t> ReceiverPhaseTexts(bool send)
{
    return {5714,
            5717,
            5716,
            5715,
            send ? 5778u : 5779u,
            send ? 5726u : 5727u,
            send ? 5724u : 5725u,
            send ? 5720u : 5721u,
            send ? 5722u : 5723u,
            send ? 5718u : 5719u,
            UnusedPhase,
            UnusedPhase,
            NoStatusText};
}

std::function<void(tui::ProgressDlgIntf_t&)> MediaFinalTextsShown(std::uint32_t mode, const char* unit, int line)
{
    return [mode, unit, line](tui::ProgressDlgIntf_t& dialog) {
        const FinalTexts_t texts = MediaFinalTexts(mode, unit, line);
        dialog.SetItemText(tui::ItemStatusText, {});
        dialog.SetTitle(glo::StringResource_t(texts.title, unit, line));
        dialog.SetItemText(tui::ItemDetailText, glo::StringResource_t(texts.text, unit, line));
        dialog.SetItemText(tui::ItemPercentText, {});
        dialog.SetDone();
        dialog.HideProgress();
    };
}

MonitorPlan_t MediaMonitorPlan(const char* file, int line, std::uint32_t mode)
{
    MonitorPlan_t p;
    // All three failure sites and the ladder lines point at the caller's single line; donePhase
    // and phaseTexts are left for the monitor to set.
    p.unusedPhase = {file, line};
    p.terminate = {file, line};
    p.waitFailure = {file, line};
    p.finalTexts = MediaFinalTextsShown(mode, file, line);
    p.ladder = tui::LadderLines_t(file, line, line, line);
    return p;
}

std::string TimeLeftText(double percent, std::uint32_t elapsedMs)
{
    const double elapsed = elapsedMs;
    // Linear extrapolation: 25 percent after 30000 ms gives 30000 / 0.25 - 30000 = 90000 ms, shown
    // as "1:30".
    const double left = elapsed / (percent * 0.01) - elapsed;
    constexpr double most = std::numeric_limits<std::uint32_t>::max();
    // A NaN (0 ms at 0 percent) or a non-positive result gives 0; infinity or anything past 32
    // bits saturates.
    const std::uint32_t remaining = !(left > 0.0) ? 0 : left >= most ? UINT32_MAX : static_cast<std::uint32_t>(left);
    const std::uint32_t hours = remaining / 3600000;
    // Seconds within the hour: 3725000 ms gives 1 hour and s = 125, shown as "1:02:05".
    const std::uint32_t s = (remaining / 1000) % 3600;
    char text[32];
    if (hours != 0)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
    return text;
}

PercentLine_t PercentText(double percent, std::uint32_t elapsedMs)
{
    const long rounded = RoundedPercent(percent);
    PercentLine_t line;
    // A negative percent clamps the bar to 0 but still prints its rounded value in the zero text.
    line.position = rounded <= 0 ? 0 : static_cast<std::uint32_t>(rounded);
    if (rounded <= 0)
        line.text = ZeroPercentText().Format(std::to_string(rounded), GLO_HERE);
    else
        line.text = PercentLeftText().Format({std::to_string(rounded), TimeLeftText(percent, elapsedMs)}, GLO_HERE);
    return line;
}

void RunMonitor(const MonitorPlan_t& plan, dio::UIAccessPoint_t& accessPoint, MonitoredProgress_t& progress,
                const MonitorExtraWait_t* extra)
{
    // The proxy uses the extra wait's access point when one is given, so its dialog calls end when
    // that event is set.
    dio::RemoteReference_t progressRef({dio::KindProgressDlg, 1},
                                       extra != nullptr && extra->dialogAccess != nullptr ? *extra->dialogAccess
                                                                                           : accessPoint);
    tui::ProxyProgressDlg_t dialog(progressRef);
    tui::RunMonitorLadder(plan.ladder, accessPoint, [&] {
        try {
            Loop(plan, accessPoint, progress, dialog, extra);
        } catch (const glo::Terminate_t&) {
            // A Terminate_t raised while the extra event is set is taken as that event's quiet
            // end; otherwise it goes to the ladder.
            if (extra == nullptr || !extra->event->IsSet())
                throw;
            extra->onSet();
        }
    });
}

void WaitForMonitor(dio::Thread_t& monitor, thr::Event_t& abort)
{
    // Index 0 is the monitor's end; the abort event or a failed wait both throw.
    if (thr::WaitForAny({monitor.EndedEvent(), abort}, thr::Infinite) != 0)
        throw glo::Terminate_t(GLO_HERE);
}

} // namespace gdx
