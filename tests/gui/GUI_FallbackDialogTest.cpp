// The fallback error dialog: shown by a report when no error reporter can be started, from the
// user interface's thread or for a worker through its progress dialog; its copy button leaves
// the error log's exact bytes on the clipboard; its text box never keeps the focus.

#include "tests/gui/GUI_Support.h"
#include "tests/gui/GUI_TestDialog.h"

#include "afx/qt/AFX_InitControlMember.h"
#include "dio/DIO_Exception.h"
#include "err/ERR_LogFile.h"
#include "err/ERR_ProxyFatalDialog.h"
#include "err/qt/ERR_OldErrDlg.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/HostFiles.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Returns the clipboard's raw "text/plain" bytes rather than a QString, so a copy can be compared
// byte for byte with the log file on disk; when the clipboard holds no MIME data the result is an
// empty array.
QByteArray ClipboardBytes()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr ? data->data(QStringLiteral("text/plain")) : QByteArray();
}

// SetUp deletes the log folder so each test reads only the log its own report writes, and clears
// the clipboard so an earlier copy cannot satisfy a comparison; TearDown puts default-constructed
// hooks back in place of the Qt dialogs installed by SetUp.
class FallbackDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        err::InstallQtDialogs();
        std::error_code ignored;
        // The error_code overload keeps a missing folder, as on a first run, from throwing.
        fs::remove_all(err::LogFolderPath(), ignored);
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        err::SetFallbackDialog(err::FallbackDialog_t());
        err::SetMessageBox(err::MessageBox_t());
    }

    // Null while no dialog built from this template is shown; every gui::When predicate below
    // polls it.
    static QWidget* Dialog() { return gui::FindDialog(err::OldErrDlgTemplate); }
    static QPlainTextEdit& TextBox(QWidget& dialog)
    {
        return static_cast<QPlainTextEdit&>(afx::GetDlgItem(dialog, err::ItemReportText));
    }
    static QPushButton& Button(QWidget& dialog, unsigned id)
    {
        return static_cast<QPushButton&>(afx::GetDlgItem(dialog, id));
    }
    // The same expected headline serves the dialog's label and the text printed off the user
    // interface thread: release builds use resource 5606 as it stands, any other build type
    // formats 5611 with the support address.
    static std::string ExpectedHeadline()
    {
        const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
        if (info.GetBuildType() == "Release")
            return glo::StringResource_t(5606, GLO_HERE).GetText();
        return glo::StringResource_t(5611, GLO_HERE).Format(info.GetSupportAddress(), GLO_HERE);
    }
};

