/*
 * Checks locale queries keyed by numeric locale id: information text for a field, code page kinds
 * and their details, the code page taken from a glo locale, ParseInt, and TimeStr_t's dates and
 * times by locale and flags. Unknown locales and fields are checked by the source file and line
 * their win::Error_t records.
 */
#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"
#include "win/WIN_Locale.h"
#include "win/WIN_TimeStr.h"

#include <gtest/gtest.h>

namespace {

TEST(WinLocale, InformationOfKnownLocales)
{
    // LocaleInfoText takes a locale id and a field selector and returns the field as text.
    EXPECT_EQ(win::LocaleInfoText(0x0409, win::LocaleAbbrevLanguageName), "ENU");
    EXPECT_EQ(win::LocaleInfoText(0x0407, win::LocaleEnglishCountry), "Germany");
    EXPECT_EQ(win::LocaleInfoText(0x0411, win::LocaleDefaultAnsiCodePage), "932");
    // LocaleSystemDefault gives the same answer as the id SystemDefaultLocaleId returns.
    EXPECT_EQ(win::LocaleInfoText(win::LocaleSystemDefault, win::LocaleDefaultAnsiCodePage),
              win::LocaleInfoText(win::SystemDefaultLocaleId(), win::LocaleDefaultAnsiCodePage));
    try {
        win::LocaleInfoText(0x7777, win::LocaleShortDate);
        FAIL() << "unknown locale answered";
    } catch (const win::Error_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "WIN_Locale");
        EXPECT_EQ(e.GetLine(), 87);
    }
    // An unknown field throws as an unknown locale does.
    EXPECT_THROW(win::LocaleInfoText(0x0409, 0x9999), win::Error_t);
}

TEST(WinLocale, CodePages)
{
    EXPECT_TRUE(win::IsMultiByteCodePage(932));
    EXPECT_TRUE(win::IsMultiByteCodePage(949));
    EXPECT_FALSE(win::IsMultiByteCodePage(1252));
    EXPECT_FALSE(win::IsMultiByteCodePage(1251));
    // CodePageInfo reports the largest character of code page 936 as 2 bytes.
    EXPECT_EQ(win::CodePageInfo(936).maxCharSize, 2u);
    try {
        // UTF-8's code page is refused by CodePageInfo.
        win::CodePageInfo(65001);
        FAIL() << "UTF-8 is no ANSI code page";
    } catch (const win::Error_t& e) {
        EXPECT_EQ(e.GetLine(), 138);
    }
}

TEST(WinLocale, LocaleCodePageFromTheName)
{
    EXPECT_EQ(win::LocaleCodePage(glo::Locale_t::Classic()), 1252u);
    EXPECT_EQ(win::LocaleCodePage(glo::GetLocale("Japanese", "Japan", 932)), 932u);
    EXPECT_TRUE(win::IsDbcsLocale(glo::GetLocale("Korean", "Korea", 949)));
    EXPECT_FALSE(win::IsDbcsLocale(glo::EnglishLocale()));
    // A locale with an empty country is refused with NoCodePageSpecified_t.
    EXPECT_THROW(win::LocaleCodePage(glo::GetLocale("German", "", 1252)), win::NoCodePageSpecified_t);
}

TEST(WinLocale, ParseIntReadsTheLeadingNumber)
{
    EXPECT_EQ(win::ParseInt("1252"), 1252);
    // ParseInt stops at the first character that is not part of the number, and takes a leading
    // minus sign.
    EXPECT_EQ(win::ParseInt("932 trailing"), 932);
    EXPECT_EQ(win::ParseInt("-5"), -5);
    // Text with no leading number, even empty text, is an assertion.
    EXPECT_THROW(win::ParseInt("none"), glo::Assert_t);
    EXPECT_THROW(win::ParseInt(""), glo::Assert_t);
}

TEST(TimeStr, DatesAndTimesByLocale)
{
    // 6 March 2005, 13:03:42.
    const glo::Time_t time(2005, 3, 6, 13, 3, 42);
    struct Case_t {
        std::uint32_t localeId;
        std::uint32_t flags;
        const char* date;
        const char* timeOfDay;
    };
    const Case_t cases[] = {
        {0x0409, 0, "3/6/2005", "1:03:42 PM"},
        {0x0409, win::TimeNoSeconds, "3/6/2005", "1:03 PM"},
        {0x0409, win::TimeNoMinutesOrSeconds, "3/6/2005", "1 PM"},
        {0x0409, win::TimeNoTimeMarker, "3/6/2005", "1:03:42"},
        {0x0409, win::TimeForce24HourFormat, "3/6/2005", "13:03:42"},
        {0x0407, 0, "06.03.2005", "13:03:42"},
        {0x0809, 0, "06/03/2005", "13:03:42"},
        {0x0411, 0, "2005/03/06", "13:03:42"},
    };
    for (const Case_t& c : cases) {
        const win::TimeStr_t text(time, glo::Optional_t<glo::TimeSpan_t>(), c.localeId);
        EXPECT_EQ(text.Date(), c.date) << c.localeId;
        EXPECT_EQ(text.Time(c.flags), c.timeOfDay) << c.localeId << " " << c.flags;
    }
    // Midnight in a 12-hour picture is 12 AM; a zone offset moves the fields.
    const win::TimeStr_t late(glo::Time_t(2005, 3, 6, 23, 30, 0), glo::Optional_t<glo::TimeSpan_t>(glo::TimeSpan_t(1800)), 0x0409);
    EXPECT_EQ(late.Time(0), "12:00:00 AM");
    EXPECT_EQ(late.Date(), "3/7/2005");
    EXPECT_EQ(late.GetFields().dayOfWeek, 1);
    // 'at' in quotes is copied as it stands; HH is the 24-hour hour, so midnight is 00.
    EXPECT_EQ(win::FormatPicture("dddd, MMMM d 'at' HH", late.GetFields()), "Monday, March 7 at 00");

    // Building the text for an unknown locale succeeds; only formatting the date throws.
    const win::TimeStr_t unknown(time, {}, 0x7777);
    try {
        unknown.Date();
        FAIL() << "unknown locale formatted";
    } catch (const win::Error_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "WIN_TimeStr");
        EXPECT_EQ(e.GetLine(), 130);
    }
}

} // namespace
