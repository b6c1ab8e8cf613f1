// Texts of the program's code page through the fatal-error report: the log holds them as UTF-8
// byte for byte and gives them back whole, and the fallback dialog and the terminal show them.
// The program links this with the code page it is run under.

#include "err/ERR_LaunchErrorReporter.h"
#include "err/ae1/AE1_ErrorReport.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "tests/support/Eventually.h"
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

// The reporter in a folder named by a text: the registry holds the folder as a text of the
// program, the reporter is started from the folder of that name (its UTF-8 on disk), and a
// reporter that may not be started is named as the text in the failure.
TEST_F(ErrorReport, AReporterInAFolderNamedByATextIsStartedAndNamedInFailures)
{
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        const fs::path folder = Sandbox() / ("reporter " + row.utf8);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        const fs::path program = folder / err::ErrorReporterFileName;
        const fs::path ran = folder / "ran";
        test::WriteHostFile(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
        fs::permissions(program, fs::perms::owner_all);
        SetInstallDir(Sandbox().native() + "/reporter " + row.text);

        EXPECT_EQ(err::ErrorReporterPath(), program);
        err::LaunchErrorReporter(err::ReporterModeStartUp, "Picora");
        EXPECT_TRUE(test::Eventually([&] { return fs::exists(ran); }));

        fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
        try {
            err::LaunchErrorReporter(err::ReporterModeStartUp, "Picora");
            ADD_FAILURE() << "a program that is not executable was started";
        } catch (const err::ErrorReporterLaunchFailureException_t& failure) {
            EXPECT_NE(failure.GetMessage().find("reporter " + row.text + "/" + err::ErrorReporterFileName +
                                                ": not an executable file"),
                      std::string::npos)
                << failure.GetMessage();
        }
    }
}

} // namespace
