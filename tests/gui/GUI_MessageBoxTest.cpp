// Message boxes as Qt message boxes: every button set and icon of the box type, the answer as
// the button's id, Escape, the default button, texts from the system code page, a box asked
// for off the user interface's thread, and the insert-disk prompt a worker asks.

#include "tests/gui/GUI_Support.h"
#include "tests/gui/GUI_TestDialog.h"

#include "afx/qt/AFX_MessageBox.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_MediaPrompter.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// type combines a button-set flag with an icon flag; buttons lists the ids the box must offer, and
// icon is the Qt icon the flags must map to.
struct BoxCase_t {
    const char* name;
    std::uint32_t type;
    std::vector<int> buttons;
    QMessageBox::Icon icon;
};

// One row per button set; the "ok" row sets no icon flag, so its box must have no icon.
const BoxCase_t BoxCases[] = {
    {"ok", afx::MbOk, {afx::IdOk}, QMessageBox::NoIcon},
    {"ok_cancel", afx::MbOkCancel | afx::MbIconInformation, {afx::IdOk, afx::IdCancel}, QMessageBox::Information},
    {"abort_retry_ignore", afx::MbAbortRetryIgnore | afx::MbIconError, {afx::IdAbort, afx::IdRetry, afx::IdIgnore},
     QMessageBox::Critical},
    {"yes_no_cancel", afx::MbYesNoCancel | afx::MbIconQuestion, {afx::IdYes, afx::IdNo, afx::IdCancel},
     QMessageBox::Question},
    {"yes_no", afx::MbYesNo | afx::MbIconWarning, {afx::IdYes, afx::IdNo}, QMessageBox::Warning},
    {"retry_cancel", afx::MbRetryCancel | afx::MbIconWarning, {afx::IdRetry, afx::IdCancel}, QMessageBox::Warning},
    {"cancel_try_continue", afx::MbCancelTryContinue | afx::MbIconError,
     {afx::IdCancel, afx::IdTryAgain, afx::IdContinue}, QMessageBox::Critical},
};

