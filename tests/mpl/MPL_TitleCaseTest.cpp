/*
 * Checks that TitleCase rewrites a character range in place. Under a Western code page it
 * capitalises words but keeps small words, abbreviations and Mc names as the table expects; under
 * any other code page it leaves the text unchanged. Cased runs it over a copy, and a parameterised
 * suite drives the table of cases.
 */
#include "mpl/MPL_TitleCase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text is taken by value, so the call changes only the copy. The range is the whole string,
// from data() to data() + size().
std::string Cased(std::string text, const glo::Locale_t& locale)
{
    mpl::TitleCase(text.data(), text.data() + text.size(), locale);
    return text;
}

struct TitleCaseCase {
    const char* name;
    const char* text;
    const char* expected;
};

class TitleCaseTest : public ::testing::TestWithParam<TitleCaseCase> {};

TEST_P(TitleCaseTest, CasesNamesAsTheyAreWritten)
{
    // Empty names with code page 1252.
    const glo::Locale_t western = glo::GetLocale("", "", 1252);
    EXPECT_EQ(Cased(GetParam().text, western), GetParam().expected);
}

const TitleCaseCase kTitleCases[] = {
    {"SmallWordsAfterTheFirst", "LAKE OF THE WOODS", "Lake of the Woods"},
    {"FirstWordCapitalisedEvenWhenSmall", "THE NARROWS", "The Narrows"},
    {"SingleLetterBeforeFirstLongerWordStays", "A STREET", "A Street"},
    {"SingleLetterAfterALongerWordIsAWord", "BAY A", "Bay a"},
    {"McNames", "MCDONALD CREEK", "McDonald Creek"},
    {"McAloneIsAnOrdinaryWord", "MC", "Mc"},
    {"Apostrophe", "O'NEIL RD", "O'Neil Rd"},
    {"ApostropheBeforeTheLastLetter", "DON'T", "Don't"},
    {"AbbreviationsStay", "US 101 NW", "US 101 NW"},
    {"SingleCharactersOnly", "I-5", "I-5"},
    {"AbbreviationInTheMiddle", "CAMP KFC ROAD", "Camp KFC Road"},
    {"SmallWordFirstOfSeveral", "LA CRESCENTA AND LA CANADA", "La Crescenta and la Canada"},
    {"DigitsAndSeparators", "HWY 12/SR-9", "Hwy 12/Sr-9"},
    {"WesternLettersOfTheCodePage", "\xC9GLISE DE L'\xC9TOILE", "\xC9glise de L'\xC9toile"},
    {"Empty", "", ""},
    {"NoWords", " - / ", " - / "},
};

// Each case's name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, TitleCaseTest, ::testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TitleCase, OtherCodePagesLeaveTheTextAlone)
{
    // Code pages 1250, 1251 and 932 all leave the text as it was.
    for (const std::uint32_t codePage : {1250u, 1251u, 932u}) {
        const glo::Locale_t other = glo::GetLocale("", "", codePage);
        EXPECT_EQ(Cased("LAKE OF THE WOODS", other), "LAKE OF THE WOODS") << codePage;
    }
    // A locale whose name carries no code page is not known to be Western.
    EXPECT_EQ(Cased("LAKE OF THE WOODS", glo::GetLocale("ENU", "", 0)), "LAKE OF THE WOODS");
}

TEST(TitleCase, ChangesOnlyItsRange)
{
    std::string text = "NORTH FORK";
    // The range starts at offset 6, at "FORK", so "NORTH " stays upper-case.
    mpl::TitleCase(text.data() + 6, text.data() + text.size(), glo::GetLocale("", "", 1252));
    EXPECT_EQ(text, "NORTH Fork");
    // An empty null range must not crash.
    mpl::TitleCase(nullptr, nullptr, glo::GetLocale("", "", 1252));
}

} // namespace
