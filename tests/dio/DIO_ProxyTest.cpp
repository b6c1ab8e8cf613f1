// Worker-to-UI calls end to end: a worker thread drives a progress dialog, its message box and
// its fatal-error reporter through proxies while the dialog's modal loop serves them.

#include "dio/DIO_Exception.h"
#include "dio/DIO_Stack.h"
#include "dio/DIO_Thread.h"
#include "err/ERR_ProxyFatalDialog.h"
#include "glo/GLO_Exception.h"
#include "tests/support/Eventually.h"
#include "tui/TUI_ProgressDlg.h"
#include "tui/TUI_Proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the view and the message box saw, in order.
struct Journal_t {
    // Guards lines, since the worker thread adds "worker terminated" while the dialog's thread
    // adds the view and message box lines.
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
};
// Set by ProxyTest::SetUp and cleared in TearDown; while it is null, the recording view and
// WorkerProc drop their lines, so tests outside the fixture record nothing.
Journal_t* g_journal = nullptr;
// The dialog's cancel event while the view is armed, else null; atomic because canceller threads
// poll it while the dialog thread arms and disarms it.
std::atomic<thr::Event_t*> g_cancel{nullptr};

// Turns each view call into one journal line, e.g. SetPos(42) becomes "pos 42" and
// SetCancelEnabled(false) becomes "cancel off"; the tests match these exact strings with Saw.
class RecordingView_t : public tui::ProgressView_t {
public:
    void SetItemText(std::uint32_t item, const std::string& text) override { Add("item " + std::to_string(item) + " " + text); }
    void SetPos(std::uint32_t position) override { Add("pos " + std::to_string(position)); }
    void SetTitle(const std::string& text) override { Add("title " + text); }
    void HideProgress() override { Add("hide"); }
    void SetBandsRunning(bool running) override { Add(running ? "bands on" : "bands off"); }
    void SetCancelEnabled(bool enabled) override { Add(enabled ? "cancel on" : "cancel off"); }
    void SetCancelCaption(const std::string& caption) override { Add("caption " + caption); }
    void Collapse() override { Add("collapse"); }
    void Show() override { Add("show"); }
    void Ended(int result) override { Add("ended " + std::to_string(result)); }
    thr::Event_t& CancelRequest() override { return m_cancel; }
    // Publishes this view's cancel event through g_cancel only while armed, so a canceller can Set
    // it the way a cancel button would.
    void Arm(bool armed) override { g_cancel = armed ? &m_cancel : nullptr; }

private:
    void Add(std::string line)
    {
        if (g_journal)
            g_journal->Add(std::move(line));
    }
    // Manual reset, starting unset (the same arguments as the `started` and `done` events the
    // tests Set and Wait on); the cancel test spins while it stays set until the dialog's loop
    // resets it.
    thr::Event_t m_cancel{true, false};
};

// The arguments of one Report call, kept as values so the test can check every field after the
// dialog has ended.
struct Report_t {
    std::string file, message, subId;
    int line = 0;
    glo::Optional_t<std::uintptr_t> address;
    std::vector<std::uintptr_t> returns;
};

// Appends each report to a vector the caller owns, which must outlive the reporter; TestDialog_t
// hands the fixture's m_reports to one it gives the dialog.
class RecordingReporter_t : public err::FatalDialogIntf_t {
public:
    explicit RecordingReporter_t(std::vector<Report_t>& reports) : m_reports(reports) {}
    void Report(const char* file, int line, const std::string& message, const std::string& subId,
                const glo::Optional_t<std::uintptr_t>& address, const std::vector<std::uintptr_t>& returns) override
    {
        // The braces follow the member order of Report_t (file, message, subId, line), not the
        // parameter order.
        m_reports.push_back({file, message, subId, line, address, returns});
    }

private:
    std::vector<Report_t>& m_reports;
};

using Body_t = std::function<void(tui::ProgressDlgIntf_t&, tui::MessageBoxIntf_t&, dio::ReferenceIntf_t& fatal)>;