// Each button's id is read from its objectName as an integer, and the ids are sorted so the order
// the buttons are laid out in does not matter; a name that is not a number reads as 0.
std::vector<int> ButtonsOf(QWidget& box)
{
    std::vector<int> ids;
    for (QAbstractButton* button : static_cast<QMessageBox&>(box).buttons())
        ids.push_back(button->objectName().toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every button of every type is clicked once, and ShowMessageBox must return exactly the clicked
// button's id.
TEST(MessageBoxTest, EachTypeShowsItsButtonsAndIconAndAnswersWithTheChosenButton)
{
    for (const BoxCase_t& c : BoxCases) {
        for (int chosen : c.buttons) {
            SCOPED_TRACE(std::string(c.name) + " clicking " + std::to_string(chosen));
            std::vector<int> shown;
            QString caption;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            gui::When([] { return gui::FindMessageBox() != nullptr; },
                      [&] {
                          QWidget& box = *gui::FindMessageBox();
                          shown = ButtonsOf(box);
                          caption = box.windowTitle();
                          icon = static_cast<QMessageBox&>(box).icon();
                          // One screenshot per type, taken only for its first button.
                          if (chosen == c.buttons.front())
                              gui::SaveScreenshot(box, std::string("message_box_") + c.name);
                          gui::ClickMessageBoxButton(box, chosen);
                      });
            // The box appears inside this call and is answered by the action registered above,
            // before the call returns.
            EXPECT_EQ(afx::ShowMessageBox("The receiver did not answer.", c.type, 0), chosen);
            std::vector<int> expected = c.buttons;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(caption, "Picora");
            EXPECT_EQ(icon, c.icon);
        }
    }
}

TEST(MessageBoxTest, EscapeAnswersCancelOrOkAndIsIgnoredWhereTheBoxHasNeither)
{
    struct Case_t {
        std::uint32_t type;
        int answer;      // after Escape
        bool escapeEnds; // else the test clicks this answer after Escape did nothing
    };
    // Escape ends an OK box with IdOk, and boxes with Cancel with IdCancel; Yes/No and
    // Abort/Retry/Ignore have neither, so the box must stay open, and the test then clicks the
    // listed answer.
    const Case_t cases[] = {
        {afx::MbOk, afx::IdOk, true},
        {afx::MbOkCancel, afx::IdCancel, true},
        {afx::MbYesNoCancel, afx::IdCancel, true},
        {afx::MbYesNo, afx::IdYes, false},
        {afx::MbAbortRetryIgnore, afx::IdRetry, false},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.type);
        bool stayed = false;
        gui::When([] { return gui::FindMessageBox() != nullptr; },
                  [&] {
                      QWidget* box = gui::FindMessageBox();
                      // close() comes after Escape because a window close must be ignored in the
                      // same cases; the 20 ms wait lets a box that does close go away before it is
                      // looked for again.
                      QTest::keyClick(box, Qt::Key_Escape);
                      box->close();
                      QTest::qWait(20);
                      // stayed is true only when the very same box is still shown.
                      stayed = gui::FindMessageBox() == box;
                      if (stayed)
                          gui::ClickMessageBoxButton(*box, c.answer);
                  });
        EXPECT_EQ(afx::ShowMessageBox("Escape?", c.type, 0), c.answer);
        EXPECT_EQ(stayed, !c.escapeEnds);
    }
}

// MbDefButton2 on a Yes/No box makes the second button, No, the default, so Return must answer
// IdNo.
TEST(MessageBoxTest, TheDefaultButtonAnswersEnter)
{
    gui::When([] { return gui::FindMessageBox() != nullptr; },
              [] {
                  auto* box = static_cast<QMessageBox*>(gui::FindMessageBox());
                  ASSERT_NE(box->defaultButton(), nullptr);
                  EXPECT_EQ(box->defaultButton()->objectName().toInt(), afx::IdNo);
                  QTest::keyClick(box, Qt::Key_Return);
              });
    EXPECT_EQ(afx::ShowMessageBox("Replace the files?", afx::MbYesNo | afx::MbDefButton2, 0), afx::IdNo);
}

// Bytes 0xE9 and 0x80 must read as "é" and "€", as the expected string shows.
TEST(MessageBoxTest, TextsInCodePage1252ReadRightAndUnassignedBytesAreTheirControlCharacters)
{
    QString text;
    gui::When([] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  auto* box = static_cast<QMessageBox*>(gui::FindMessageBox());
                  text = box->text();
                  gui::SaveScreenshot(*box, "message_box_code_page");
                  gui::ClickMessageBoxButton(*box, afx::IdOk);
              });
    // 0x81 and 0x9D are bytes code page 1252 leaves unassigned: U+0081 and U+009D, as on Windows.
    afx::ShowMessageBox("The image \"Caf\xe9 \x80\x81\x9d\" was saved.", afx::MbOk | afx::MbIconInformation, 0);
    EXPECT_EQ(text, QString::fromUtf8("The image \"Café €\u0081\u009d\" was saved."));
}

// On a thread with no way to the user, the answer depends on the buttons: OK gives IdOk, Yes/No
// gives IdNo, Abort/Retry/Ignore gives IdAbort, and Yes/No/Cancel gives IdCancel.
TEST(MessageBoxTest, OffTheUserInterfaceThreadNoWidgetIsBuiltAndAQuestionSaysHowItWasAnswered)
{
    // A worker asks through its dialog's box; a box asked for on a thread with no way to the
    // user is no silent answer: the text goes to standard error, and a question says there
    // which button was taken for it.
    struct Case_t {
        // Same packed flags as BoxCase_t::type.
        std::uint32_t type;
        int answer;
        const char* said; // the button named as taken; null for a box that asks nothing
    };
    const Case_t cases[] = {{afx::MbOk, afx::IdOk, nullptr},
                            {afx::MbYesNo, afx::IdNo, "No"},
                            {afx::MbAbortRetryIgnore, afx::IdAbort, "Abort"},
                            {afx::MbYesNoCancel, afx::IdCancel, "Cancel"}};
    for (const Case_t& c : cases) {
        int answer = 0;
        testing::internal::CaptureStderr();
        // answer is captured by reference and read only after join, so the worker's write has
        // finished before it is checked.
        std::thread worker([&] { answer = afx::ShowMessageBox("From a worker: Caf\xe9", c.type, 0); });
        worker.join();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(printed.find("From a worker: Café"), std::string::npos) << printed;
        // Resource 9756 is formatted with the button's name; for the OK box the name is empty, and
        // the formatted note must then be absent from the output.
        const std::string note = glo::StringResource_t(9756, GLO_HERE).Format(c.said ? c.said : "", GLO_HERE);
        EXPECT_EQ(printed.find(note) != std::string::npos, c.said != nullptr) << printed;
        EXPECT_EQ(gui::FindMessageBox(), nullptr);
    }
}

