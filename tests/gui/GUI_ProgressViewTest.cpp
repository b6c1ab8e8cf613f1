// The progress dialog as a Qt window: a worker drives it through the proxies while its modal
// loop runs; Cancel, Escape, the close box and Enter; the show delay; the moving bands; and
// failures served on the UI thread.

#include "tests/gui/GUI_Support.h"
#include "tests/gui/GUI_TestDialog.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "dio/DIO_Exception.h"
#include "dio/DIO_Stack.h"
#include "glo/GLO_StringResource.h"
#include "thr/THR_Event.h"
#include "tui/qt/TUI_IndefiniteProgressCtrl.h"
#include "tui/qt/TUI_QtProgressView.h"
#include "xfr/XFR_ProgressDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using gui::TestDialog_t;

class ProgressViewTest : public testing::Test {
protected:
    void SetUp() override { tui::InstallQtViews(); }
    void TearDown() override
    {
        tui::SetViewFactory(tui::ViewFactory_t());
        tui::SetMessageBoxView(tui::MessageBoxView_t());
    }

    static QWidget* Dialog() { return gui::FindDialog(tui::TransferDialogTemplate); }
    static QString Text(QWidget& dialog, unsigned item)
    {
        return static_cast<QLabel&>(afx::GetDlgItem(dialog, item)).text();
    }
    static QPushButton& Cancel(QWidget& dialog)
    {
        return static_cast<QPushButton&>(afx::GetDlgItem(dialog, tui::ItemCancel));
    }
    static QProgressBar& Bar(QWidget& dialog)
    {
        return static_cast<QProgressBar&>(afx::GetDlgItem(dialog, tui::ItemProgressBar));
    }
};

// Each step is checked on the UI thread while the modal loop runs. The worker fills the window and
// waits. Enter pressed before SetDone must be ignored. Enter pressed after it ends the dialog with
// IdOk, and the Cancel button then carries the done caption and has focus.
TEST_F(ProgressViewTest, WorkerFillsTheWindowAndEnterEndsItWithOkOnceDone)
{
    // shown tells the UI side that the worker has sent everything. done holds the worker until the
    // UI side has checked the window and pressed Enter too early.
    thr::Event_t shown(true, false), done(true, false);
    TestDialog_t dialog([&](gui::Worker_t& w) {
        tui::ProgressDlgIntf_t& progress = w.progress;
        progress.SetTitle("Receiving images");
        // The detail text holds a non-ASCII byte; the check below expects it to appear as the
        // UTF-8 string.
        progress.SetItemText(tui::ItemDetailText, "Reading \"Caf\xe9\" from the receiver...");
        progress.SetItemText(tui::ItemStatusText, "Image 2 of 3");
        progress.SetItemText(tui::ItemPercentText, "42% (0:07 left)");
        progress.SetPos(42);
        shown.Set();
        done.Wait(thr::Infinite);
        progress.SetPos(100);
        progress.SetDone();
        // After SetDone the body never returns on its own. It keeps calling the proxy until the
        // dialog ends and stops it, which is what makes terminated true below.
        for (;;)
            progress.SetPos(100);
    });
    QString doneCaption;
    bool cancelFocused = false;
    // Waiting for the bar to read 42, not only for the event, matters because a position reaches
    // the bar a frame after SetPos.
    gui::When([&] { return shown.IsSet() && Dialog() != nullptr && Bar(*Dialog()).value() == 42; },
              [&] {
                  QWidget& window = *Dialog();
                  EXPECT_EQ(window.windowTitle(), "Receiving images");
                  EXPECT_EQ(Text(window, tui::ItemDetailText), QString::fromUtf8("Reading \"Café\" from the receiver..."));
                  EXPECT_EQ(Text(window, tui::ItemStatusText), "Image 2 of 3");
                  gui::SaveScreenshot(window, "progress_transfer");
                  // Enter before the end is ignored.
                  QTest::keyClick(&window, Qt::Key_Return);
                  // Releasing the worker lets it set 100 and SetDone, which the nested When waits
                  // for through IsDone and the bar value.
                  done.Set();
                  // The bar catches up with the last position within a frame.
                  gui::When([&] { return dialog.IsDone() && Bar(*Dialog()).value() == 100; },
                            [&] {
                                QWidget& w = *Dialog();
                                doneCaption = Cancel(w).text();
                                // Either the button's own focus or the application's focus widget
                                // counts as focused.
                                cancelFocused = Cancel(w).hasFocus() || QApplication::focusWidget() == &Cancel(w);
                                gui::SaveScreenshot(w, "progress_done");
                                QTest::keyClick(&w, Qt::Key_Enter);
                            });
              });
    // IdOk can only come from the second key, Enter after SetDone, because the earlier Return was
    // ignored.
    EXPECT_EQ(dialog.DoModal(), tui::IdOk);
    EXPECT_TRUE(dialog.terminated) << "the worker is stopped when the dialog ends";
    // After SetDone the Cancel caption must equal the text of string resource 5885.
    EXPECT_EQ(doneCaption.toStdString(), glo::StringResource_t(5885, GLO_HERE).GetText());
    EXPECT_TRUE(cancelFocused);
    EXPECT_EQ(Dialog(), nullptr) << "the window is gone when the dialog has ended";
}

