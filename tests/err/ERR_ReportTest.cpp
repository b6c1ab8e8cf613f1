// The fatal-error report: the error record, the error log and its safe handling, the external
// reporter and the fallback text.

#include "err/ERR_ClientError.h"
#include "err/ERR_FatalDialog.h"
#include "err/ERR_LaunchErrorReporter.h"
#include "err/ERR_LogFile.h"
#include "err/ERR_Utilities.h"
#include "tests/err/ERR_ReportFixture.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "tests/support/Eventually.h"
#include "win/WIN_Exception.h"
#include "tests/support/FailingSystem.h"
#include "win/WIN_SmartTempFile.h"
#include "xml/XML_IStream.h"
#include "xml/XML_LSParser.h"
#include "tests/support/OutsidePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace errtest;

// The record is built twice: once with every optional value left out, once with every one given.
TEST(ClientError, RecordFollowsTheFailure)
{
    const err::ClientError_t bare("src/x/ERR_FatalDialog.cpp", 70000, "", "", {}, {});
    const ae1::Exception_t& plain = bare.GetRecord().exception;
    EXPECT_FALSE(plain.subId.IsPresent());
    EXPECT_FALSE(plain.extra.IsPresent());
    EXPECT_FALSE(plain.programAddress.IsPresent());
    EXPECT_FALSE(plain.stackTrace.IsPresent());
    // Only the file name is kept, without its folders and in upper case.
    EXPECT_EQ(plain.sourceCodeLocation.sourceFileName.GetValue(), u"ERR_FATALDIALOG.CPP");
    EXPECT_EQ(plain.sourceCodeLocation.sourceFileLine.GetValue(), 4464);

    // An address wider than 32 bits shows that program and return addresses are not cut to 32
    // bits.
    const std::uintptr_t high = static_cast<std::uintptr_t>(0x7ffd12345678ull);
    // Backslash folders are dropped the same way as slash folders; the trace holds this address
    // and 17.
    const err::ClientError_t fault("d:\\x\\y\\glo_autoptr.hpp", 12, "boom\x01", "0xDEAD", high, {high, 17});
    const ae1::Exception_t& full = fault.GetRecord().exception;
    EXPECT_EQ(full.sourceCodeLocation.sourceFileName.GetValue(), u"GLO_AUTOPTR.HPP");
    EXPECT_EQ(full.subId.Get().GetValue(), u"0xDEAD");
    EXPECT_EQ(full.programAddress.Get().GetValue(), high);
    ASSERT_EQ(full.stackTrace.Get().returnAddresses.size(), 2u);
    EXPECT_EQ(full.stackTrace.Get().returnAddresses[0].GetValue(), high);
    // A character XML cannot carry is replaced, so the log stays writable.
    EXPECT_EQ(full.extra.Get().texts, (xml::TextNodes_t{u"boom\uFFFD"}));

    // The application and computer parts come from the running program and machine, not from the
    // constructor's arguments.
    const ae1::Application_t& application = fault.GetRecord().application;
    EXPECT_EQ(application.name.GetValue(), u"Picora");
    EXPECT_EQ(application.partNumber.GetValue(), xml::ToParser(glo::GetApplicationInfo().GetPartNumber()));
    // Only plausibility is checked, since the real machine's values are not known to the test.
    EXPECT_GT(fault.GetRecord().computer.ramSize.GetValue(), 0u);
    EXPECT_FALSE(fault.GetRecord().computer.operatingSystem.GetValue().empty());
}

