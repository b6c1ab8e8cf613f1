// The shared progress monitor: its percent and time-left texts as a table, and its loop on a
// real progress dialog: the status line follows the phases, the percent line moves on its own,
// the final texts end it, and a phase the worker never sets is reported without closing the
// dialog.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_DcpProgressThread.h"
#include "gdx/GDX_GpsProgressThread.h"
#include "gdx/GDX_PalmProgressThread.h"
#include "gdx/GDX_PpdProgressThread.h"
#include "gdx/GDX_ProgressMonitor.h"
#include "gdx/GDX_RemovableMediaProgressThread.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingProgressView.h"
#include "tui/TUI_ProgressDlg.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace {

TEST(ProgressMonitor, PercentAndTimeLeftTexts)
{
    struct Case_t {
        double percent;
        std::uint32_t elapsedMs;
        std::uint32_t position;
        const char* text;
    };
    const Case_t cases[] = {
        {0.0, 5000, 0, "0%"},
        {0.4, 60000, 0, "0%"},
        {0.5, 1000, 1, "1% (3:19 left)"},
        {25.0, 60000, 25, "25% (3:00 left)"},
        {50.0, 30000, 50, "50% (0:30 left)"},
        {1.0, 120000, 1, "1% (3:18:00 left)"},
        {10.0, 400000, 10, "10% (1:00:00 left)"},
        {10.0, 399000, 10, "10% (59:51 left)"},
        {99.5, 1000, 100, "100% (0:00 left)"},
        {100.0, 7000, 100, "100% (0:00 left)"},
        // Beyond 32 bits of milliseconds the time left saturates: 1193:02:47.
        {0.5, 4000000000u, 1, "1% (1193:02:47 left)"},
    };
    for (const Case_t& c : cases) {
        const gdx::PercentLine_t line = gdx::PercentText(c.percent, c.elapsedMs);
        EXPECT_EQ(line.position, c.position) << c.percent << " " << c.elapsedMs;
        EXPECT_EQ(line.text, c.text) << c.percent << " " << c.elapsedMs;
    }
    EXPECT_EQ(gdx::TimeLeftText(50.0, 1000 * 65 + 500), "1:05");
    EXPECT_EQ(gdx::TimeLeftText(20.0, 3600 * 1000), "4:00:00");
}

test::Journal_t* g_seen = nullptr;

std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

// The journal of the plain recording view, and what it leaves out that these monitors show: the
// fixed texts of the percent line (string 5730 in a phase without a percentage, string 5774 at
// the end of a Palm send) and the Cancel button switched off and on ("cancel off", "cancel on").
class MonitorView_t : public test::RecordingProgressView_t {
public:
    explicit MonitorView_t(test::Journal_t& journal) : test::RecordingProgressView_t(journal), m_journal(journal) {}
    void SetItemText(std::uint32_t item, const std::string& text) override
    {
        if (item == tui::ItemPercentText && (text == Text(5730) || text == Text(5774)))
            m_journal.Add(std::to_string(item) + " " + text);
        else
            test::RecordingProgressView_t::SetItemText(item, text);
    }
    void SetCancelEnabled(bool enabled) override
    {
        m_journal.Add(enabled ? "cancel on" : "cancel off");
        test::RecordingProgressView_t::SetCancelEnabled(enabled);
    }

private:
    test::Journal_t& m_journal;
};

class Reporter_t : public err::FatalDialogIntf_t {
public:
    void Report(const char* file, int line, const std::string&, const std::string&,
                const glo::Optional_t<std::uintptr_t>&, const std::vector<std::uintptr_t>&) override
    {
        // A site the program names by its source file is looked for by that file alone.
        g_seen->Add("report " + std::string(file));
        g_seen->Add("report " + std::string(file) + ":" + std::to_string(line));
    }
};

enum TestPhase_t : std::uint32_t {};
using Progress_t = thr::PhasedProgress_t<TestPhase_t>;

gdx::MonitorPlan_t Plan()
{
    gdx::MonitorPlan_t plan;
    plan.donePhase = 3;
    plan.phaseTexts = {5714, 8420, gdx::UnusedPhase, gdx::NoStatusText, 8421};
    plan.unusedPhase = {"TEST_Monitor", 313};
    plan.terminate = {"TEST_Monitor", 96};
    plan.waitFailure = {"TEST_Monitor", 108};
    plan.finalTexts = [](tui::ProgressDlgIntf_t& dialog) {
        dialog.SetTitle("finished");
        dialog.SetDone();
        dialog.EnableCancel();
    };
    plan.ladder.unit = "TEST_Monitor";
    return plan;
}

