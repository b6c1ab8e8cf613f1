// Message boxes as Qt message boxes: every button set and icon of the box type, the answer as
// the button's id, Escape, the default button, texts from the system code page, and a box
// asked for off the user interface's thread.

#include "tests/gui/GUI_Support.h"
#include "tests/gui/GUI_TestDialog.h"

#include "afx/qt/AFX_MessageBox.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct BoxCase_t {
    const char* name;
    std::uint32_t type;
    std::vector<int> buttons;
    QMessageBox::Icon icon;
};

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

std::vector<int> ButtonsOf(QWidget& box)
{
    std::vector<int> ids;
    for (QAbstractButton* button : static_cast<QMessageBox&>(box).buttons())
        ids.push_back(button->objectName().toInt());
    std::sort(ids.begin(), ids.end());
    return ids;
}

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
                          if (chosen == c.buttons.front())
                              gui::SaveScreenshot(box, std::string("message_box_") + c.name);
                          gui::ClickMessageBoxButton(box, chosen);
                      });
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
                      QTest::keyClick(box, Qt::Key_Escape);
                      box->close();
                      QTest::qWait(20);
                      stayed = gui::FindMessageBox() == box;
                      if (stayed)
                          gui::ClickMessageBoxButton(*box, c.answer);
                  });
        EXPECT_EQ(afx::ShowMessageBox("Escape?", c.type, 0), c.answer);
        EXPECT_EQ(stayed, !c.escapeEnds);
    }
}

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

TEST(MessageBoxTest, TextsInCodePage1252ReadRightAndUnreadableBytesShowAsQuestionMarks)
{
    QString text;
    gui::When([] { return gui::FindMessageBox() != nullptr; },
              [&] {
                  auto* box = static_cast<QMessageBox*>(gui::FindMessageBox());
                  text = box->text();
                  gui::SaveScreenshot(*box, "message_box_code_page");
                  gui::ClickMessageBoxButton(*box, afx::IdOk);
              });
    // 0x81 and 0x9D have no character in code page 1252.
    afx::ShowMessageBox("The image \"Caf\xe9 \x80\x81\x9d\" was saved.", afx::MbOk | afx::MbIconInformation, 0);
    EXPECT_EQ(text, QString::fromUtf8("The image \"Café €??\" was saved."));
}

TEST(MessageBoxTest, OffTheUserInterfaceThreadNoWidgetIsBuiltAndTheTextGoesToStandardError)
{
    struct Case_t {
        std::uint32_t type;
        int answer;
    };
    const Case_t cases[] = {{afx::MbOk, afx::IdOk},
                            {afx::MbYesNo, afx::IdNo},
                            {afx::MbAbortRetryIgnore, afx::IdAbort},
                            {afx::MbYesNoCancel, afx::IdCancel}};
    for (const Case_t& c : cases) {
        int answer = 0;
        testing::internal::CaptureStderr();
        std::thread worker([&] { answer = afx::ShowMessageBox("From a worker: Caf\xe9", c.type, 0); });
        worker.join();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_NE(printed.find("From a worker: Café"), std::string::npos) << printed;
        EXPECT_EQ(gui::FindMessageBox(), nullptr);
    }
}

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
                      gui::ClickMessageBoxButton(box, boxes == 1 ? afx::IdNo : afx::IdOk);
                      if (boxes == 1)
                          answerBoxes();
                  });
    };
    answerBoxes();
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_EQ(answer, afx::IdNo);
    EXPECT_EQ(boxes, 2);
    tui::SetViewFactory(tui::ViewFactory_t());
    tui::SetMessageBoxView(tui::MessageBoxView_t());
}

} // namespace