// The worker's side as every transfer worker builds it.
unsigned WorkerProc(void* start)
{
    // The access point and body come out of the start block that the dialog's Thread_t passes to
    // its procedure.
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(start);
    // Points at TestDialog_t::m_body, which lives as long as the dialog that owns this thread.
    const Body_t& body = *static_cast<Body_t*>(dio::Thread_t::Parameter(start));
    // Each reference addresses one object on the dialog's side by kind and instance 1; every proxy
    // call made on it is posted through accessPoint and waits for the UI thread to serve it.
    dio::RemoteReference_t progressRef({dio::KindProgressDlg, 1}, accessPoint);
    dio::RemoteReference_t boxRef({dio::KindMessageBox, 1}, accessPoint);
    dio::RemoteReference_t fatalRef({dio::KindFatalDialog, 1}, accessPoint);
    tui::ProxyProgressDlg_t progress(progressRef);
    tui::ProxyMessageBox_t box(boxRef);
    // Glo::Terminate_t ends a proxy call when the dialog stops the worker; catching it lets the
    // worker return quietly and leaves a journal line for the cancel test.
    try {
        body(progress, box, fatalRef);
    } catch (const glo::Terminate_t&) {
        if (g_journal)
            g_journal->Add("worker terminated");
    }
    return 0;
}

// A progress dialog that runs the given body on a worker thread; the worker's proxy calls are
// served by this dialog's modal loop until the body returns or the worker is stopped.
class TestDialog_t : public tui::ProgressDlg_t {
public:
    TestDialog_t(Body_t body, std::vector<Report_t>& reports, unsigned delay = 0)
        : tui::ProgressDlg_t(delay, 0, tui::TransferDialogTemplate, std::make_unique<RecordingReporter_t>(reports)),
          m_body(std::move(body))
    {
    }
    // Stops the thread before the base dialog is torn down, because the worker uses m_body and
    // posts to this dialog's window.
    ~TestDialog_t() override { m_thread.reset(); }

protected:
    bool OnInitDialog() override
    {
        const bool result = tui::ProgressDlg_t::OnInitDialog();
        // Started only after the base initialisation has set up the window that the worker posts
        // to; the final false starts it at once, unlike the suspended thread in ThreadTest.
        m_thread = std::make_unique<dio::Thread_t>(WorkerProc, Window(), dio::ProxyMessage, &m_body, false);
        return result;
    }
    void StopWorker() override { m_thread.reset(); }

private:
    Body_t m_body;
    std::unique_ptr<dio::Thread_t> m_thread;
};

// Installs the recording view factory and message box for each test and puts the previous ones
// back afterwards, so later tests get the real ones.
class ProxyTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_journal = &m_journal;
        m_previousFactory = tui::SetViewFactory([] { return std::make_unique<RecordingView_t>(); });
        // Every box is journalled with its text, type and help id and answered with 7, the value
        // WorkerDrivesDialogAndEndsItWithOk expects back in the worker.
        m_previousBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t type, std::uint32_t help) {
            m_journal.Add("box " + text + " " + std::to_string(type) + " " + std::to_string(help));
            return 7;
        });
    }
    void TearDown() override
    {
        tui::SetViewFactory(m_previousFactory);
        tui::SetMessageBoxView(m_previousBox);
        g_journal = nullptr;
    }
    // True when any journal line equals line exactly; a prefix is not enough.
    bool Saw(const std::string& line)
    {
        for (const std::string& l : m_journal.lines)
            if (l == line)
                return true;
        return false;
    }

    Journal_t m_journal;
    std::vector<Report_t> m_reports;
    tui::ViewFactory_t m_previousFactory;
    tui::MessageBoxView_t m_previousBox;
};

TEST(StackTest, EncodingsRoundTripAndLayout)
{
    dio::Stack_t stack;
    stack.PushText("");
    // A stack pops last-pushed first, so the values below are popped in the reverse of their
    // pushing order.
    EXPECT_EQ(stack.Size(), 1u) << "an empty text is the single zero byte";
    EXPECT_EQ(stack.PopText(), "");

    stack.PushOptionalAddress({});
    EXPECT_EQ(stack.Size(), 1u) << "an absent address is only its presence byte";
    EXPECT_FALSE(stack.PopOptionalAddress());

    stack.PushAddressSequence({});
    // The count of a sequence takes 4 bytes even when it is zero.
    EXPECT_EQ(stack.Size(), 4u) << "an empty list is only its count";
    EXPECT_TRUE(stack.PopAddressSequence().empty());

    const std::uintptr_t big = static_cast<std::uintptr_t>(0x7ffff7a0c123ull);
    stack.PushText("abc");
    stack.PushU16(0xBEEF);
    stack.PushOptionalAddress(glo::Optional_t<std::uintptr_t>(big));
    stack.PushAddressSequence({1, big, 3});
    EXPECT_EQ(stack.PopAddressSequence(), (std::vector<std::uintptr_t>{1, big, 3}));
    EXPECT_EQ(stack.PopOptionalAddress().Get(), big);
    EXPECT_EQ(stack.PopU16(), 0xBEEF);
    EXPECT_EQ(stack.PopText(), "abc");
    EXPECT_TRUE(stack.Empty());

    // Popping past the bottom throws rather than reading garbage.
    EXPECT_THROW(stack.PopU32(), dio::Exception_t);
    stack.PushU32(1000000); // a count far beyond what the stack holds
    // A count larger than the bytes left is refused rather than trusted.
    EXPECT_THROW(stack.PopAddressSequence(), dio::Exception_t);
}