Progress_t* g_progress = nullptr;

unsigned MonitorProc(void* startRecord)
{
    win::InstallSeTranslator();
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(startRecord);
    static const gdx::MonitorPlan_t plan = Plan();
    gdx::RunMonitor(plan, accessPoint, *g_progress);
    return 0;
}

// A dialog that runs only a monitor; the test's own thread plays the worker.
class MonitorDialog_t : public tui::ProgressDlg_t {
public:
    MonitorDialog_t() : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<Reporter_t>()) {}
    ~MonitorDialog_t() override { m_thread.reset(); }
    std::unique_ptr<dio::Thread_t> m_thread;
    // Set once the monitor runs: a handle on its thread's end, for the test's worker.
    std::atomic<thr::Event_t*> monitorEnded{nullptr};
    // Read after the dialog: whether a Cancel found the dialog still running.
    bool cancelledWhileRunning = false;

protected:
    bool OnInitDialog() override
    {
        tui::ProgressDlg_t::OnInitDialog();
        m_thread = std::make_unique<dio::Thread_t>(MonitorProc, Window(), dio::ProxyMessage, nullptr, false);
        m_monitorEnded.emplace(m_thread->EndedEvent().Duplicate());
        monitorEnded = &*m_monitorEnded;
        return false;
    }
    void StopWorker() override
    {
        cancelledWhileRunning = !HasEnded();
        m_thread.reset();
    }

private:
    std::optional<thr::Event_t> m_monitorEnded;
};

class MonitorLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        g_progress = &m_progress;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<MonitorView_t>(*g_seen); });
    }
    void TearDown() override
    {
        tui::SetViewFactory(m_oldView);
        g_progress = nullptr;
        g_seen = nullptr;
    }
    // Waits until the dialog showed the line.
    bool Shown(const std::string& line)
    {
        return test::Eventually([&] { return m_seen.Has(line); });
    }

    test::Journal_t m_seen;
    Progress_t m_progress{0, TestPhase_t(0)};
    tui::ViewFactory_t m_oldView;
};

TEST_F(MonitorLoopTest, StatusFollowsThePhasesAndTheDonePhaseEndsWithTheFinalTexts)
{
    MonitorDialog_t dialog;
    std::thread worker([&] {
        m_progress.SetPhase(TestPhase_t(1), 10);
        EXPECT_TRUE(Shown("5882 Receiving runs..."));
        m_progress.SetPhase(TestPhase_t(4), 0);
        EXPECT_TRUE(Shown("5882 Receiving laps..."));
        m_progress.SetPhase(TestPhase_t(3), 0);
    });
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    worker.join();
    const auto lines = m_seen.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "5882 Receiving runs..."), 1);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "title finished");
    EXPECT_EQ(lines[lines.size() - 3], "done");
    EXPECT_EQ(lines[lines.size() - 2], "cancel on");
    EXPECT_EQ(lines.back(), "ended 1");
}

TEST_F(MonitorLoopTest, AnUnusedPhaseIsReportedAndTheDialogStaysOpen)
{
    MonitorDialog_t dialog;
    std::thread worker([&] {
        m_progress.SetPhase(TestPhase_t(2), 0);
        EXPECT_TRUE(Shown("report TEST_Monitor:313"));
        // Only the monitor ended: the dialog still runs until it is cancelled. Every call the
        // monitor made on the dialog waited for the dialog's thread, so once the monitor has
        // ended, a dialog it closed would have ended before the Cancel comes.
        thr::Event_t* const monitorEnded = dialog.monitorEnded.load();
        EXPECT_TRUE(monitorEnded != nullptr && monitorEnded->Wait(20000));
        m_seen.cancel.load()->Set();
    });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    worker.join();
    EXPECT_TRUE(dialog.cancelledWhileRunning);
}