// The computer as the system describes it: the memory and processors it reports, through the
// system-call seam; memory the system does not tell is 0, and more than 32 bits hold is clamped.
TEST(ClientError, ComputerValuesComeFromTheSystem)
{
    // Machine_t answers the three queries the RAM and processor texts use and passes every other
    // query to the real system.
    class Machine_t : public os::System_t {
    public:
        long pages = 0;
        long processors = 0;
        long SysConf(int name) override
        {
            // RAM is pages × page size: 131072 × 4096 bytes is 512 MiB, which is 524288 KiB.
            if (name == _SC_PHYS_PAGES)
                return pages;
            if (name == _SC_PAGESIZE)
                return 4096;
            if (name == _SC_NPROCESSORS_ONLN)
                return processors;
            return os::System_t::SysConf(name);
        }
    };
    struct Case {
        const char* name;
        long pages;
        long processors;
        std::uint32_t ramKiloBytes;
        bool counted;
    };
    // In the last case 0x7FFFFFFF pages of 4096 bytes come to about 8 TiB, more than the 4 TiB
    // that 2^32 KiB can hold, so the expected value is 0xFFFFFFFF.
    const Case cases[] = {
        {"512 MiB, 4 processors", 131072, 4, 512u * 1024u, true},
        {"one processor is not counted", 131072, 1, 512u * 1024u, false},
        {"memory untold", -1, -1, 0, false},
        {"more than 4 TiB", 0x7FFFFFFFL, 2, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine_t machine;
        machine.pages = c.pages;
        machine.processors = c.processors;
        // The override lasts only as long as `installed`, so each case sees its own machine and
        // later tests see the real one.
        const os::SystemOverride_t installed(machine);
        EXPECT_EQ(err::RamKiloBytes(), c.ramKiloBytes);
        const std::string processor = err::ProcessorDescription();
        // " (N processors)" appears only when more than one processor is reported; 1 and -1 leave
        // it out.
        EXPECT_EQ(processor.find(" (" + std::to_string(c.processors) + " processors)") != std::string::npos,
                  c.counted) << processor;
    }
}

// Build types are case-sensitive, and a part number must match its pattern exactly: a missing last
// letter, lower case, an extra character or a trailing space are each refused.
TEST(ClientError, RestrictedValuesRefuseWhatTheSchemaRefuses)
{
    EXPECT_NO_THROW(ae1::BuildType_t("Release"));
    EXPECT_THROW(ae1::BuildType_t("release"), glo::OutOfRange_t);
    EXPECT_NO_THROW(ae1::PartNumber_t("ABC-12345-6Z"));
    for (const char* bad : {"ABC-12345-6", "abc-12345-6z", "ABC-12345-6Z7", "ABC-12345-6Z "})
        EXPECT_THROW((void)ae1::PartNumber_t(std::string(bad)), glo::OutOfRange_t) << bad;
}

TEST(ClientError, PlainTextLines)
{
    const err::ClientError_t error("ERR_FatalDialog.cpp", 66, "first line", "", {}, {});
    const std::string text = err::ErrorReportText(error);
    const std::string version = glo::GetApplicationInfo().GetVersionText();
    // rfind at 0 tests that the text begins with this prefix; the leading newline is part of the
    // text.
    EXPECT_EQ(text.rfind("\nApp: Picora\nAt: ", 0), 0u) << text;
    EXPECT_NE(text.find(" (UTC)\nOS: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nProcessor: "), std::string::npos);
    EXPECT_NE(text.find(", RAM: "), std::string::npos);
    // The location line joins the upper-case file name, the line and the program's version text
    // with hyphens, and the message follows on its own line.
    EXPECT_NE(text.find("\nERR_FATALDIALOG.CPP-66-" + version + "\nfirst line"), std::string::npos) << text;
    // 11 is the length of "\nfirst line", so the message ends the text with no newline after it.
    EXPECT_EQ(text.substr(text.size() - 11), "\nfirst line");

    // The build time and builder lines follow the build type.
    struct BuildCase {
        const char* type;
        const char* versionLine;
        const char* buildLine; // null: no such line
    };
    const BuildCase builds[] = {
        {"Release", "\nERR_FATALDIALOG.CPP-66-2.3\n", nullptr},
        {"Beta", "\nERR_FATALDIALOG.CPP-66-2.3.0 Beta\n", nullptr},
        {"Alpha", "\nERR_FATALDIALOG.CPP-66-2.3.0.0 Alpha\n", "\nMar 16 2005, 13:23:42\n"},
        {"Internal", "\nERR_FATALDIALOG.CPP-66-2.3.0.0 Internal\n", "\nMar 16 2005, 13:23:42(KRV)\n"},
    };
    for (const BuildCase& c : builds) {
        SCOPED_TRACE(c.type);
        // Each case copies the record and replaces only its build, so every other line stays as
        // checked above.
        ae1::Error_t record = error.GetRecord();
        record.application.build = ae1::Build_t(ae1::Version_t(2, 3, 0, 0), ae1::BuildType_t(c.type),
                                                ae1::Token_t(std::string("Mar 16 2005, 13:23:42")),
                                                ae1::Token_t(std::string("KRV")));
        const std::string typed = err::ErrorReportText(err::ClientError_t(record));
        EXPECT_NE(typed.find(c.versionLine), std::string::npos) << typed;
        // For Release and Beta the build time must be absent from the whole text, not just from
        // its own line.
        EXPECT_EQ(typed.find("Mar 16 2005") != std::string::npos, c.buildLine != nullptr) << typed;
        if (c.buildLine != nullptr) {
            EXPECT_NE(typed.find(c.buildLine), std::string::npos) << typed;
        }
    }

    // US form is month/day/year with a 12-hour clock: hour 13 becomes 1 PM, hour 0 becomes 12 AM,
    // and minutes and seconds keep two digits.
    EXPECT_EQ(err::UsDateTimeText(glo::Time_t(2005, 3, 16, 13, 23, 42).Seconds()), "3/16/2005 1:23:42 PM");
    EXPECT_EQ(err::UsDateTimeText(glo::Time_t(2005, 3, 16, 0, 5, 0).Seconds()), "3/16/2005 12:05:00 AM");
}

TEST_F(ErrorReport, EachFailureAppendsOneValidRecord)
{
    // Fail throws and catches a glo::Exception_t and builds a FatalDialog_t from it, which writes
    // the log and reaches the stubbed fallback.
    Fail("first failure");
    const std::string first = Log();
    EXPECT_EQ(CountOf(first, "<Error>"), 1u) << first;
    // The log begins with an XML declaration that names UTF-8.
    EXPECT_EQ(first.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
    // Only the owner may read and write the log; any other permission bit fails this check.
    EXPECT_EQ(fs::status(err::LogFilePath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    Fail("second failure");
    const std::string second = Log();
    EXPECT_EQ(CountOf(second, "<Error>"), 2u) << second;
    // The first record is kept as it was.
    const auto firstRecord = first.substr(first.find("<Error>"), first.find("</Error>") - first.find("<Error>"));
    EXPECT_EQ(second.find(firstRecord), second.find("<Error>"));
    // Records stay in the order of the failures: a new one is appended after the older ones.
    EXPECT_LT(second.find("first failure"), second.find("second failure"));

    // Valid against schema 5603 of the language module, read back as an ErrorReport.
    xml::IStringStream_t stream(second, ae1::NamespaceRegistry());
    xml::WildcardPtr_t document;
    // The document is read through the namespace registry, and Get of ErrorReport_t then yields
    // both records.
    document.ReadFrom(stream);
    EXPECT_EQ(document.Get<ae1::ErrorReport_t>().errors.size(), 2u);

    // No reporter is installed: each report shows the fallback text with the log as clipboard text.
    ASSERT_EQ(shown.size(), 2u);
    // The clipboard text is the whole log as it stands after the second record, not just the new
    // record.
    EXPECT_EQ(shown[1].logText, second);
    EXPECT_EQ(shown[1].caption, "Picora");
    EXPECT_FALSE(shown[1].headline.empty());
    EXPECT_NE(shown[1].text.find("second failure"), std::string::npos);
}

TEST_F(ErrorReport, EachCatchLadderRowRecordsItsValues)
{
    // Only the processor-fault row uses these pointers; 0x401000 is 4198400 in decimal, the form
    // the log writes.
    win::ExceptionPointers_t pointers;
    pointers.programAddress = 0x401000;
    struct Case {
        const char* name;
        std::function<void()> report;
        const char* location;
        bool programAddress;
        bool stackTrace;
    };
    // Each row is one kind of failure: an assertion carries a stack trace but no program address,
    // a processor fault carries both, and a standard exception carries neither.
    const Case cases[] = {
        {"assertion", [] { err::FatalDialog_t report(glo::Assert_t("GLO_Optional", 94)); },
         "<SourceFileName>GLO_OPTIONAL</SourceFileName>", false, true},
        {"processor fault",
         [&] {
             err::FatalDialog_t report("Application", 122,
                                       win::StructuredException_t("WIN_Exception", 33, win::fault::AccessViolation, &pointers));
         },
         "<SourceFileName>APPLICATION</SourceFileName>", true, true},
        {"standard exception", [] { err::FatalDialog_t report("Application", 130, std::runtime_error("std")); },
         "<SourceFileLine>130</SourceFileLine>", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log first leaves only this row's record in it, so no find can match an
        // earlier row's record.
        fs::remove(err::LogFilePath());
        c.report();
        const std::string log = Log();
        // The assertion and the fault are told apart by file name, and the standard exception by
        // its line, 130.
        EXPECT_NE(log.find(c.location), std::string::npos) << log;
        EXPECT_EQ(log.find("<ProgramAddress>4198400</ProgramAddress>") != std::string::npos, c.programAddress) << log;
        EXPECT_EQ(log.find("<StackTrace>") != std::string::npos, c.stackTrace) << log;
    }
    ASSERT_EQ(shown.size(), 3u);
    // Only the first dialog's headline and introduction are compared; both come from string
    // resources, so the test does not fix their wording.
    EXPECT_EQ(shown[0].headline, glo::StringResource_t(5606, GLO_HERE).GetText());
    EXPECT_EQ(shown[0].introduction, glo::StringResource_t(5608, GLO_HERE).GetText());
}

TEST_F(ErrorReport, UnusableLogsAreSetAsideNotDeleted)
{
    // valid is a log the program itself wrote, so each case derived from it differs from a good
    // log only by its own change.
    const std::string valid = [] {
        Fail("kept record");
        return Log();
    }();
    // Every element of the log with the prefix e.
    const std::string prefixed = std::regex_replace(
        std::regex_replace(std::regex_replace(valid, std::regex("<([A-Za-z])"), "<e:$1"), std::regex("</"), "</e:"),
        std::regex("xmlns="), "xmlns:e=");
    std::string badSchema = valid;
    // "<PartNumber>" is twelve characters, so "bad" is placed before the part number, which then
    // no longer matches its pattern.
    badSchema.replace(badSchema.find("<PartNumber>"), 12, "<PartNumber>bad");
    const std::string ns = "http://schemas.korvel.com/xmlschemas/ApplicationErrors/v1";
    // A log in a code page it does not declare, and one that declares it.
    std::string undeclared = valid;
    // "kept record" is eleven characters. A lone 0xE9 byte is not valid UTF-8, so the file no
    // longer fits the encoding its declaration names.
    undeclared.replace(undeclared.find("kept record"), 11, "Caf\xe9 record");
    std::string declared = undeclared;
    // Five characters replace "UTF-8" in the declaration, and in Latin-1 the same byte is é, so
    // this log is kept.
    declared.replace(declared.find("UTF-8"), 5, "ISO-8859-1");

    // Error reports nested in the Extra of error reports, `depth` documents deep.
    const auto nested = [&ns](int depth) {
        const std::string open = "<Error><Exception><SourceCodeLocation><SourceFileName>A</SourceFileName>"
                                 "<SourceFileLine>1</SourceFileLine></SourceCodeLocation><Extra>";
        const std::string close =
            "</Extra></Exception><Application><Name>P</Name><Build><Version><VersionMajor>2</VersionMajor>"
            "<VersionMinor>3</VersionMinor><BuildMajor>0</BuildMajor><BuildMinor>0</BuildMinor></Version>"
            "<Type>Release</Type><Time>t</Time><Builder>K</Builder></Build><LanguageID>1</LanguageID>"
            "<PartNumber>071-R5823-04</PartNumber></Application><Computer><OperatingSystem>L</OperatingSystem>"
            "<Processor>x</Processor><RamSize>1</RamSize></Computer><Time>2005-03-16T13:23:42Z</Time></Error>";
        // Only the outermost ErrorReport declares the namespace; the inner ones inherit it.
        std::string text = "<ErrorReport xmlns=\"" + ns + "\">" + open;
        for (int level = 1; level < depth; ++level)
            text += "<ErrorReport>" + open;
        text += "x";
        for (int level = 1; level < depth; ++level)
            text += close + "</ErrorReport>";
        return text + close + "</ErrorReport>";
    };

    struct Case {
        const char* name;
        std::string text;
        bool setAside;
        // For a kept log, records counts the old Error elements plus the new one: 1 + 1 for a
        // single old record, and MaxNestedDocuments + 1 for the deepest allowed nesting.
        std::size_t records = 0; // Error elements in the new log; 0: the new one alone
    };
    // Both doctype cases are well-formed yet are set aside; the only nesting difference between
    // kept and refused is a single level past xml::MaxNestedDocuments.
    const Case cases[] = {
        {"not well-formed", "<ErrorReport xmlns=\"" + ns + "\"><Error>", true},
        {"fails the schema", badSchema, true},
        {"response root", "<ErrorResponse xmlns=\"" + ns + "\"/>", true},
        {"foreign root", "<Other/>", true},
        {"doctype with entities", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>", true},
        {"external entity", "<!DOCTYPE r [<!ENTITY s SYSTEM \"file:///etc/passwd\">]><r>&s;</r>", true},
        {"bytes outside its declared encoding", undeclared, true},
        {"Latin-1 as it declares", declared, false, 2},
        {"prefixed root", prefixed, false, 2},
        {"documents nested as deep as allowed", nested(xml::MaxNestedDocuments), false,
         static_cast<std::size_t>(xml::MaxNestedDocuments) + 1},
        {"documents nested too deep", nested(xml::MaxNestedDocuments + 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so that leftovers from the previous case cannot be counted as set
        // aside.
        for (const auto& entry : fs::directory_iterator(err::LogFolderPath()))
            fs::remove(entry.path());
        test::WriteHostFile(err::LogFilePath(), c.text);
        shown.clear();
        Fail("new record");
        const std::string log = Log();
        // 7 is the length of xmlns=", so the new log's first namespace is exactly ns, even when
        // the old log used a prefix.
        EXPECT_EQ(log.find(ns + "\""), log.find("xmlns=\"") + 7) << log;
        EXPECT_EQ(log.find(":ErrorReport"), std::string::npos);
        EXPECT_EQ(CountOf(log, "<Error>"), c.records == 0 ? 1u : c.records) << log;
        std::vector<fs::path> asides;
        for (const auto& entry : fs::directory_iterator(err::LogFolderPath())) {
            // A set-aside log keeps the log's name followed by ".invalid-" and a suffix, and each
            // refused log makes exactly one of them.
            if (entry.path().filename().string().rfind("ErrorReport.xml.invalid-", 0) == 0)
                asides.push_back(entry.path());
        }
        ASSERT_EQ(asides.size(), c.setAside ? 1u : 0u);
        if (c.setAside) {
            // The set-aside file holds the refused bytes unchanged.
            EXPECT_EQ(test::ReadHostFile(asides[0]), c.text);
        }
        EXPECT_EQ(log.find("root:"), std::string::npos);
        // Whether the old log was kept or set aside, the failure is still shown once.
        ASSERT_EQ(shown.size(), 1u);
    }
}

TEST_F(ErrorReport, RefusedLogStillShowsTheFailure)
{
    // elsewhere lies outside the log folder; the symbolic-link case points the log at it to show
    // that a report does not write through the link.
    const fs::path elsewhere = Sandbox() / "elsewhere.xml";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // held keeps the descriptor of the locked folder so it can be closed after its case; -1 means
    // no lock is held.
    int held = -1;
    const Case cases[] = {
        {"symbolic link", [&] { test::WriteHostFile(elsewhere, "precious"); fs::create_symlink(elsewhere, err::LogFilePath()); }},
        {"folder as log", [&] { fs::create_directory(err::LogFilePath()); }},
        // A pipe would be waited on for ever by a reader of the log.
        {"named pipe as log", [&] { test::MakeOutside(test::OutsideKind_t::NamedPipe, err::LogFilePath()); }},
        {"socket as log", [&] { test::MakeOutside(test::OutsideKind_t::Socket, err::LogFilePath()); }},
        {"device as log", [&] { test::MakeOutside(test::OutsideKind_t::CharacterDevice, err::LogFilePath()); }},
        {"dangling link as log", [&] { test::MakeOutside(test::OutsideKind_t::DanglingLink, err::LogFilePath()); }},
        {"held by another user of the log",
         [&] {
             // The lock is taken on the log folder, not on the file, with LOCK_NB so the test
             // itself never blocks.
             held = ::open(err::LogFolderPath().c_str(), O_RDONLY | O_DIRECTORY);
             ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         }},
        {"owned by another user", [&] { test::WriteHostFile(err::LogFilePath(), ""); }},
    };
    // The program runs as someone else than the log's owner: the system says so for it.
    class OtherUser_t : public os::System_t {
    public:
        // Reporting an effective user one above the real one makes every existing file look as if
        // someone else owns it.
        uid_t EffectiveUser() override { return os::System_t::EffectiveUser() + 1; }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh, owner-only log folder, so no file or link from one case
        // carries over to the next.
        fs::remove_all(err::LogFolderPath());
        fs::create_directories(err::LogFolderPath());
        fs::permissions(err::LogFolderPath(), fs::perms::owner_all);
        c.prepare();
        shown.clear();
        OtherUser_t otherUser;
        // The override is installed only for the ownership case and ends with its loop iteration.
        std::optional<os::SystemOverride_t> asOther;
        if (std::string(c.name) == "owned by another user")
            asOther.emplace(otherUser);
        // Opening the log directly must refuse each case with a file error.
        EXPECT_THROW(err::LogFile_t(), win::FileError_t);
        Fail("still told");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("still told"), std::string::npos);
        // With the log refused, the fallback offers no log text, but its text still holds the
        // failure's message.
        EXPECT_TRUE(shown[0].logText.empty());
        if (held >= 0) {
            ::close(held);
            held = -1;
        }
    }
    // After every case has run, the symbolic link's target is untouched.
    EXPECT_EQ(test::ReadHostFile(elsewhere), "precious");
}

TEST_F(ErrorReport, LogThatCannotBeSavedKeepsItsRecordsAndStillShowsTheFailure)
{
    using Call = test::FailingSystem_t::Call;
    // Each case makes one system call of the save fail with EIO: the write of the new content, its
    // flush to disk, or the rename over the old log.
    const Call calls[] = {Call::Write, Call::FSync, Call::Rename};
    for (const Call call : calls) {
        // The enum has no printable names, so the trace shows its number.
        SCOPED_TRACE(static_cast<int>(call));
        // SetUp runs again for each case to empty the log folder and install the stubs afresh.
        SetUp();
        Fail("kept");
        const std::string before = Log();
        // The single good record is the baseline that the failed save must leave intact.
        ASSERT_EQ(CountOf(before, "<Error>"), 1u);
        shown.clear();
        {
            // Every call of the kind: the log's close tries the save once more.
            test::FailingSystem_t fail(call, 1, EIO, true);
            Fail("not saved");
            // Failed confirms the chosen call was really reached, so the case exercised a failing
            // save rather than one that was skipped.
            EXPECT_TRUE(fail.Failed());
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("not saved"), std::string::npos);
        // No log text is offered when the log could not be saved.
        EXPECT_TRUE(shown[0].logText.empty());
        // The old log stays byte for byte as it was, whichever of the write, flush or rename
        // failed.
        EXPECT_EQ(Log(), before);
        // No temporary of the failed save is left beside the log.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(err::LogFolderPath()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"ErrorReport.xml"});
    }
}

TEST_F(ErrorReport, EmptyLogLeavesNothingBehind)
{
    // An empty file is not treated as a log with no records: it yields no document at all.
    test::WriteHostFile(err::LogFilePath(), "");
    {
        err::LogFile_t log;
        EXPECT_EQ(log.GetDocument(), nullptr);
        EXPECT_TRUE(log.Text().empty());
    }
    // Closing a log that was opened empty removes the file instead of leaving an empty one.
    EXPECT_FALSE(fs::exists(err::LogFilePath()));
}

TEST_F(ErrorReport, CommandLineModePrintsTheFailure)
{
    // The fixture's TearDown turns command-line mode off again after this test.
    err::SetCommandLineMode(true);
    ::testing::internal::CaptureStderr();
    Fail("printed failure");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("\nApp: Picora"), std::string::npos) << printed;
    EXPECT_NE(printed.find("printed failure"), std::string::npos);
    // In command-line mode the fallback dialog is not shown, but the log is still written.
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(CountOf(Log(), "<Error>"), 1u);
}

// Reporter adds a fake external reporter: a shell script in its own folder that records the
// arguments it was started with.
class Reporter : public ErrorReport {
protected:
    void SetUp() override
    {
        ErrorReport::SetUp();
        // The folder gets owner-only write with read and enter for others; the unsafe-reporter
        // cases add write for others to this and the script.
        folder = Sandbox() / "reporter";
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        // output is removed before each test, so its existence shows the reporter ran during this
        // test.
        output = Sandbox() / "reporter-arguments.txt";
        fs::remove(output);
        const fs::path program = folder / err::ErrorReporterFileName;
        // The script prints each argument on its own line into a .part file and then renames it to
        // output, so Arguments never reads a half-written file.
        test::WriteHostFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + output.string() + ".part\"\nmv \"" +
                                         output.string() + ".part\" \"" + output.string() + "\"\n");
        fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    }

    // The arguments the fake reporter received; empty when it did not run within a few seconds.
    std::string Arguments()
    {
        // Eventually waits for output to appear and may give up; the second exists check tells a
        // finished run from none.
        test::Eventually([&] { return fs::exists(output); });
        return fs::exists(output) ? test::ReadHostFile(output) : std::string();
    }

    fs::path folder;
    fs::path output;
};

TEST_F(Reporter, RegisteredReporterReceivesItsArguments)
{
    // Registering the reporter folder as InstallDir in the sandbox registry is enough to make the
    // reporter supported.
    SetInstallDir(folder.string());
    EXPECT_TRUE(err::ErrorReporterSupported());
    // The path is the registered folder joined to the reporter's file name with a slash.
    EXPECT_EQ(err::ErrorReporterPath(), folder.string() + "/" + err::ErrorReporterFileName);
    Fail("reported failure");
    // A failure starts the reporter with mode 0 and the application name, and shows neither the
    // fallback nor a message box.
    EXPECT_EQ(Arguments(), "/Mode\n0\n/AppName\nPicora\n");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CountOf(Log(), "<Error>"), 1u);

    // output is removed so the next Arguments call reads only the second start.
    fs::remove(output);
    err::StartErrorReporter();
    // Starting the reporter directly uses mode 1.
    EXPECT_EQ(Arguments(), "/Mode\n1\n/AppName\nPicora\n");
}

// On the terminal the record stands under the words the fallback dialog shows above it, whether
// a reporter then takes the log or not.
TEST_F(Reporter, TheCommandLinePrintsTheHeadlineAndTheIntroductionAboveTheRecord)
{
    // The headline depends on the build type: release builds use string 5606, and other builds use
    // string 5611 with the support address formatted into it.
    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    const std::string headline =
        info.GetBuildType() == "Release"
            ? glo::StringResource_t(5606, GLO_HERE).GetText()
            : glo::StringResource_t(5611, GLO_HERE).Format(info.GetSupportAddress(), GLO_HERE);
    // The record's plain text begins with a newline, so the introduction and "App:" join without a
    // blank line between them.
    const std::string expected = headline + "\n" + glo::StringResource_t(5608, GLO_HERE).GetText() + "\nApp: Picora\nAt: ";
    for (const bool reporter : {false, true}) {
        SCOPED_TRACE(reporter ? "reporter" : "no reporter");
        fs::remove(err::LogFilePath());
        // The same terminal output is expected whether or not a reporter is registered.
        SetInstallDir(reporter ? folder.string() : std::string());
        err::SetCommandLineMode(true);
        ::testing::internal::CaptureStderr();
        Fail("printed failure");
        const std::string printed = ::testing::internal::GetCapturedStderr();
        err::SetCommandLineMode(false);
        EXPECT_EQ(printed.rfind(expected, 0), 0u) << printed;
        EXPECT_NE(printed.find("\nprinted failure\n"), std::string::npos) << printed;
        if (reporter) {
            // With a reporter, the record is printed and also passed on with mode 0.
            EXPECT_EQ(Arguments(), "/Mode\n0\n/AppName\nPicora\n");
        } else {
            EXPECT_TRUE(shown.empty()) << "nothing but the terminal";
        }
        // The log was removed at the start of the iteration, so one record means this failure
        // alone.
        EXPECT_EQ(CountOf(Log(), "<Error>"), 1u);
    }
}

TEST_F(Reporter, UnsafeOrMissingReporterIsNotStarted)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The first three cases make the registered reporter unfit to start; the last leaves the
    // folder registered but without the program.
    const Case cases[] = {
        {"program writable by others",
         [&] { fs::permissions(folder / err::ErrorReporterFileName, fs::perms::others_write, fs::perm_options::add); }},
        {"folder writable by others", [&] { fs::permissions(folder, fs::perms::others_write, fs::perm_options::add); }},
        {"not executable", [&] { fs::permissions(folder / err::ErrorReporterFileName, fs::perms::owner_read); }},
        {"registered folder without the reporter", [&] { fs::remove(folder / err::ErrorReporterFileName); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp rebuilds the folder and script with their usual permissions, which undoes the
        // previous case's change.
        SetUp();
        SetInstallDir(folder.string());
        c.prepare();
        messages.clear();
        Fail("not delivered");
        // Refused before anything is started: the launch failure is the message below.
        EXPECT_FALSE(fs::exists(output));
        // String 5602 names the application; the record is in the log for a later reporter.
        ASSERT_EQ(messages.size(), 1u);
        // The message names the application, and no fallback is shown alongside it.
        EXPECT_NE(messages[0].find("Picora"), std::string::npos) << messages[0];
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(CountOf(Log(), "<Error>"), 1u);
    }
    // Modes 0 and 1 are used above; mode 2 is refused with an assertion.
    EXPECT_THROW(err::LaunchErrorReporter(2, "Picora"), glo::Assert_t);
}

TEST_F(Reporter, ReporterThatCannotBeStartedIsToldOfAndTheRecordKept)
{
    SetInstallDir(folder.string());
    {
        // The reporter's spawn fails with EAGAIN for as long as fail lives.
        test::FailingSystem_t fail(test::FailingSystem_t::Call::Spawn, 1, EAGAIN);
        Fail("not started");
        EXPECT_TRUE(fail.Failed());
    }
    // The reporter never ran, the user got one message naming the application, and the record
    // stays in the log.
    EXPECT_FALSE(fs::exists(output));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Picora"), std::string::npos) << messages[0];
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(CountOf(Log(), "<Error>"), 1u);
}

TEST_F(Reporter, WithoutReporterTheFallbackIsShown)
{
    // An empty install folder writes a registry that has no reporter key.
    SetInstallDir({});
    EXPECT_FALSE(err::ErrorReporterSupported());
    // Without the key, asking for the path is a registry error rather than an empty path.
    EXPECT_THROW(err::ErrorReporterPath(), win::RegError_t);
    Fail("shown instead");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(messages.empty());

    // A machine hive that cannot be read hides no failure either.
    test::WriteHostFile(Sandbox() / "registry" / "HKEY_LOCAL_MACHINE.reg", "not a hive \x01\x02[[[");
    Fail("shown again");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].text.find("shown again"), std::string::npos);
    // Both failures were logged, one record each.
    EXPECT_EQ(CountOf(Log(), "<Error>"), 2u);
}

} // namespace