// A call is laid out as its arguments, then the operation number, then the object id, which sits
// on top and is read first; each case breaks one rule, and none may reach an object.
TEST(StackTest, MalformedCallsAreMarshallingFailures)
{
    std::vector<Report_t> reports;
    RecordingReporter_t reporter(reports);
    tui::MessageBox_t box;
    err::FatalDialogRef_t fatalRef(reporter);
    tui::MessageBoxRef_t boxRef(box);
    dio::LocalAccessPoint_t local;
    local.Register({2, 1}, fatalRef);
    local.Register({1, 1}, boxRef);
    // Registering an id twice is refused.
    EXPECT_THROW(local.Register({1, 1}, boxRef), dio::Exception_t);

    struct Case_t {
        const char* name;
        std::function<void(dio::Stack_t&)> fill;
    };
    const Case_t cases[] = {
        {"unregistered object", [](dio::Stack_t& s) { s.PushU32(0); dio::PushObjectId(s, {3, 1}); }},
        {"unknown operation", [](dio::Stack_t& s) { s.PushU32(5); dio::PushObjectId(s, {2, 1}); }},
        {"too short", [](dio::Stack_t& s) { s.PushU32(0); dio::PushObjectId(s, {2, 1}); }},
        {"extra bytes", [](dio::Stack_t& s) {
             // The byte 9 lies beneath a complete box call, so it is left over once the call has
             // been read.
             s.PushByte(9);
             s.PushText("t");
             s.PushU32(0);
             s.PushU32(0);
             s.PushU32(0);
             dio::PushObjectId(s, {1, 1});
         }},
        {"one-way call without its flag", [](dio::Stack_t& s) {
             s.PushText("t");
             s.PushU32(0);
             s.PushU32(0);
             s.PushU32(1);
             dio::PushObjectId(s, {1, 1});
         }},
    };
    for (const Case_t& c : cases) {
        dio::Stack_t stack;
        c.fill(stack);
        EXPECT_THROW(local.Call(stack), dio::Exception_t) << c.name;
    }
    // No malformed call reached the reporter registered as {2, 1}.
    EXPECT_TRUE(reports.empty());
}

TEST(StackTest, AbortTakesBackAnUnservedCallAndCompletionWinsOverAbort)
{
    auto window = std::make_shared<afx::MessageQueue_t>();
    // Abort is already set, so Call gives up at once and takes its message back before any UI
    // thread can see it.
    thr::Event_t abort(true, true);
    dio::UIAccessPoint_t accessPoint(window, dio::ProxyMessage, abort);
    dio::Stack_t stack;
    EXPECT_THROW(accessPoint.Call(stack), glo::Terminate_t);
    afx::Message_t message{};
    EXPECT_FALSE(window->Take(message)) << "the call is taken back: nothing is served on a stack that is gone";

    // A call the UI thread has taken is being served: an abort meanwhile waits for its
    // completion, which then counts. This abort event resets itself when the worker's wait
    // returns on it, which tells the test that the worker has seen the abort before the call
    // completes.
    thr::Event_t seenAbort(false, false);
    // Auto-reset: the worker's wait consumes the Set, and the test takes the reset as proof that
    // the worker saw the abort.
    dio::UIAccessPoint_t serving(window, dio::ProxyMessage, seenAbort);
    std::atomic<int> outcome{0};
    std::thread worker([&] {
        dio::UIAccessPoint_t copy(serving);
        dio::Stack_t second;
        second.PushU32(5);
        try {
            copy.Call(second);
            outcome = second.PopU32() == 6 ? 1 : 3;
        } catch (const glo::Terminate_t&) {
            outcome = 2;
        }
    });
    // The test plays the UI thread: taking the message puts the call in service.
    while (!window->Take(message))
        window->ReadyEvent().Wait(1000);
    seenAbort.Set();
    test::Eventually([&] { return !seenAbort.IsSet(); }, std::chrono::seconds(10));
    EXPECT_FALSE(seenAbort.IsSet()) << "the worker's wait never returned on the abort";
    EXPECT_EQ(outcome.load(), 0) << "the worker still waits for the call in service";
    // The message carries the call's stack and its completion event; replacing 5 with 6 shows that
    // the reply, not the abort, decides the outcome.
    auto* served = reinterpret_cast<dio::Stack_t*>(message.first);
    served->PopU32();
    served->PushU32(6);
    dio::SignalCompletion(*served, *reinterpret_cast<thr::Event_t*>(message.second));
    worker.join();
    EXPECT_EQ(outcome.load(), 1);

    window->Close();
    // With abort cleared, the call gets as far as the post, which the closed window refuses.
    abort.Reset();
    dio::Stack_t third;
    EXPECT_THROW(accessPoint.Call(third), dio::WindowsError_t) << "a window that is gone refuses the post";
}