// Each case shows the dialog with a delay and a single position. With no delay the window is up
// when the worker signals. With a delay, the window appears once the delay ends only if the
// position is still below 50; at exactly 50 it never appears.
TEST_F(ProgressViewTest, ShowDelayShowsOnlyWhatIsBelowHalfWayWhenItEnds)
{
    struct Case_t {
        const char* name;
        unsigned delay;
        std::uint32_t position;
        bool visibleAtFirstCall;
        bool visibleAfterDelay;
    };
    const Case_t cases[] = {
        {"no delay: visible from the start", 0, 10, true, true},
        // The delay is long enough that a loaded machine still sets the position before it ends.
        {"below half-way when the delay ends", 1000, 49, false, true},
        {"half-way when the delay ends: never shown", 1000, 50, false, false},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        thr::Event_t first(true, false), later(true, false);
        std::atomic<bool> visibleFirst{false};
        TestDialog_t dialog(
            [&](gui::Worker_t& w) {
        tui::ProgressDlgIntf_t& progress = w.progress;
                // This single position is all the dialog knows when the delay ends, so it alone
                // decides whether the window is shown.
                progress.SetPos(c.position);
                first.Set();
                later.Wait(thr::Infinite);
                progress.Close();
            },
            c.delay);
        bool visibleLater = false;
        gui::When([&] { return first.IsSet(); },
                  [&] {
                      // The worker has already called SetPos when first is set, so this records
                      // whether the window came up on that first call.
                      visibleFirst = Dialog() != nullptr;
                      if (c.visibleAfterDelay) {
                          // A case that expects the window waits for it, for up to the delay plus
                          // five seconds. A case that expects none waits the delay plus 300 ms and
                          // then checks that the window is still absent.
                          visibleLater = QTest::qWaitFor([] { return Dialog() != nullptr; },
                                                         static_cast<int>(c.delay) + 5000);
                      } else {
                          QTest::qWait(static_cast<int>(c.delay) + 300);
                          visibleLater = Dialog() != nullptr;
                      }
                      // The worker closes the dialog only after the checks, so Close also has to
                      // end a dialog whose window never appeared.
                      later.Set();
                  });
        EXPECT_EQ(dialog.DoModal(), tui::IdCancel) << "Close ends even a dialog never shown";
        EXPECT_EQ(visibleFirst.load(), c.visibleAtFirstCall);
        EXPECT_EQ(visibleLater, c.visibleAfterDelay);
    }
}

// With Cancel disabled, the close box hint is removed, and Escape, close() and a click on Cancel
// all leave the dialog running. After EnableCancel and SetDone the close box returns, and Escape
// ends the dialog with IdOk.
TEST_F(ProgressViewTest, WhileCancelIsDisabledNeitherEscapeNorCloseBoxNorCancelEndTheDialog)
{
    thr::Event_t disabled(true, false), tried(true, false), enabled(true, false);
    TestDialog_t dialog([&](gui::Worker_t& w) {
        tui::ProgressDlgIntf_t& progress = w.progress;
        progress.DisableCancel();
        disabled.Set();
        tried.Wait(thr::Infinite);
        progress.EnableCancel();
        progress.SetDone();
        enabled.Set();
        for (;;)
            progress.SetPos(100);
    });
    bool stillRunning = false;
    gui::When([&] { return disabled.IsSet() && Dialog() != nullptr; },
              [&] {
                  QWidget& window = *Dialog();
                  EXPECT_FALSE(Cancel(window).isEnabled());
                  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint)) << "no close box";
                  // All three ways to cancel are tried in a row. The 50 ms wait gives their events
                  // time to be handled before stillRunning is read.
                  QTest::keyClick(&window, Qt::Key_Escape);
                  window.close();
                  QTest::mouseClick(&Cancel(window), Qt::LeftButton);
                  QTest::qWait(50);
                  stillRunning = !dialog.HasEnded() && Dialog() != nullptr;
                  tried.Set();
                  // The nested wait needs all three conditions: the worker re-enabled Cancel, the
                  // window still exists, and the dialog is done, so Escape now means OK.
                  gui::When([&] { return enabled.IsSet() && Dialog() != nullptr && dialog.IsDone(); },
                            [&] {
                                EXPECT_TRUE(Dialog()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
                                QTest::keyClick(Dialog(), Qt::Key_Escape);
                            });
              });
    EXPECT_EQ(dialog.DoModal(), tui::IdOk) << "Escape after SetDone ends the dialog with OK";
    EXPECT_TRUE(stillRunning);
}