// The monitors of the media, handheld and receiver transfers as their workers run them: a thread
// procedure given a heap record, a phase table and the final texts of the mode.
struct MediaMonitorCase_t {
    const char* name;
    dio::Thread_t::Procedure_t proc;
    std::uint32_t mode;
    // Each phase the worker sets and the line that shows it; the done phase comes last.
    std::vector<std::pair<std::uint32_t, std::string>> phases;
    std::uint32_t donePhase;
    std::vector<std::string> final; // the lines after the done phase, in this order
    // The status line of the phase the worker sets before the one whose percent line is string
    // 5730 (none is shown before the worker saw it); empty: no phase shows string 5730.
    std::string fixedPercentAfter;
};

void* g_record = nullptr;

class MediaMonitorDialog_t : public tui::ProgressDlg_t {
public:
    explicit MediaMonitorDialog_t(dio::Thread_t::Procedure_t proc)
        : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<Reporter_t>()), m_proc(proc)
    {
    }
    ~MediaMonitorDialog_t() override { m_thread.reset(); }

protected:
    bool OnInitDialog() override
    {
        tui::ProgressDlg_t::OnInitDialog();
        m_thread = std::make_unique<dio::Thread_t>(m_proc, Window(), dio::ProxyMessage, g_record, false);
        return false;
    }
    void StopWorker() override { m_thread.reset(); }

private:
    dio::Thread_t::Procedure_t m_proc;
    std::unique_ptr<dio::Thread_t> m_thread;
};

// The data card's monitor also watches the worker's abort event (never set here).
thr::Event_t g_workerAbort(true, false);

template <class Params, class Progress>
Params* NewRecord(Progress& progress, std::uint32_t mode)
{
    if constexpr (std::is_same_v<Params, gdx::DcpProgressParams_t>)
        return new Params{"krvl1200-0", &progress, &g_workerAbort, mode};
    else if constexpr (std::is_same_v<Params, gdx::GpsProgressParams_t>)
        return new Params{&progress, static_cast<int>(mode), false};
    else
        return new Params{&progress, mode};
}

class MediaMonitor : public MonitorLoopTest, public testing::WithParamInterface<MediaMonitorCase_t> {
protected:
    template <class Monitor, class Params>
    void Run(const MediaMonitorCase_t& c)
    {
        using Phase = std::remove_cvref_t<decltype(std::declval<typename Monitor::Progress_t&>().GetPhase())>;
        typename Monitor::Progress_t progress(0, Phase(0));
        g_record = NewRecord<Params>(progress, c.mode);
        MediaMonitorDialog_t dialog(c.proc);
        std::thread worker([&] {
            for (const auto& [phase, line] : c.phases) {
                progress.SetPhase(Phase(phase), 10);
                progress.Add(5);
                EXPECT_TRUE(Shown(line)) << line;
            }
            progress.SetPhase(Phase(c.donePhase), 0);
            // The user closes the finished dialog once its bar is hidden (the Palm dialog gives
            // Cancel back at its end, and the view closes it then).
            if (c.proc != gdx::PalmProgressThread_t::ThreadProc && Shown("done") && Shown("hide")) {
                if (thr::Event_t* cancel = m_seen.cancel.load())
                    cancel->Set();
            }
        });
        EXPECT_EQ(dialog.DoModal(), tui::IdOk);
        worker.join();
        const auto lines = m_seen.Lines();
        auto at = std::find(lines.begin(), lines.end(), c.phases.back().second);
        for (const std::string& line : c.final) {
            at = std::find(at, lines.end(), line);
            ASSERT_NE(at, lines.end()) << "missing or out of order: " << line;
        }
        // String 5730 stands in the percent line of its phase alone.
        const auto fixed = std::find(lines.begin(), lines.end(), "5881 " + Text(5730));
        if (c.fixedPercentAfter.empty())
            EXPECT_EQ(fixed, lines.end());
        else
            EXPECT_LT(std::find(lines.begin(), lines.end(), c.fixedPercentAfter), fixed);
    }
};

TEST_P(MediaMonitor, ShowsThePhasesAndTheFinalTexts)
{
    const MediaMonitorCase_t& c = GetParam();
    if (c.proc == gdx::PalmProgressThread_t::ThreadProc)
        Run<gdx::PalmProgressThread_t, gdx::PalmProgressParams_t>(c);
    else if (c.proc == gdx::DcpProgressThread_t::ThreadProc)
        Run<gdx::DcpProgressThread_t, gdx::DcpProgressParams_t>(c);
    else if (c.proc == gdx::PpdProgressThread_t::ThreadProc)
        Run<gdx::PpdProgressThread_t, gdx::PpdProgressParams_t>(c);
    else if (c.proc == gdx::GpsProgressThread_t::ThreadProc)
        Run<gdx::GpsProgressThread_t, gdx::GpsProgressParams_t>(c);
    else
        Run<gdx::RemovableMediaProgressThread_t, gdx::RemovableMediaProgressParams_t>(c);
}