TEST_F(FallbackDialogTest, AReportShowsTheRecordAndCopiesTheLogsExactBytes)
{
    QString caption, headline, text;
    QByteArray copied;
    QWidget* focusAfterClick = nullptr;
    QWidget* focusAfterTab = nullptr;
    QWidget* ok = nullptr;
    // Registered before the report because the report does not return until the dialog is closed;
    // everything the action reads goes into locals that are checked once the report has returned.
    gui::When([] { return Dialog() != nullptr; },
              [&] {
                  QWidget& dialog = *Dialog();
                  caption = dialog.windowTitle();
                  headline = static_cast<QLabel&>(afx::GetDlgItem(dialog, err::ItemHeadline)).text();
                  text = TextBox(dialog).toPlainText();
                  ok = &Button(dialog, afx::IdOk);
                  gui::SaveScreenshot(dialog, "fallback_error_dialog");

                  // The window must be active before the clicks, or the focus checks would see no
                  // focus widget at all.
                  dialog.activateWindow();
                  EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
                  // Focus is tried twice, once by a mouse click on the viewport and once as if by
                  // Tab; after each, the focus must be on OK, as checked at the end.
                  QTest::mouseClick(TextBox(dialog).viewport(), Qt::LeftButton);
                  focusAfterClick = dialog.focusWidget();
                  TextBox(dialog).setFocus(Qt::TabFocusReason);
                  focusAfterTab = dialog.focusWidget();

                  // The clipboard is read right after Copy and before OK ends the dialog.
                  QTest::mouseClick(&Button(dialog, err::ItemCopy), Qt::LeftButton);
                  copied = ClipboardBytes();
                  QTest::mouseClick(ok, Qt::LeftButton);
              });
    // The exception is really thrown and caught so the report gets one that is in flight; building
    // FatalDialog_t shows the dialog, and it returns only after the action clicks OK.
    try {
        throw glo::Exception_t("GUI_Fallback", 77, "The receiver sent <nothing>.", "sub-1");
    } catch (const glo::Exception_t& failure) {
        err::FatalDialog_t report(failure);
    }
    EXPECT_EQ(Dialog(), nullptr) << "OK ends the dialog";
    EXPECT_EQ(caption, "Picora");
    EXPECT_EQ(headline.toStdString(), ExpectedHeadline());
    const std::string introduction = glo::StringResource_t(5608, GLO_HERE).GetText();
    // rfind with position 0 is a prefix test: the text must begin with the introduction, a blank
    // line, the App line and then "At: ".
    EXPECT_EQ(text.toStdString().rfind(introduction + "\n\nApp: Picora\nAt: ", 0), 0u) << text.toStdString();
    // The record's id is the module name upper-cased, then the line: "GUI_Fallback" and 77 give
    // "GUI_FALLBACK-77-".
    EXPECT_NE(text.indexOf("GUI_FALLBACK-77-"), -1);
    const std::string log = test::ReadHostFile(err::LogFilePath());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(copied.toStdString(), log) << "the log's own bytes, UTF-8 as written";
    EXPECT_NE(text.indexOf("The receiver sent <nothing>."), -1);
    EXPECT_EQ(focusAfterClick, ok) << "the text box never keeps the focus";
    EXPECT_EQ(focusAfterTab, ok);
}

// The failure's text in each text of the code page: the dialog shows it, and the log the copy
// button copies holds it in UTF-8.
TEST_F(FallbackDialogTest, TextsOfTheCodePageAreShownAndCopied)
{
    // The log folder is removed for each row, so the log copied for a row is written fresh by that
    // row's own report.
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(err::LogFolderPath(), ignored);
        QString text;
        QByteArray copied;
        gui::When([] { return Dialog() != nullptr; },
                  [&] {
                      QWidget& dialog = *Dialog();
                      text = TextBox(dialog).toPlainText();
                      QTest::mouseClick(&Button(dialog, err::ItemCopy), Qt::LeftButton);
                      copied = ClipboardBytes();
                      QTest::mouseClick(&Button(dialog, afx::IdOk), Qt::LeftButton);
                  });
        try {
            // row.text is in code page 1252, the code page main sets for these tests; the dialog
            // must show its UTF-8 form, row.utf8.
            throw glo::Exception_t("GUI_Fallback", 78, "Failed at " + row.text, "");
        } catch (const glo::Exception_t& failure) {
            err::FatalDialog_t report(failure);
        }
        // The leading newline ties the failure text to the start of a line of the record.
        EXPECT_NE(text.indexOf(QString::fromUtf8("\nFailed at " + row.utf8)), -1) << text.toStdString();
        // In the log the failure's text is wrapped in an Extra element, and the element must hold
        // the UTF-8 form.
        EXPECT_NE(copied.toStdString().find("<Extra>Failed at " + row.utf8 + "</Extra>"), std::string::npos)
            << copied.toStdString();
    }
}

