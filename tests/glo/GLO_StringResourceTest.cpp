/*
 * Checks the program's string table as loaded through StringResource_t. Strings listed in
 * formatted must accept exactly their callers' argument counts and place every argument. Every
 * other string in the language module must be plain or numbered from %0 without gaps, and every id
 * in used must load. A missing id raises win::Error_t carrying the caller's file and line, while a
 * wrong argument count raises glo::Assert_t.
 */
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The strings the program formats, with the number of arguments each caller passes.
const std::map<std::uint32_t, std::size_t> formatted = {
    {2026, 2}, {2028, 2}, {2033, 1}, {2035, 1}, {2036, 1}, {2038, 1}, {2041, 1}, {2042, 1}, {2043, 2}, {2044, 1}, {2045, 2}, {2046, 1}, {2047, 1}, {2048, 1}, {5602, 1}, {5611, 1},
    {5090, 2}, {5709, 1}, {5739, 1}, {5740, 1}, {5746, 2}, {5747, 1}, {5762, 1}, {5763, 2}, {5764, 3}, {5765, 4},
    {5771, 1}, {5773, 1}, {5780, 1}, {6663, 1}, {5781, 1}, {5782, 1}, {5787, 1}, {5797, 1}, {5831, 1}, {5887, 1},
    {5888, 2}, {8214, 1}, {8215, 2}, {8216, 1}, {8217, 1}, {8218, 1}, {8408, 1}, {8409, 1}, {8413, 2},
    {8423, 2}, {8610, 1}, {8611, 1}, {8618, 1}, {9755, 2}, {9756, 1}, {10101, 1}, {10102, 1},
};

// Ids the program loads; each must be in the module.
const std::uint32_t used[] = {
    1,
    101,  2015, 2016, 2017, 2018, 2020, 2021, 2022, 2023, 2024, 2025, 2027, 2029, 2030, 2031, 2032, 2034, 2037,
    2039, 2040, 4122, 4123, 4124, 4125, 4126, 4127, 4600, 5606, 5608, 5710, 5711, 5712, 5713, 5714, 5715, 5716,
    5717, 5718, 5719, 5720, 5721, 5722, 5723, 5724, 5725, 5726, 5727, 5730, 5731, 5732, 5733, 5734, 5735, 5736,
    5737, 5738, 5741, 5742, 5743, 5744, 5745, 5748, 5749, 5750, 5751, 5752, 5753, 5754, 5755, 5756, 5758, 5759, 5760,
    5761, 5766, 5767, 5768, 5769, 5770, 5772, 5774, 5775, 5776, 5778, 5779, 5786, 5788, 5789, 5793, 5795, 5796,
    5885, 5886, 7576, 7577, 7592, 7593, 7594, 7595, 7596, 8116, 8210, 8211, 8213, 8219, 8220, 8402, 8404, 8410,
    8411, 8412, 8414, 8417, 8420, 8421, 8422, 8424, 8425, 8426, 8600, 8601, 8603, 8604, 8605, 8606, 8607, 8608,
    8609, 8612, 8614, 8615, 8616, 8617, 9700, 9701, 9704, 9705, 9750, 9751, 9752, 9753, 9754,
};

TEST(StringTable, FormattedStringsTakeTheirCallersArguments)
{
    // Each argument is a distinct marker "<i>", so finding every marker in the result shows that
    // each one was placed, not only that Format did not throw.
    for (const auto& [id, count] : formatted) {
        const glo::StringResource_t text(id, "test", 1);
        std::vector<std::string> arguments;
        for (std::size_t i = 0; i < count; ++i)
            arguments.push_back("<" + std::to_string(i) + ">");
        std::string result;
        EXPECT_NO_THROW(result = text.Format(arguments, "test", 1)) << "string " << id << ": " << text.GetText();
        for (const std::string& argument : arguments)
            EXPECT_NE(result.find(argument), std::string::npos) << "string " << id;
    }
}

// A string outside the table above must be one shown as it is, without placeholders, or one
// whose placeholders run from %0 without a gap, so that its caller can fill them all.
TEST(StringTable, EveryOtherStringIsPlainOrWellNumbered)
{
    const win::ResourceModule_t* module = &win::LanguageModule();
    // The scan covers every id the module holds, and skips the formatted ones already checked
    // above.
    for (const std::uint32_t id : module->GetStringIds()) {
        if (formatted.count(id) != 0)
            continue;
        const glo::StringResource_t text(id, "test", 1);
        int highest = -1;
        // The next search starts two past each percent sign, so "%%" is consumed as a pair and its
        // second percent is not taken as a placeholder. Only one digit is read. For "a %1 b %0",
        // highest becomes 1 and two arguments are passed.
        for (std::size_t at = text.GetText().find('%'); at != std::string::npos; at = text.GetText().find('%', at + 2))
            if (at + 1 < text.GetText().size() && text.GetText()[at + 1] >= '0' && text.GetText()[at + 1] <= '9')
                highest = std::max(highest, text.GetText()[at + 1] - '0');
        std::vector<std::string> arguments;
        for (int i = 0; i <= highest; ++i)
            arguments.push_back("<" + std::to_string(i) + ">");
        // With placeholders, Format must take highest + 1 arguments, and a skipped number leaves
        // an argument unused, which StringReplace refuses. Without placeholders the text is shown
        // as it is, so a "%%" would appear doubled.
        if (highest >= 0)
            EXPECT_NO_THROW(text.Format(arguments, "test", 1)) << "string " << id << ": " << text.GetText();
        else
            EXPECT_EQ(text.GetText().find("%%"), std::string::npos) << "string " << id << " is shown as it is";
    }
    // Each id the program loads must be present, or the constructor throws.
    for (const std::uint32_t id : used)
        EXPECT_NO_THROW(glo::StringResource_t(id, "test", 1)) << "string " << id;
}

TEST(StringTable, SizeUnitsAndPercentTexts)
{
    EXPECT_EQ(glo::StringResource_t(10101, "t", 1).Format("2", "t", 2), "2 KB");
    EXPECT_EQ(glo::StringResource_t(10102, "t", 1).Format("0.98", "t", 2), "0.98 MB");
    EXPECT_EQ(glo::StringResource_t(5887, "t", 1).Format("0", "t", 2), "0%");
    // Two arguments go as a vector and fill %0 and %1 in order.
    EXPECT_EQ(glo::StringResource_t(5888, "t", 1).Format(std::vector<std::string>{"33", "1:05"}, "t", 2), "33% (1:05 left)");
}

TEST(StringResource, MissingIdFailsAtTheCallersSite)
{
    try {
        // The module lacks this id. The error must carry the caller's file and line, not a
        // location inside the loader.
        glo::StringResource_t text(4711, "Caller", 12);
        FAIL() << "loaded " << text.GetText();
    } catch (const win::Error_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "Caller");
        EXPECT_EQ(e.GetLine(), 12);
    }
}

TEST(StringResource, FormatErrorsAreAssertions)
{
    const glo::StringResource_t usage(2028, "t", 1);
    // 2028 takes two arguments. One is too few, and eleven exceeds the ten single-digit
    // placeholders %0 to %9. Both are assertion failures.
    EXPECT_THROW(usage.Format("only one", "t", 2), glo::Assert_t);
    EXPECT_THROW(usage.Format(std::vector<std::string>(11, "x"), "t", 2), glo::Assert_t);
}

} // namespace
