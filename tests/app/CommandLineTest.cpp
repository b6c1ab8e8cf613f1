// Command-line parsing: each row is a command line and the record it must leave.

#include "app/CommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each optional field uses -1 for "left unset", so an unset value never equals a parsed 0.
struct Expected_t {
    bool bad;
    bool help;
    bool commandLineMode; // any argument and no unit id
    int method;           // -1 none
    int direction;        // -1 none
    std::string file;
    long handle;          // -1 none
    long long unitId;     // -1 none
};

struct Case_t {
    const char* name;
    std::vector<const char*> args;
    Expected_t expected;
};

class CommandLineTest : public testing::TestWithParam<Case_t> {};

TEST_P(CommandLineTest, LeavesTheRecordExpected)
{
    const Case_t& c = GetParam();
    // The program name goes first because ParseCommandLine takes argc and argv as main receives
    // them.
    std::vector<const char*> argv{"Picora"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    app::CommandLineInfo_t info;
    info.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    const Expected_t& e = c.expected;
    EXPECT_EQ(info.badCommandLine, e.bad);
    EXPECT_EQ(info.helpRequested, e.help);
    // The record has no mode field, so the mode is derived. For "/UsbUnitId 5", anyArgument is set
    // but a unit id is present, so the mode is false, the wizard.
    EXPECT_EQ(info.anyArgument && !info.usbUnitId, e.commandLineMode);
    // Each optional is read with Get only when it is set. In the rows, serial gives method 0 and
    // usb gives 1, while read gives direction 1 and write gives 0.
    EXPECT_EQ(info.xferMethod ? static_cast<int>(info.xferMethod.Get()) : -1, e.method);
    EXPECT_EQ(info.xferDirection ? static_cast<int>(info.xferDirection.Get()) : -1, e.direction);
    EXPECT_EQ(info.fileName, e.file);
    EXPECT_EQ(info.imageHandle ? static_cast<long>(info.imageHandle.Get()) : -1, e.handle);
    EXPECT_EQ(info.usbUnitId ? static_cast<long long>(info.usbUnitId.Get()) : -1, e.unitId);
}

// Switches match in any case after "/" or "-". A second switch of a kind marks the line bad but
// keeps the first value: TwoHandles keeps 3 and TwoMethods keeps serial. A handle reads its
// leading digits up to 65535, and a blank before them is allowed while a sign is refused. A unit
// id must be followed by a number up to 4294967295. "/?" followed by more text is bad, and help
// stays set when a later switch is bad.
const Case_t cases[] = {
    {"Read", {"/serial", "/handle:3", "/read:c:\\x.bmp"}, {false, false, true, 0, 1, "c:\\x.bmp", 3, -1}},
    {"WriteAnyCase", {"-USB", "-Handle:3", "-Write:a.bmp"}, {false, false, true, 1, 0, "a.bmp", 3, -1}},
    {"PathWithSlashes", {"/SERIAL", "/HANDLE:7", "/READ:/tmp/out.bmp"}, {false, false, true, 0, 1, "/tmp/out.bmp", 7, -1}},
    {"TwoHandles", {"/Handle:3", "/Handle:4"}, {true, false, true, -1, -1, "", 3, -1}},
    {"ReadAndWrite", {"/Read:a.bmp", "/Write:b.bmp"}, {true, false, true, -1, 1, "a.bmp", -1, -1}},
    {"ReadWithoutName", {"/serial", "/handle:1", "/Read:"}, {false, false, true, 0, 1, "", 1, -1}},
    {"TwoMethods", {"/serial", "/usb"}, {true, false, true, 0, -1, "", -1, -1}},
    {"HandleTooLarge", {"/Handle:70000"}, {true, false, true, -1, -1, "", -1, -1}},
    {"HandleLargest", {"/Handle:65535"}, {false, false, true, -1, -1, "", 65535, -1}},
    {"HandleNotANumber", {"/Handle:x"}, {true, false, true, -1, -1, "", -1, -1}},
    {"HandleTrailingText", {"/Handle:12abc"}, {false, false, true, -1, -1, "", 12, -1}},
    {"HandleLeadingBlank", {"/Handle: 12"}, {false, false, true, -1, -1, "", 12, -1}},
    {"HandleMinusOne", {"/Handle:-1"}, {true, false, true, -1, -1, "", -1, -1}},
    {"HandlePlusSign", {"/Handle:+5"}, {true, false, true, -1, -1, "", -1, -1}},
    {"UnitIdLast", {"/UsbUnitId"}, {false, false, true, -1, -1, "", -1, -1}},
    {"UnitId", {"/UsbUnitId", "5"}, {false, false, false, -1, -1, "", -1, 5}},
    {"UnitIdLargest", {"/UsbUnitId", "4294967295"}, {false, false, false, -1, -1, "", -1, 4294967295LL}},
    {"UnitIdTooLarge", {"/UsbUnitId", "4294967296"}, {true, false, true, -1, -1, "", -1, -1}},
    {"UnitIdNegative", {"/UsbUnitId", "-1"}, {true, false, true, -1, -1, "", -1, -1}},
    {"UnitIdNotANumber", {"/UsbUnitId", "x"}, {true, false, true, -1, -1, "", -1, -1}},
    {"UnitIdThenSwitch", {"/UsbUnitId", "/serial"}, {true, false, true, 0, -1, "", -1, -1}},
    {"UnitIdWithBadSwitchStillWizard", {"/UsbUnitId", "12", "/Bogus"}, {true, false, false, -1, -1, "", -1, 12}},
    {"PlainWithoutUnitId", {"5"}, {true, false, true, -1, -1, "", -1, -1}},
    {"SecondUnitId", {"/UsbUnitId", "5", "6"}, {true, false, false, -1, -1, "", -1, 5}},
    {"Help", {"/Help"}, {false, true, true, -1, -1, "", -1, -1}},
    {"Question", {"-?"}, {false, true, true, -1, -1, "", -1, -1}},
    {"QuestionWithMore", {"/?x"}, {true, false, true, -1, -1, "", -1, -1}},
    {"HelpThenBogus", {"/?", "/Bogus"}, {true, true, true, -1, -1, "", -1, -1}},
    {"None", {}, {false, false, false, -1, -1, "", -1, -1}},
};

// Each row's name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case_t>& info) { return std::string(info.param.name); });

// On a record that parsed nothing, reading a missing handle or direction throws glo::Assert_t.
TEST(CommandLineAccessors, MissingValuesAreAssertions)
{
    app::CommandLineInfo_t info;
    EXPECT_THROW(info.GetImageHandle(), glo::Assert_t);
    EXPECT_THROW(info.GetXferDirection(), glo::Assert_t);
}

} // namespace