// The server throws because no object is registered, yet it still signals completion, so the
// worker wakes and fails on the missing reply instead of waiting for ever.
TEST(StackTest, AFailedServiceStillCompletesTheCall)
{
    auto window = std::make_shared<afx::MessageQueue_t>();
    const thr::Event_t abort(true, false);
    dio::LocalAccessPoint_t local; // no object is registered
    dio::UIServer_t server(local);
    bool failed = false;
    std::thread worker([&] {
        dio::UIAccessPoint_t accessPoint(window, dio::ProxyMessage, abort);
        dio::RemoteReference_t reference({dio::KindProgressDlg, 1}, accessPoint);
        tui::ProxyProgressDlg_t progress(reference);
        try {
            progress.SetPos(3);
        } catch (const dio::Exception_t&) {
            failed = true; // the reply is not there
        }
    });
    afx::Message_t message{};
    while (!window->Take(message))
        window->ReadyEvent().Wait(1000);
    EXPECT_THROW(server.Serve(reinterpret_cast<dio::Stack_t*>(message.first),
                              reinterpret_cast<thr::Event_t*>(message.second)),
                 dio::Exception_t);
    worker.join();
    EXPECT_TRUE(failed);
}

TEST_F(ProxyTest, WorkerDrivesDialogAndEndsItWithOk)
{
    int button = 0;
    TestDialog_t dialog(
        [&](tui::ProgressDlgIntf_t& progress, tui::MessageBoxIntf_t& box, dio::ReferenceIntf_t&) {
            progress.SetTitle("Title");
            progress.SetItemText(tui::ItemDetailText, "");
            progress.SetPos(42);
            // 0x30 reaches the box view as 48, as checked below.
            button = box.Show("hello", 0x30, 5);
            box.ShowAsync("later", 0, 0);
            progress.StartIndefinite(); // a determinate dialog ignores it
            progress.SetDone();
            progress.Close();
        },
        m_reports);
    // OK comes from SetDone followed by Close.
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    EXPECT_EQ(button, 7);
    EXPECT_EQ(dialog.GetPos(), 42u);
    EXPECT_TRUE(Saw("show")) << "no delay: visible from the start";
    EXPECT_TRUE(Saw("title Title"));
    EXPECT_TRUE(Saw("item 5883 "));
    EXPECT_TRUE(Saw("box hello 48 5"));
    EXPECT_TRUE(Saw("box later 0 0"));
    EXPECT_FALSE(Saw("bands on"));
    EXPECT_TRUE(Saw("ended 1"));
}