// Built when the tests are listed, after the main installed the language module's loader.
const std::vector<MediaMonitorCase_t>& MediaMonitors()
{
    static const std::vector<MediaMonitorCase_t> cases = {
        // The hand-over hides the bar and takes Cancel away; the end gives it back.
        {"PalmSend",
         gdx::PalmProgressThread_t::ThreadProc,
         0,
         {{1, "5882 " + Text(5716)}, {2, "5882 " + Text(5717)}, {3, "5882 " + Text(5718)}, {3, "hide"}, {3, "cancel off"},
          {3, "5881 " + Text(5730)}},
         4,
         {"5882 ", "title " + Text(5775), "5883 " + Text(5712), "5881 " + Text(5774), "done", "hide", "cancel on",
          "ended 1"},
         "5882 " + Text(5717)},
        {"PalmUpdate",
         gdx::PalmProgressThread_t::ThreadProc,
         2,
         {{2, "5882 " + Text(5717)}, {2, "5883 "}},
         4,
         {"5882 ", "title " + Text(5758), "5883 " + Text(5759), "5881 ", "done", "hide", "cancel on", "ended 1"},
         ""},
        {"RemovableSend",
         gdx::RemovableMediaProgressThread_t::ThreadProc,
         0,
         {{2, "5883 " + Text(5716)}, {1, "5883 " + Text(5717)}, {4, "5883 " + Text(5715)}, {3, "5883 " + Text(5748)},
          {6, "5883 " + Text(8424)}, {6, "5881 " + Text(5730)}},
         7,
         {"5882 ", "title " + Text(5711), "5883 " + Text(5712), "5881 ", "done", "hide", "ended 1"},
         "5883 " + Text(5748)},
        {"RemovableReceive",
         gdx::RemovableMediaProgressThread_t::ThreadProc,
         1,
         {{5, "5883 " + Text(5750)}, {6, "5883 " + Text(8424)}, {6, "5881 " + Text(5730)}},
         7,
         {"title " + Text(5711), "5883 " + Text(5713), "done", "ended 1"},
         "5883 " + Text(5750)},
        // The data card's direction is its mode: 0 sends.
        {"DataCardSend",
         gdx::DcpProgressThread_t::ThreadProc,
         0,
         {{2, "5883 " + Text(5716)}, {1, "5883 " + Text(5717)}, {4, "5883 " + Text(5760)}, {9, "5883 " + Text(5748)},
          {12, "5883 " + Text(5749)}, {6, "5883 " + Text(5724)}, {5, "5883 " + Text(5726)}, {7, "5883 " + Text(5720)},
          {8, "5883 " + Text(5722)}},
         14,
         {"5882 ", "title " + Text(5711), "5883 " + Text(5712), "5881 ", "done", "hide", "ended 1"},
         ""},
        {"DataCardReceive",
         gdx::DcpProgressThread_t::ThreadProc,
         1,
         {{5, "5883 " + Text(5727)}, {6, "5883 " + Text(5725)}, {7, "5883 " + Text(5721)}, {8, "5883 " + Text(5723)},
          {10, "5883 " + Text(5750)}},
         14,
         {"title " + Text(5711), "5883 " + Text(5713), "done", "ended 1"},
         ""},
        {"PocketPcSend",
         gdx::PpdProgressThread_t::ThreadProc,
         0,
         {{1, "5882 " + Text(5717)}, {2, "5882 " + Text(5716)}, {3, "5882 " + Text(5715)}, {9, "5882 " + Text(5718)},
          {4, "5882 " + Text(5778)}, {5, "5882 " + Text(5726)}, {6, "5882 " + Text(5724)}, {7, "5882 " + Text(5720)},
          {8, "5882 " + Text(5722)}},
         12,
         {"5882 ", "title " + Text(5711), "5883 " + Text(5712), "5881 ", "done", "hide", "ended 1"},
         ""},
        {"PocketPcUpdate",
         gdx::PpdProgressThread_t::ThreadProc,
         2,
         {{4, "5882 " + Text(5779)}, {9, "5882 " + Text(5719)}, {8, "5882 " + Text(5723)}},
         12,
         {"title " + Text(5758), "5883 " + Text(5759), "done", "ended 1"},
         ""},
        // The receivers' monitor: its status item is 5882, and it waits for the region status with
        // string 5730.
        {"ReceiverSend",
         gdx::GpsProgressThread_t::ThreadProc,
         0,
         {{2, "5882 " + Text(5716)}, {1, "5882 " + Text(5717)}, {3, "5882 " + Text(5715)}, {3, "5881 " + Text(5730)},
          {9, "5882 " + Text(5718)}, {6, "5882 " + Text(5724)}},
         12,
         {"5882 ", "title " + Text(5711), "5883 " + Text(5712), "5881 ", "done", "hide", "ended 1"},
         "5882 " + Text(5717)},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Monitors, MediaMonitor, testing::ValuesIn(MediaMonitors()),
                         [](const testing::TestParamInfo<MediaMonitorCase_t>& info) { return std::string(info.param.name); });

// A phase the worker never sets is a program fault: reported, the dialog left to its Cancel.
TEST_F(MonitorLoopTest, PhasesNoWorkerSetsAreReported)
{
    struct Case_t {
        dio::Thread_t::Procedure_t proc;
        std::uint32_t phase;
        const char* report;
    };
    const Case_t cases[] = {
        {gdx::DcpProgressThread_t::ThreadProc, 3, "report GDX_DcpProgressThread.cpp"},
        {gdx::DcpProgressThread_t::ThreadProc, 11, "report GDX_DcpProgressThread.cpp"},
        {gdx::DcpProgressThread_t::ThreadProc, 13, "report GDX_DcpProgressThread.cpp"},
        {gdx::PpdProgressThread_t::ThreadProc, 10, "report GDX_PpdProgressThread.cpp"},
        {gdx::PpdProgressThread_t::ThreadProc, 11, "report GDX_PpdProgressThread.cpp"},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.report + std::string(" at ") + std::to_string(c.phase));
        m_seen.Clear();
        gdx::DcpProgressThread_t::Progress_t card(0, usb::Phase_t::Started);
        gdx::PpdProgressThread_t::Progress_t pocket(0, ioa::Phase_t(0));
        if (c.proc == gdx::DcpProgressThread_t::ThreadProc)
            g_record = NewRecord<gdx::DcpProgressParams_t>(card, 1);
        else
            g_record = NewRecord<gdx::PpdProgressParams_t>(pocket, 1);
        MediaMonitorDialog_t dialog(c.proc);
        std::thread worker([&] {
            card.SetPhase(usb::Phase_t(c.phase), 0);
            pocket.SetPhase(ioa::Phase_t(c.phase), 0);
            EXPECT_TRUE(Shown(c.report));
            m_seen.cancel.load()->Set();
        });
        EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
        worker.join();
    }
}

