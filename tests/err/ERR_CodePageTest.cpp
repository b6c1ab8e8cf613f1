// Texts of the program's code page through the fatal-error report: the log holds them as UTF-8
// byte for byte and gives them back whole, and the fallback dialog and the terminal show them.
// The program links this with the code page it is run under.

#include "err/ERR_LaunchErrorReporter.h"
#include "err/ae1/AE1_ErrorReport.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "os/OS_System.h"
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

// The system names itself in UTF-8: the distribution in os-release, the processor in cpuinfo.
// Each name enters the record once, so the log, the fallback text and the terminal show its own
// characters (those of the run's code page).
TEST_F(ErrorReport, TheSystemsNamesReachTheReportAsTheirCharacters)
{
    // Serves the two system files from files of the test.
    class Machine_t : public os::System_t {
    public:
        fs::path osRelease;
        fs::path cpuInfo;
        int Open(const char* path, int flags, mode_t mode) override
        {
            return os::System_t::Open(Served(path), flags, mode);
        }
        int Stat(const char* path, struct stat* info) override { return os::System_t::Stat(Served(path), info); }

    private:
        const char* Served(const char* path) const
        {
            const std::string asked = path;
            return asked == "/etc/os-release" ? osRelease.c_str() : asked == "/proc/cpuinfo" ? cpuInfo.c_str() : path;
        }
    };
    struct Case_t {
        std::uint32_t codePage;
        std::string system;    // UTF-8
        std::string processor; // UTF-8
    };
    const Case_t cases[] = {
        {1252, "Caf\xc3\xa9 Linux 1 (\xc3\x91" "and\xc3\xba)", "\xc3\x9cnivers Core\xe2\x84\xa2 9"},
        // Katakana "kafe" and the kanji for Japan; the kanji for arithmetic unit.
        {932, "\xe3\x82\xab\xe3\x83\x95\xe3\x82\xa7 Linux 1 (\xe6\x97\xa5\xe6\x9c\xac)",
         "\xe6\xbc\x94\xe7\xae\x97 Core 9"},
    };
    const std::uint32_t page = glo::SystemLocale().CodePage().Number();
    bool any = false;
    for (const Case_t& c : cases) {
        if (c.codePage != page)
            continue;
        any = true;
        Machine_t machine;
        machine.osRelease = Sandbox() / "os-release";
        machine.cpuInfo = Sandbox() / "cpuinfo";
        test::WriteHostFile(machine.osRelease, "NAME=\"Other\"\nPRETTY_NAME=\"" + c.system + "\"\nID=other\n");
        test::WriteHostFile(machine.cpuInfo, "processor\t: 0\nmodel name\t: " + c.processor + "\nflags\t\t: fpu\n");
        const std::string system = glo::FromUtf8(c.system);
        const std::string processor = glo::FromUtf8(c.processor);
        ASSERT_EQ(glo::ToUtf8(system), c.system) << "the page has every character of the name";
        ASSERT_EQ(glo::ToUtf8(processor), c.processor);
        const os::SystemOverride_t installed(machine);

        fs::remove(err::LogFilePath());
        shown.clear();
        Fail("On this machine");
        EXPECT_NE(Log().find("<OperatingSystem>" + c.system + ", "), std::string::npos) << Log();
        EXPECT_NE(Log().find("<Processor>" + c.processor), std::string::npos) << Log();
        {
            err::LogFile_t log;
            ASSERT_NE(log.GetDocument(), nullptr);
            ASSERT_EQ(log.GetDocument()->errors.size(), 1u);
            const ae1::Computer_t& computer = log.GetDocument()->errors[0].computer;
            EXPECT_EQ(xml::ToNative(computer.operatingSystem.GetValue()).rfind(system + ", ", 0), 0u);
            EXPECT_EQ(xml::ToNative(computer.processor.GetValue()).rfind(processor, 0), 0u);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("\nOS: " + system + ", "), std::string::npos) << shown[0].text;
        EXPECT_NE(shown[0].text.find("\nProcessor: " + processor), std::string::npos) << shown[0].text;

        err::SetCommandLineMode(true);
        ::testing::internal::CaptureStderr();
        Fail("Printed on this machine");
        const std::string printed = ::testing::internal::GetCapturedStderr();
        err::SetCommandLineMode(false);
        EXPECT_NE(printed.find("\nOS: " + c.system + ", "), std::string::npos) << printed;
        EXPECT_NE(printed.find("\nProcessor: " + c.processor), std::string::npos) << printed;
    }
    ASSERT_TRUE(any) << "no name for code page " << page;
}

} // namespace