// A worker that never stops by itself is still ended by Cancel. The position cycles through 0 to
// 99, so it stays in range forever.
TEST_F(ProgressViewTest, CancelDuringAnEndlessWorkerEndsTheDialogAndStopsIt)
{
    thr::Event_t started(true, false);
    TestDialog_t dialog([&](gui::Worker_t& w) {
        tui::ProgressDlgIntf_t& progress = w.progress;
        started.Set();
        for (std::uint32_t i = 0;; i = (i + 1) % 100)
            progress.SetPos(i);
    });
    gui::When([&] { return started.IsSet() && Dialog() != nullptr; },
              [&] { QTest::mouseClick(&Cancel(*Dialog()), Qt::LeftButton); });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    // terminated is set only when the body leaves through glo::Terminate_t, so it proves the
    // worker was stopped, not that it finished.
    EXPECT_TRUE(dialog.terminated);
    EXPECT_FALSE(dialog.WorkerRunning());
}

TEST_F(ProgressViewTest, CloseBoxCancelsLikeTheButton)
{
    thr::Event_t started(true, false);
    TestDialog_t dialog([&](gui::Worker_t& w) {
        tui::ProgressDlgIntf_t& progress = w.progress;
        progress.SetPos(5);
        started.Set();
        for (;;)
            progress.SetPos(6);
    });
    // close() on the window stands for the close box. It must give the same IdCancel and stop the
    // worker as the Cancel button does.
    gui::When([&] { return started.IsSet() && Dialog() != nullptr; }, [&] { Dialog()->close(); });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_TRUE(dialog.terminated);
}

// A worker waiting for the answer of its message box cannot be stopped until the box has its
// answer: Cancel in any form is refused while the box is open, and works once it is answered.
TEST_F(ProgressViewTest, CancelIsRefusedWhileAWorkersMessageBoxWaitsForItsAnswer)
{
    thr::Event_t answered(true, false);
    std::atomic<int> answer{0};
    TestDialog_t dialog([&](gui::Worker_t& w) {
        w.progress.SetPos(20);
        // Show blocks the worker thread until the box on the UI thread is answered.
        answer = w.box.Show("Replace the image on the receiver?", afx::MbYesNoCancel | afx::MbIconQuestion, 0);
        answered.Set();
        for (;;)
            w.progress.SetPos(21);
    });
    bool boxStayed = false, dialogRan = false;
    gui::When([] { return gui::FindMessageBox() != nullptr && Dialog() != nullptr; },
              [&] {
                  QWidget& window = *Dialog();
                  QWidget* box = gui::FindMessageBox();
                  // Every way the progress window is cancelled, sent past the box's modality.
                  Cancel(window).click();
                  QTest::keyClick(&window, Qt::Key_Escape);
                  window.close();
                  QTest::qWait(50);
                  boxStayed = gui::FindMessageBox() == box;
                  dialogRan = !dialog.HasEnded();
                  // Answering No frees the worker. Only after answered is set does a real mouse
                  // click on Cancel end the dialog.
                  gui::ClickMessageBoxButton(*box, afx::IdNo);
                  gui::When([&] { return answered.IsSet(); },
                            [&] { QTest::mouseClick(&Cancel(*Dialog()), Qt::LeftButton); });
              });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_TRUE(boxStayed);
    EXPECT_TRUE(dialogRan);
    EXPECT_EQ(answer.load(), afx::IdNo);
    EXPECT_TRUE(dialog.terminated);
    EXPECT_FALSE(dialog.WorkerRunning());
}