TEST_F(MonitorLoopTest, AMediaMonitorOfAnUnknownModeIsReportedAtTheDonePhase)
{
    for (const dio::Thread_t::Procedure_t proc : {gdx::PalmProgressThread_t::ThreadProc, gdx::RemovableMediaProgressThread_t::ThreadProc}) {
        m_seen.Clear();
        gdx::PalmProgressThread_t::Progress_t palm(0, gdx::PalmProgressThread_t::PhaseDone);
        gdx::RemovableMediaProgressThread_t::Progress_t removable(0, gdx::RemovableMediaProgressThread_t::PhaseDone);
        if (proc == gdx::PalmProgressThread_t::ThreadProc)
            g_record = new gdx::PalmProgressParams_t{&palm, 3};
        else
            g_record = new gdx::RemovableMediaProgressParams_t{&removable, 3};
        MediaMonitorDialog_t dialog(proc);
        std::thread user([&] {
            const bool reported =
                Shown(proc == gdx::PalmProgressThread_t::ThreadProc ? "report GDX_PalmProgressThread.cpp"
                                                                    : "report GDX_RemovableMediaProgressThread.cpp");
            EXPECT_TRUE(reported);
            m_seen.cancel.load()->Set();
        });
        EXPECT_EQ(dialog.DoModal(), tui::IdCancel) << "no final texts: the transfer is not done";
        user.join();
    }
}

} // namespace