TEST_F(FallbackDialogTest, CopyTakesALogOfSeveralMegabytesWholeAndAnEmptyLogCopiesNothing)
{
    // copies false means Copy must leave the clipboard's earlier text in place.
    struct Case_t {
        const char* name;
        std::string log;
        bool copies;
    };
    // 6u << 20 is 6,291,456 bytes; the line is appended until the string reaches at least that,
    // and each line carries a two-byte UTF-8 sequence so the copy cannot get by with ASCII alone.
    std::string large;
    large.reserve(6u << 20);
    while (large.size() < (6u << 20))
        large += "<Error><Message>Line \xc3\xa9 of a long log</Message></Error>\n";
    const Case_t cases[] = {{"several megabytes", large, true}, {"empty", std::string(), false}};
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text beforehand is what lets the empty case show that Copy put nothing on the
        // clipboard.
        QGuiApplication::clipboard()->setText("before");
        // Built directly with the log as its last argument, without a report, so the test decides
        // exactly what the log holds.
        err::OldErrDlg_t dialog("Picora", "Headline", "Error report:", "\nApp: Picora", c.log);
        gui::When([] { return Dialog() != nullptr; },
                  [&] {
                      QTest::mouseClick(&Button(*Dialog(), err::ItemCopy), Qt::LeftButton);
                      QTest::mouseClick(&Button(*Dialog(), afx::IdOk), Qt::LeftButton);
                  });
        // DoModal runs the dialog; the action registered just above clicks Copy and then OK, which
        // ends it.
        dialog.DoModal();
        if (c.copies)
            EXPECT_TRUE(ClipboardBytes().toStdString() == c.log);
        else
            EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    }
}

TEST_F(FallbackDialogTest, AWorkersProxiedReportOpensTheDialogOnTheUserInterfaceThread)
{
    // The progress dialog of gui::TestDialog_t needs the Qt views; the last two lines of the test
    // reset them.
    tui::InstallQtViews();
    bool onUiThread = false;
    std::string headline;
    // The worker reports through w.fatal, so the dialog must be opened on its behalf on the user
    // interface thread.
    gui::TestDialog_t dialog([&](gui::Worker_t& w) {
        w.progress.SetItemText(tui::ItemDetailText, "Reading images...");
        err::ProxyFatalDialog_t report(w.fatal, "BIO_GpsXferThread", 257, std::string("Unknown error."));
        w.progress.Close();
    });
    gui::When([] { return Dialog() != nullptr; },
              [&] {
                  // A widget's thread() is the thread it was created on, so this comparison tells
                  // where the dialog was built.
                  onUiThread = Dialog()->thread() == QApplication::instance()->thread();
                  QTest::mouseClick(&Button(*Dialog(), afx::IdOk), Qt::LeftButton);
              });
    // The worker closes its progress dialog once the report has returned, and DoModal then answers
    // IdCancel.
    EXPECT_EQ(dialog.DoModal(), tui::IdCancel);
    EXPECT_TRUE(onUiThread);
    EXPECT_NE(test::ReadHostFile(err::LogFilePath()).find("Unknown error."), std::string::npos);
    tui::SetViewFactory(tui::ViewFactory_t());
    tui::SetMessageBoxView(tui::MessageBoxView_t());
}

TEST_F(FallbackDialogTest, AReportOffTheUserInterfaceThreadBuildsNoWidgetAndPrintsItsText)
{
    // Standard error is captured around a report made on a plain std::thread, which is not the
    // thread that runs the QApplication.
    testing::internal::CaptureStderr();
    std::thread worker([] {
        // A worker whose hand-over to the user interface failed reports from its own thread.
        err::FatalDialog_t report(dio::WindowsError_t("DIO_UIAccessPoint", 40, dio::ErrorInvalidWindowHandle));
    });
    worker.join();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Dialog(), nullptr);
    // No top-level widget may be visible, which covers a dialog built off-thread under another
    // template as well.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
    EXPECT_NE(printed.find(ExpectedHeadline()), std::string::npos) << printed;
    // The printed record carries the same upper-cased module-and-line id as the dialog's:
    // "DIO_UIACCESSPOINT-40-".
    EXPECT_NE(printed.find("DIO_UIACCESSPOINT-40-"), std::string::npos) << printed;
}

} // namespace