// A failure served on the UI thread ends the loop; DoModal raises it once the worker is stopped.
TEST_F(ProgressViewTest, FailuresServedOnTheUserInterfaceThreadLeaveThroughDoModal)
{
    // A raw call to the progress dialog's reference: an operation and what follows it.
    const auto rawCall = [](gui::Worker_t& w, std::uint32_t operation, bool extraByte) {
        // The reference names the progress dialog object by its kind and id 1 over the worker's
        // access point. This lets a case send any operation and stack, bypassing the typed proxy.
        dio::RemoteReference_t reference({dio::KindProgressDlg, 1}, w.accessPoint);
        dio::Stack_t stack;
        if (extraByte)
            stack.PushByte(7);
        dio::Proxy_t(reference).Call(operation, stack);
    };
    struct Case_t {
        const char* name;
        std::function<void(gui::Worker_t&)> call;
        bool marshalling; // dio::Exception_t, else glo::Assert_t
    };
    // The item case must raise glo::Assert_t. The two raw calls, an unknown operation and
    // OpSetDone with a stray byte, must raise dio::Exception_t.
    const Case_t cases[] = {
        {"an item the layout lacks", [](gui::Worker_t& w) { w.progress.SetItemText(5999, "x"); }, false},
        {"an unknown operation", [&](gui::Worker_t& w) { rawCall(w, 10, false); }, true},
        {"left-over bytes", [&](gui::Worker_t& w) { rawCall(w, tui::OpSetDone, true); }, true},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog_t dialog([&](gui::Worker_t& w) {
            w.progress.SetPos(3);
            c.call(w);
            for (;;)
                w.progress.SetPos(4);
        });
        bool raised = false;
        // raised becomes true only when the caught type matches the case. A failure of the other
        // kind leaves it false, and any other type escapes and fails the test.
        try {
            dialog.DoModal();
        } catch (const dio::Exception_t&) {
            raised = c.marshalling;
        } catch (const glo::Assert_t&) {
            raised = !c.marshalling;
        }
        EXPECT_TRUE(raised);
        // When DoModal throws, the worker must already be stopped and the window gone.
        EXPECT_FALSE(dialog.WorkerRunning()) << "the worker is stopped before the failure leaves";
        EXPECT_EQ(Dialog(), nullptr);
    }
}

// Positions reach the bar a frame after they come, but not when the dialog is done or ends:
// the done dialog shows where the work ended, and the ended one keeps it.
TEST_F(ProgressViewTest, TheBarTakesTheLastPositionAtOnceWhenTheDialogIsDoneOrEnds)
{
    // The view is driven directly, without a dialog or worker, so every call runs on the test
    // thread.
    struct Case_t {
        const char* name;
        void (*finish)(tui::QtProgressView_t& view);
        bool visible;
    };
    const Case_t cases[] = {
        {"done", [](tui::QtProgressView_t& view) { view.FocusCancel(); }, true},
        {"ended", [](tui::QtProgressView_t& view) { view.Ended(tui::IdOk); }, false},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        tui::QtProgressView_t view({tui::TransferDialogTemplate, 0});
        view.Show();
        view.SetPos(37);
        // Straight after SetPos the bar still reads 0, because the position waits for the next
        // frame.
        EXPECT_EQ(Bar(view.Window()).value(), 0) << "a frame later";
        // FocusCancel, the done state, and Ended both push the waiting 37 into the bar at once.
        // Only the done view stays visible.
        c.finish(view);
        EXPECT_EQ(Bar(view.Window()).value(), 37);
        EXPECT_EQ(view.Window().isVisible(), c.visible);
        if (c.visible)
            gui::SaveScreenshot(view.Window(), "progress_done_at_once");
    }
}

// The dialog's window is kept past the end of the modal loop. A call posted to it then fails with
// a Windows error, and once the dialog object is destroyed the window reports IsClosed.
TEST_F(ProgressViewTest, ACallPostedAfterTheDialogEndedIsRefused)
{
    afx::Window_t window;
    {
        TestDialog_t dialog([&](gui::Worker_t& w) {
            w.progress.Close();
        });
        EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
        window = dialog.Window();
        const thr::Event_t abort(true, false);
        // This access point targets the ended dialog's window with the same proxy message a worker
        // would use.
        dio::UIAccessPoint_t late(window, dio::ProxyMessage, abort);
        dio::Stack_t stack;
        EXPECT_THROW(late.Call(stack), dio::WindowsError_t) << "the dialog still exists, its window does not";
    }
    EXPECT_TRUE(window->IsClosed());
}

