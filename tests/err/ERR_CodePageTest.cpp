// Texts of the program's code page through the fatal-error report: the log holds them as UTF-8
// byte for byte and gives them back whole, and the fallback dialog and the terminal show them.
// The program links this with the code page it is run under.

#include "err/ae1/AE1_ErrorReport.h"
#include "glo/GLO_Locale.h"
#include "tests/err/ERR_ReportFixture.h"
#include "tests/support/CodePageTexts.h"
#include "xml/XML_ParserStringConverter.h"

namespace {

using namespace errtest;

TEST_F(ErrorReport, TextsOfTheCodePageSurviveTheLogTheDialogAndTheTerminal)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue; // a failure's text is the program's own
        SCOPED_TRACE(row.name);
        fs::remove(err::LogFilePath());
        shown.clear();
        Fail("Failure in " + row.text);

        EXPECT_NE(Log().find("<Extra>Failure in " + row.utf8 + "</Extra>"), std::string::npos) << Log();
        {
            err::LogFile_t log;
            ASSERT_NE(log.GetDocument(), nullptr);
            ASSERT_EQ(log.GetDocument()->errors.size(), 1u);
            const auto& extra = log.GetDocument()->errors[0].exception.extra;
            ASSERT_TRUE(extra.IsPresent());
            ASSERT_EQ(extra.Get().texts.size(), 1u);
            EXPECT_EQ(xml::ToNative(extra.Get().texts[0]), "Failure in " + row.text);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("\nFailure in " + row.text), std::string::npos) << shown[0].text;

        err::SetCommandLineMode(true);
        ::testing::internal::CaptureStderr();
        Fail("Printed " + row.text);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        err::SetCommandLineMode(false);
        EXPECT_NE(printed.find("\nPrinted " + row.terminal + "\n"), std::string::npos) << printed;
    }
}

} // namespace
