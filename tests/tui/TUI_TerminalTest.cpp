// The terminal program's messages and progress lines: texts of the program's code page reach the
// terminal as UTF-8, with nothing in them that steers it. The program links this with the code
// page it is run under.

#include "glo/GLO_Locale.h"
#include "tests/support/CodePageTexts.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

namespace {

TEST(Terminal, MessagesAndProgressLinesShowTheCodePageAsUtf8)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        SCOPED_TRACE(row.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(tui::ShowMessageBox("Saved " + row.text, tui::MbOk, 0), tui::IdOk);
        {
            const auto view = tui::MakeTerminalView();
            view->SetItemText(tui::ItemDetailText, "Reading " + row.text);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed, "Saved " + row.terminal + "\nReading " + row.terminal + "\n");
    }
}

} // namespace