// The prompter is called twice with "%s" standing for "/media/cdrom"; the first box is cancelled
// and the second accepted, so the answers must be IdCancel then IdOk, in that order.
TEST(MessageBoxTest, TheInsertDiskPromptOfAWorkerIsAskedOverItsDialogAndAnswered)
{
    tui::InstallQtViews();
    std::vector<int> answers;
    gui::TestDialog_t dialog([&](gui::Worker_t& w) {
        w.progress.SetItemText(tui::ItemDetailText, "Building the map image...");
        // Deep inside the worker, with nothing handed down: the process's default prompter.
        for (int i = 0; i < 2; ++i)
            answers.push_back(mpl::DefaultPrompter().Prompt("The maps are needed. Please insert %s and press OK.",
                                                             "/media/cdrom"));
        w.progress.Close();
    });
    struct Seen_t {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        std::vector<int> buttons;
    };
    std::vector<Seen_t> seen;
    // A std::function so the lambda can call itself: after answering the first box it registers
    // again for the second, which the worker opens only once its first prompt has returned.
    std::function<void()> answerBoxes = [&] {
        gui::When([] { return gui::FindMessageBox() != nullptr; },
                  [&] {
                      auto& box = static_cast<QMessageBox&>(*gui::FindMessageBox());
                      seen.push_back({box.windowTitle(), box.text(), box.icon(), ButtonsOf(box)});
                      // The number of boxes already seen decides the answer: Cancel for the first,
                      // OK for the second.
                      if (seen.size() == 1) {
                          gui::SaveScreenshot(box, "insert_medium_prompt");
                          gui::ClickMessageBoxButton(box, afx::IdCancel);
                          answerBoxes();
                      } else {
                          gui::ClickMessageBoxButton(box, afx::IdOk);
                      }
                  });
    };
    answerBoxes();
    // The worker closes its progress dialog after both prompts, which makes DoModal return
    // IdCancel.
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_EQ(answers, (std::vector<int>{afx::IdCancel, afx::IdOk}));
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen_t& box : seen) {
        EXPECT_EQ(box.caption, "Insert Medium");
        EXPECT_EQ(box.text, "The maps are needed. Please insert /media/cdrom and press OK.");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        // Both prompts must have offered exactly OK and Cancel; ButtonsOf sorts the ids, so the
        // order of the buttons on screen does not matter.
        EXPECT_EQ(box.buttons, (std::vector<int>{afx::IdOk, afx::IdCancel}));
    }
    tui::SetViewFactory(tui::ViewFactory_t());
    tui::SetMessageBoxView(tui::MessageBoxView_t());
}

// The worker's second box is shown with ShowAsync, and its return value is not used; boxes
// reaching 2 proves it was shown over the progress dialog as well.
TEST(MessageBoxTest, AWorkersBoxIsShownOverItsProgressDialogAndAnswered)
{
    tui::InstallQtViews();
    int answer = 0;
    gui::TestDialog_t dialog([&](gui::Worker_t& w) {
        w.progress.SetItemText(tui::ItemDetailText, "Writing images...");
        answer = w.box.Show("Replace the image on the receiver?", afx::MbYesNo | afx::MbIconQuestion, 0);
        w.box.ShowAsync("Done.", afx::MbOk, 0);
        w.progress.Close();
    });
    int boxes = 0;
    std::function<void()> answerBoxes = [&] {
        gui::When([] { return gui::FindMessageBox() != nullptr; },
                  [&] {
                      QWidget& box = *gui::FindMessageBox();
                      ++boxes;
                      // The question is answered No, which Show must return to the worker; the
                      // second box is answered OK.
                      gui::ClickMessageBoxButton(box, boxes == 1 ? afx::IdNo : afx::IdOk);
                      if (boxes == 1)
                          answerBoxes();
                  });
    };
    answerBoxes();
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_EQ(answer, afx::IdNo);
    // Exactly two boxes: the question and the one shown with ShowAsync.
    EXPECT_EQ(boxes, 2);
    tui::SetViewFactory(tui::ViewFactory_t());
    tui::SetMessageBoxView(tui::MessageBoxView_t());
}

} // namespace
