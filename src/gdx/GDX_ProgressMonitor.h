#pragma once
// The progress monitor loop that every transfer worker's monitor thread runs: it turns the
// worker's phased progress record into the dialog's status line (one text per phase), the bar
// with its percent and time-left line, and the final texts once the done phase is reached. A
// monitor states only its plan: its phase table, its final texts and its source lines.

#include "dio/DIO_AccessPoint.h"
#include "dio/DIO_Thread.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_WorkerLadder.h"
#include "win/WIN_Exception.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gdx {

// A phase with no status text of its own.
inline constexpr std::uint32_t NoStatusText = 0;
// A phase the worker never sets: seeing it is a program fault.
inline constexpr std::uint32_t UnusedPhase = 0xFFFFFFFF;

// Where a monitor raises a failure: GLO_HERE or GLO_UNIT.
struct MonitorSite_t {
    const char* file = "";
    int line = 0;
};

struct MonitorPlan_t {
    std::uint32_t donePhase = 0;
    // The status text (string id) of each phase by its number; phases past the end are unused.
    std::vector<std::uint32_t> phaseTexts;
    // The dialog item that shows the status text.
    std::uint32_t statusItem = tui::ItemStatusText;
    // What a phase shows besides its status text.
    std::function<void(tui::ProgressDlgIntf_t&, std::uint32_t phase)> afterPhaseText;
    MonitorSite_t unusedPhase;
    MonitorSite_t terminate;   // the thread was told to stop
    MonitorSite_t waitFailure; // the wait itself failed
    // Phases whose percent line is a fixed text (string id) instead of the percent.
    std::map<std::uint32_t, std::uint32_t> fixedPercentTexts;
    // What the monitor shows before the loop, and the final texts at the done phase.
    std::function<void(tui::ProgressDlgIntf_t&)> atStart;
    std::function<void(tui::ProgressDlgIntf_t&)> finalTexts;
    tui::LadderLines_t ladder;
};

// What the loop reads of a progress record, all under the record's lock at once.
struct ProgressSnapshot_t {
    std::uint32_t phase = 0;
    double percent = 0.0;
    std::uint32_t elapsedMs = 0; // since the phase began
};

class MonitoredProgress_t {
public:
    virtual ~MonitoredProgress_t() = default;
    virtual ProgressSnapshot_t Read() const = 0;
    virtual thr::Event_t& ChangeEvent() = 0;
};

template <class Phase>
class MonitoredPhases_t : public MonitoredProgress_t {
public:
    explicit MonitoredPhases_t(thr::PhasedProgress_t<Phase>& progress) : m_progress(&progress) {}
    ProgressSnapshot_t Read() const override
    {
        thr::ScopedLock_t lock(m_progress->Lock());
        return {static_cast<std::uint32_t>(m_progress->GetPhase()), m_progress->Percent(),
                m_progress->GetPhaseStopWatch().Elapsed()};
    }
    thr::Event_t& ChangeEvent() override { return m_progress->ChangeEvent(); }

private:
    thr::PhasedProgress_t<Phase>* m_progress;
};

// The final title and text (string ids) of the media transfers (data card, Pocket PC, Palm,
// removable drive) by the worker's mode: 0 and 1 a transfer, 2 an update; any other mode is
// glo::Assert_t at the given source line.
struct FinalTexts_t {
    std::uint32_t title;
    std::uint32_t text;
};
FinalTexts_t MediaFinalTexts(std::uint32_t mode, const char* unit, int line);

// The final texts of the data-card, Pocket PC and removable-drive monitors, in this order: the
// status item emptied, the mode's title, its text in item 5883, the percent emptied, done, the
// bar hidden. An unknown mode is glo::Assert_t at `line` once the done phase comes.
std::function<void(tui::ProgressDlgIntf_t&)> MediaFinalTextsShown(std::uint32_t mode, const char* unit, int line);

// The plan parts that the data-card, Pocket PC, Palm and removable-drive monitors share: the
// media final texts of the mode and the catch ladder, every failure raised or reported at the
// monitor's one site (file, line). The monitor adds its phases.
MonitorPlan_t MediaMonitorPlan(const char* file, int line, std::uint32_t mode);

// The status texts of the receiver's phases (start to done), which the GPS and the Pocket PC
// monitors share; `send` picks each data kind's sending or receiving text.
std::vector<std::uint32_t> ReceiverPhaseTexts(bool send);

// The time left of a phase that has run `elapsedMs` and done `percent` (above 0): "H:MM:SS"
// from an hour on, else "M:SS". A time beyond 32 bits of milliseconds saturates.
std::string TimeLeftText(double percent, std::uint32_t elapsedMs);

// The bar position (the percent rounded half away from zero) and the percent line: string
// 5887 with the position while it is 0, else string 5888 with the position and the time left.
struct PercentLine_t {
    std::uint32_t position = 0;
    std::string text;
};
PercentLine_t PercentText(double percent, std::uint32_t elapsedMs);

// An event a monitor waits on besides its stop event and the change event (the data card's
// monitor: the worker's abort event). When it is set the loop calls `onSet`, which ends the
// monitor: by raising glo::Terminate_t, or by returning (a quiet end as well).
struct MonitorExtraWait_t {
    thr::Event_t* event = nullptr;
    std::function<void()> onSet;
    // The access point of the monitor's calls to the dialog, when they must end on the event
    // too (a call waiting for a dialog that is joining the worker would wait for ever); a call
    // ended so leads to `onSet` as well.
    dio::UIAccessPoint_t* dialogAccess = nullptr;
};

// The loop inside the monitor's catch ladder: returns at the done phase (after the final
// texts), when the access point's abort event is set, or after reporting a failure.
void RunMonitor(const MonitorPlan_t& plan, dio::UIAccessPoint_t& accessPoint, MonitoredProgress_t& progress,
                const MonitorExtraWait_t* extra = nullptr);

template <class Phase>
void RunMonitor(const MonitorPlan_t& plan, dio::UIAccessPoint_t& accessPoint, thr::PhasedProgress_t<Phase>& progress,
                const MonitorExtraWait_t* extra = nullptr)
{
    MonitoredPhases_t<Phase> view(progress);
    RunMonitor(plan, accessPoint, view, extra);
}

// The thread procedure of a monitor whose start record is a heap {progress, mode} record: the
// fault translator first, the record copied and freed, then the monitor with the plan that
// Monitor::Plan gives for the mode.
// The same with the plan that `makePlan(params)` gives.
template <class Params, class MakePlan>
unsigned RunMonitorThread(void* startRecord, MakePlan&& makePlan)
{
    win::InstallSeTranslator();
    Params params;
    {
        const std::unique_ptr<Params> owned(static_cast<Params*>(dio::Thread_t::Parameter(startRecord)));
        params = *owned;
    }
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(startRecord);
    RunMonitor(makePlan(params), accessPoint, *params.progress);
    return 0;
}

template <class Monitor, class Params>
unsigned RunMonitorThread(void* startRecord)
{
    return RunMonitorThread<Params>(startRecord, [](const Params& params) { return Monitor::Plan(params.mode); });
}

// The worker's wait for its monitor after the done phase: no time-out, but the worker's own
// abort event ends it with glo::Terminate_t, so that a dialog closed meanwhile (which joins the
// worker while the monitor may be waiting for that dialog) never waits on both.
void WaitForMonitor(dio::Thread_t& monitor, thr::Event_t& abort);

} // namespace gdx