// Runs the indefinite mode with no delay. The bands must move on their own timer. Each tick shifts
// the whole picture right by one pixel, the picture after Period ticks equals the first, and a
// tick while stopped changes nothing.
TEST_F(ProgressViewTest, MovingBandsStepOnePixelAndRepeatEvery26)
{
    thr::Event_t started(true, false), checked(true, false);
    TestDialog_t dialog(
        [&](gui::Worker_t& w) {
            w.progress.SetTitle("Searching");
            w.progress.SetItemText(tui::ItemDetailText, "Looking for the receiver...");
            w.progress.StartIndefinite();
            started.Set();
            checked.Wait(thr::Infinite);
            w.progress.StopIndefinite();
            w.progress.Close();
        },
        0, 1);
    gui::When([&] { return started.IsSet() && Dialog() != nullptr; },
              [&] {
                  QWidget& window = *Dialog();
                  // The bar item must be the indefinite control in this mode. The datatransfer
                  // test checks the opposite for its layout.
                  auto* bands = dynamic_cast<tui::IndefiniteProgressCtrl_t*>(&Bar(window));
                  ASSERT_NE(bands, nullptr);
                  EXPECT_TRUE(bands->IsRunning());
                  // The timer runs on its own too: the offset moves while the loop runs.
                  const int before = bands->Offset();
                  EXPECT_TRUE(QTest::qWaitFor([&] { return bands->Offset() != before; }, 5000));
                  gui::SaveScreenshot(window, "progress_bands");

                  // Successive ticks, grabbed: each frame is the one before moved right by a pixel.
                  std::vector<QImage> frames;
                  // Toggling the control off and on before the frames are grabbed by hand.
                  bands->SetRunning(false);
                  bands->SetRunning(true);
                  // Period + 1 frames are grabbed, from tick 0 to tick Period. Calling OnTimer
                  // with the control's own timer id advances exactly one tick between grabs, with
                  // no wait for the real timer.
                  for (int tick = 0; tick <= tui::IndefiniteProgressCtrl_t::Period; ++tick) {
                      frames.push_back(bands->grab().toImage().convertToFormat(QImage::Format_RGB32));
                      bands->OnTimer(bands->TimerId());
                  }
                  const QImage& first = frames.front();
                  gui::SaveScreenshot(*bands, "progress_bands_bar");
                  EXPECT_TRUE(gui::HasSeveralColours(first));
                  for (int tick = 1; tick < tui::IndefiniteProgressCtrl_t::Period; ++tick) {
                      const QImage& a = frames[static_cast<std::size_t>(tick - 1)];
                      const QImage& b = frames[static_cast<std::size_t>(tick)];
                      bool shifted = true;
                      // Column 0 is skipped because new pixels enter there. Every other pixel of b
                      // must equal the pixel one column to its left in a.
                      for (int y = 0; y < a.height() && shifted; ++y)
                          for (int x = 1; x < a.width() && shifted; ++x)
                              shifted = b.pixel(x, y) == a.pixel(x - 1, y);
                      EXPECT_TRUE(shifted) << "tick " << tick;
                      // Frames must also differ, so that a blank or frozen bar cannot pass the
                      // shift check.
                      EXPECT_NE(a, b);
                  }
                  EXPECT_EQ(frames.back(), first) << "the pattern repeats after 26 ticks";

                  // Stopped, the timer still fires and is ignored.
                  bands->SetRunning(false);
                  const int stopped = bands->Offset();
                  bands->OnTimer(bands->TimerId());
                  EXPECT_EQ(bands->Offset(), stopped);
                  bands->SetRunning(true);
                  checked.Set();
              });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
}

// Shows the data transfer layout with no worker. StopWorker does nothing, and the test sets the
// title, text and position from the UI thread. The layout must hold every item, with an ordinary
// determinate bar.
TEST_F(ProgressViewTest, DatabaseTransferLayoutHasEveryItemAndADeterminateBar)
{
    class Dialog_t : public xfr::ProgressDlg_t {
    public:
        Dialog_t() : xfr::ProgressDlg_t(0, 0) {}
        void StopWorker() override {}
    };
    Dialog_t dialog;
    gui::When([] { return gui::FindDialog(xfr::ProgressDlgTemplate) != nullptr; },
              [&] {
                  QWidget& window = *gui::FindDialog(xfr::ProgressDlgTemplate);
                  for (unsigned item : {tui::ItemProgressBar, tui::ItemPercentText, tui::ItemStatusText,
                                        tui::ItemDetailText, tui::ItemCancel})
                      EXPECT_NE(afx::FindControl(window, item), nullptr) << item;
                  // The cast must fail, which shows the bar here is not the indefinite control.
                  EXPECT_EQ(dynamic_cast<tui::IndefiniteProgressCtrl_t*>(&Bar(window)), nullptr);
                  dialog.SetTitle("Receive Data");
                  dialog.SetItemText(tui::ItemStatusText, "Waypoints");
                  dialog.SetPos(30);
                  // The bar shows the position a frame later.
                  EXPECT_TRUE(QTest::qWaitFor([&] { return Bar(window).value() == 30; }, 5000));
                  gui::SaveScreenshot(window, "progress_database_transfer");
                  QTest::mouseClick(&Cancel(window), Qt::LeftButton);
              });
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
}

} // namespace
