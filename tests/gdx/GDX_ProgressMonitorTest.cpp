// The shared progress monitor: its percent and time-left texts as a table, and its loop on a
// real progress dialog: the status line follows the phases, the percent line moves on its own,
// the final texts end it, and a phase the worker never sets is reported without closing the
// dialog.

#include "dio/DIO_Thread.h"
#include "gdx/GDX_ProgressMonitor.h"
#include "tests/support/RecordingProgressView.h"
#include "tui/TUI_ProgressDlg.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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

class Reporter_t : public err::FatalDialogIntf_t {
public:
    void Report(const char* file, int line, const std::string&, const std::string&,
                const glo::Optional_t<std::uintptr_t>&, const std::vector<std::uintptr_t>&) override
    {
        g_seen->Add("report " + std::string(file) + ":" + std::to_string(line));
    }
};

enum TestPhase_t : std::uint32_t {};
using Progress_t = thr::PhasedProgress_t<TestPhase_t>;

gdx::MonitorPlan_t Plan()
{
    gdx::MonitorPlan_t plan;
    plan.unit = "TEST_Monitor";
    plan.donePhase = 3;
    plan.phaseTexts = {5714, 8420, gdx::UnusedPhase, gdx::NoStatusText, 8421};
    plan.unusedPhaseLine = 313;
    plan.terminateLine = 96;
    plan.waitFailureLine = 108;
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

protected:
    bool OnInitDialog() override
    {
        tui::ProgressDlg_t::OnInitDialog();
        m_thread = std::make_unique<dio::Thread_t>(MonitorProc, Window(), dio::ProxyMessage, nullptr, false);
        return false;
    }
    void StopWorker() override { m_thread.reset(); }
};

class MonitorLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &m_seen;
        g_progress = &m_progress;
        m_oldView = tui::SetViewFactory([] { return std::make_unique<test::RecordingProgressView_t>(*g_seen); });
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
        for (int i = 0; i < 500; ++i) {
            if (m_seen.Has(line))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
    EXPECT_EQ(lines[lines.size() - 3], "title finished");
    EXPECT_EQ(lines[lines.size() - 2], "done");
    EXPECT_EQ(lines.back(), "ended 1");
}

TEST_F(MonitorLoopTest, AnUnusedPhaseIsReportedAndTheDialogStaysOpen)
{
    MonitorDialog_t dialog;
    std::thread worker([&] {
        m_progress.SetPhase(TestPhase_t(2), 0);
        EXPECT_TRUE(Shown("report TEST_Monitor:313"));
        // Only the monitor ended: the dialog still runs until it is cancelled.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto lines = m_seen.Lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "ended 2"), lines.end());
        m_seen.cancel.load()->Set();
    });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    worker.join();
}

} // namespace