// The worker never returns by itself: only the cancel, which ends its pending proxy call with a
// terminate, stops it, and that is not a fatal report.
TEST_F(ProxyTest, CancelStopsAWaitingWorkerQuietly)
{
    thr::Event_t started(true, false);
    TestDialog_t dialog(
        [&](tui::ProgressDlgIntf_t& progress, tui::MessageBoxIntf_t&, dio::ReferenceIntf_t&) {
            progress.SetPos(10);
            started.Set();
            // Keeps calling the UI until the terminate event ends a call.
            for (;;)
                progress.SetPos(11);
        },
        m_reports);
    std::thread canceller([&] {
        started.Wait(thr::Infinite);
        // Waits until the dialog has armed the view, so the Set below reaches the event the loop
        // watches.
        while (g_cancel == nullptr)
            std::this_thread::yield();
        g_cancel.load()->Set();
    });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    canceller.join();
    EXPECT_TRUE(Saw("worker terminated"));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ProxyTest, CancelIsIgnoredWhileDisabledAndGivesOkWhenDone)
{
    thr::Event_t disabled(true, false);
    thr::Event_t ignored(true, false);
    thr::Event_t done(true, false);
    TestDialog_t dialog(
        [&](tui::ProgressDlgIntf_t& progress, tui::MessageBoxIntf_t&, dio::ReferenceIntf_t&) {
            progress.DisableCancel();
            disabled.Set();
            ignored.Wait(thr::Infinite);
            progress.SetPos(1); // served after the ignored cancel
            progress.EnableCancel();
            progress.SetDone();
            done.Set();
            for (;;)
                progress.SetPos(100);
        },
        m_reports);
    std::thread canceller([&] {
        disabled.Wait(thr::Infinite);
        g_cancel.load()->Set();
        // The dialog's loop resets the event when it takes the cancel; while cancel is disabled,
        // it takes no other action.
        while (g_cancel.load()->IsSet()) // the loop takes it and ignores it
            std::this_thread::yield();
        ignored.Set();
        // After SetDone a cancel ends the dialog with OK.
        done.Wait(thr::Infinite);
        g_cancel.load()->Set();
    });
    const int result = dialog.DoModal();
    canceller.join();
    EXPECT_TRUE(Saw("cancel off"));
    // The second cancel comes after SetDone, so the dialog ends with OK although cancel was
    // pressed.
    EXPECT_EQ(result, tui::IdOk);
}

TEST_F(ProxyTest, ReportsReachTheDialogsReporterWithEveryField)
{
    TestDialog_t dialog(
        [&](tui::ProgressDlgIntf_t& progress, tui::MessageBoxIntf_t&, dio::ReferenceIntf_t& fatal) {
            glo::Exception_t failure("SRC_File", 321, "broken", "sub-7");
            // Each proxy reporter sends its report when it is constructed, so two reports reach
            // the dialog's reporter in order.
            err::ProxyFatalDialog_t first(fatal, failure);
            err::ProxyFatalDialog_t second(fatal, "BIO_GpsXferThread", 257, std::string("Unknown error."));
            progress.Close();
        },
        m_reports);
    // Close without SetDone ends the dialog with Cancel.
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_EQ(m_reports[0].file, "SRC_File");
    EXPECT_EQ(m_reports[0].line, 321);
    EXPECT_EQ(m_reports[0].message, "broken");
    EXPECT_EQ(m_reports[0].subId, "sub-7");
    EXPECT_FALSE(m_reports[0].address);
    EXPECT_EQ(m_reports[1].file, "BIO_GpsXferThread");
    EXPECT_EQ(m_reports[1].line, 257);
    EXPECT_EQ(m_reports[1].message, "Unknown error.");
}

TEST_F(ProxyTest, DelayedDialogPastHalfWayStaysHidden)
{
    thr::Event_t timerFired(true, false);
    TestDialog_t dialog(
        [&](tui::ProgressDlgIntf_t& progress, tui::MessageBoxIntf_t&, dio::ReferenceIntf_t&) {
            progress.SetPos(60);
            // Nothing sets the event, so the wait only lets the 1000 ms show delay pass.
            timerFired.Wait(1500); // past the show delay, with room for a busy machine
            progress.SetDone();
            progress.Close();
        },
        m_reports, 1000);
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    // At 60 percent, past half way, the delayed dialog collapses instead of showing.
    EXPECT_TRUE(Saw("collapse"));
    EXPECT_FALSE(dialog.IsVisible());
}

TEST(ThreadTest, EndedThreadIsNotSignalled)
{
    static std::atomic<bool> ran{false};
    auto window = std::make_shared<afx::MessageQueue_t>();
    auto thread = std::make_unique<dio::Thread_t>([](void*) -> unsigned { ran = true; return 0; }, window,
                                                  dio::ProxyMessage, nullptr, false);
    while (!thread->HasEnded())
        std::this_thread::yield();
    // Stopping a thread that has already ended succeeds without waiting, and its terminate event
    // stays unset.
    EXPECT_TRUE(thread->Stop(0));
    EXPECT_FALSE(thread->TerminateEvent().IsSet());
    EXPECT_TRUE(ran);
    // A thread never resumed never runs and is not waited for.
    ran = false;
    thread = std::make_unique<dio::Thread_t>([](void*) -> unsigned { ran = true; return 0; }, window,
                                             dio::ProxyMessage, nullptr, true);
    // The thread was created suspended, so it is destroyed without ever running its procedure.
    thread.reset();
    EXPECT_FALSE(ran);
}

} // namespace
