/*
 * Checks gdx::FormatSizeMessage against a table of byte counts, building each expected text
 * through the same string resources with the amounts already written out. The available size alone
 * chooses kilobytes or megabytes and the number of decimals, and the required size is written in
 * that same notation.
 */
#include "gdx/GDX_SizeMessage.h"
#include "glo/GLO_StringResource.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Case_t {
    const char* name;
    std::uint32_t required;
    std::uint32_t available;
    std::uint32_t unit; // 10101 kilobytes, 10102 megabytes
    const char* requiredText;
    const char* availableText;
};

// Gives each case its name in failure output.
std::ostream& operator<<(std::ostream& out, const Case_t& c)
{
    return out << c.name;
}

class SizeMessageTest : public testing::TestWithParam<Case_t> {};

TEST_P(SizeMessageTest, ChoosesUnitAndDecimalsFromTheAvailableSize)
{
    const Case_t& c = GetParam();
    const glo::StringResource_t unit(c.unit, "t", 1);
    const std::string expected = glo::StringResource_t(5746, "t", 2)
                                     .Format({unit.Format(c.requiredText, "t", 3), unit.Format(c.availableText, "t", 4)}, "t", 5);
    EXPECT_EQ(gdx::FormatSizeMessage(c.required, c.available), expected);
}

// Worked: 999*1024+511 bytes is 999.499 KB and stays 999 KB, while one more byte rounds to 1000 KB
// and switches to megabytes, 0.98; 10000 KB is 9.77 MB and takes one decimal, 9.8; with nothing
// available, 0xFFFFFFFF bytes is written as 4194304 KB.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeMessageTest,
    testing::Values(
        Case_t{"HalfKilobyteRoundsUp", 1536, 500 * 1024, 10101, "2", "500"},
        Case_t{"Below512BytesIsZero", 511, 500 * 1024, 10101, "0", "500"},
        Case_t{"Just999Kilobytes", 0, 999 * 1024 + 511, 10101, "0", "999"},
        Case_t{"Rounds1000KilobytesSwitchesToMegabytes", 0, 999 * 1024 + 512, 10102, "0.00", "0.98"},
        Case_t{"TenThousandKilobytesTakeOneDecimal", 20u << 20, 10000 * 1024, 10102, "20.0", "9.8"},
        Case_t{"JustBelowTenThousandKilobytes", 0, 9999 * 1024, 10102, "0.00", "9.76"},
        Case_t{"RequiredFarAboveAvailableKeepsTheUnit", 1u << 31, 1u << 20, 10102, "2048.00", "1.00"},
        Case_t{"LargestSizeDoesNotWrap", 0xFFFFFFFFu, 0xFFFFFFFFu, 10102, "4096.0", "4096.0"},
        Case_t{"NothingAvailable", 0xFFFFFFFFu, 0, 10101, "4194304", "0"}),
    [](const testing::TestParamInfo<Case_t>& info) { return std::string(info.param.name); });

// The system locale of a user whose environment names German: its separator, even though the
// process-wide C locale stays "C". Run in a fresh process, since the system locale is read once.
TEST(SizeMessageDeathTest, MegabytesAreWrittenInTheSystemLocalesNotation)
{
    // The threadsafe style re-runs the test binary for the child, so setenv changes only that
    // child's environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("LC_ALL", "de_DE.UTF-8", 1);
            const glo::StringResource_t unit(10102, "t", 1);
            const std::string expected = glo::StringResource_t(5746, "t", 2)
                                             .Format({unit.Format("0,00", "t", 3), unit.Format("0,98", "t", 4)}, "t", 5);
            std::exit(gdx::FormatSizeMessage(0, 999 * 1024 + 512) == expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
