/*
 * Checks the locale layer: how a language, country and code-page key is named and ordered, how
 * GetLocale and GetNamedLocale build locales or raise LocaleDoesNotExist_t, which pages
 * CodePage_t::Get serves and which count as usable system pages, and how an environment locale
 * string plus an optional forced page turn into a key. It also checks what a built locale does:
 * format numbers, classify and change the case of bytes, and become current. The selector and
 * SetCurrentLocale tests capture the current locale's name first, because they change process-wide
 * state and must show it is restored.
 */
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_LocaleTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LocaleName, FormsOfTheKey)
{
    // The name is the language, an underscore, the country, a dot and the page number.
    EXPECT_EQ(glo::LocaleName({"English", "United States", 1252}), "English_United States.1252");
    // An empty country drops the underscore, the country and the page, leaving only the language.
    EXPECT_EQ(glo::LocaleName({"German", "", 1252}), "German");
    // An empty language drops the country as well, even when one is given, so only the dot and the
    // page remain.
    EXPECT_EQ(glo::LocaleName({"", "Germany", 850}), ".850");
}

TEST(LocaleKey, OrdersByCodePageThenLanguageThenCountry)
{
    // The code page is compared first: 850 is below 1252, so this key is less even though both of
    // its names are "Z" against "A".
    EXPECT_TRUE((glo::LocaleKey_t{"Z", "Z", 850} < glo::LocaleKey_t{"A", "A", 1252}));
    // With equal pages the language decides before the country: "A" is below "B" although its
    // country "Z" is above "A".
    EXPECT_TRUE((glo::LocaleKey_t{"A", "Z", 1252} < glo::LocaleKey_t{"B", "A", 1252}));
    EXPECT_TRUE((glo::LocaleKey_t{"A", "A", 1252} < glo::LocaleKey_t{"A", "B", 1252}));
    // Equal keys are not less than each other, so the order is strict.
    EXPECT_FALSE((glo::LocaleKey_t{"A", "A", 1252} < glo::LocaleKey_t{"A", "A", 1252}));
}

TEST(GetNamedLocale, BuildsKnownNamesAndCachesThem)
{
    const glo::Locale_t first = glo::GetLocale("English", "United States", 1252);
    EXPECT_EQ(first.Name(), "English_United States.1252");
    EXPECT_EQ(first.CodePage().Number(), 1252u);
    // Asking again for the same key, and asking EnglishLocale, both give a locale equal to the
    // first one.
    EXPECT_TRUE(first == glo::GetLocale("English", "United States", 1252));
    EXPECT_TRUE(first == glo::EnglishLocale());
    // A bare language takes its own code page; an abbreviation names the language too.
    EXPECT_EQ(glo::GetLocale("Japanese", "", 0).CodePage().Number(), 932u);
    // The abbreviation "CHT" is accepted as a language, and page 950 has characters of up to two
    // bytes.
    EXPECT_EQ(glo::GetLocale("CHT", "Taiwan", 950).CodePage().MaxCharSize(), 2u);
    // With both names empty, the page alone names the locale.
    EXPECT_EQ(glo::GetLocale("", "", 1251).CodePage().Number(), 1251u);
}

TEST(GetNamedLocale, RefusedNamesRaiseWithTheName)
{
    struct Case_t {
        glo::LocaleKey_t key;
        const char* name;
    };
    // Each key fails for a different part: an unknown language, an unknown country, a page number
    // the program refuses, and a number no converter knows. The expected message is the name
    // LocaleName would build for that key.
    const Case_t cases[] = {
        {{"Klingon", "United States", 1252}, "Klingon_United States.1252"},
        {{"English", "Atlantis", 1252}, "English_Atlantis.1252"},
        {{"English", "United States", 65001}, "English_United States.65001"},
        {{"English", "United States", 4711}, "English_United States.4711"},
    };
    for (const Case_t& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) { // nothing is cached: the second ask fails alike
            try {
                glo::GetNamedLocale(c.key);
                // Reached only when no exception was thrown, and the name shows which key was
                // wrongly accepted.
                ADD_FAILURE() << c.name;
            } catch (const glo::LocaleDoesNotExist_t& e) {
                EXPECT_EQ(e.GetMessage(), c.name);
                // The file is given without a path or extension, and the line is fixed, so every
                // refused key raises from one site in the locale module.
                EXPECT_STREQ(e.GetSourceFile(), "GLO_Locale");
                EXPECT_EQ(e.GetLine(), 58);
            }
        }
    }
}

TEST(CodePage, DoubleBytePagesHaveLeadRanges)
{
    const auto japanese = glo::CodePage_t::Get(932);
    ASSERT_TRUE(japanese);
    ASSERT_FALSE(japanese->LeadByteRanges().empty());
    // The first lead-byte range of 932 runs from 0x81 to 0x9F inclusive. A byte in it starts a
    // two-byte character.
    EXPECT_EQ(japanese->LeadByteRanges().front().first, 0x81);
    EXPECT_EQ(japanese->LeadByteRanges().front().second, 0x9F);
    EXPECT_TRUE(glo::CodePage_t::Get(1252)->LeadByteRanges().empty());
    // An unserved number yields an empty result that tests false rather than throwing.
    EXPECT_FALSE(glo::CodePage_t::Get(65001));
}

// A map's own code page may be any page of one or two bytes a character that the C library
// converts, the DOS and the ISO pages (by their Windows numbers) among them; a system's page is
// one of the fourteen ANSI pages alone.
TEST(CodePage, EveryPageOfOneOrTwoBytesTheSystemPagesAreTheAnsiOnes)
{
    struct Case_t {
        std::uint32_t page;
        unsigned maxCharSize;
        unsigned char byte;
        char32_t value;
    };
    // Each row picks one byte that must be a whole character by itself, and gives the character it
    // decodes to. In the two-byte page 1361 a plain ASCII letter is used so that the one-byte
    // length holds.
    const Case_t served[] = {
        {437, 1, 0x82, U'\u00E9'},   {437, 1, 0x9B, U'\u00A2'},   {850, 1, 0x9B, U'\u00F8'},
        {850, 1, 0xD5, U'\u0131'},   {852, 1, 0xA5, U'\u0105'},   {866, 1, 0x80, U'\u0410'},
        {28591, 1, 0xE9, U'\u00E9'}, {28592, 1, 0xB3, U'\u0142'}, {28605, 1, 0xA4, U'\u20AC'},
        {1361, 2, 'A', U'A'},
    };
    for (const Case_t& c : served) {
        const auto page = glo::CodePage_t::Get(c.page);
        ASSERT_TRUE(page) << c.page;
        EXPECT_EQ(page->Number(), c.page);
        EXPECT_EQ(page->MaxCharSize(), c.maxCharSize) << c.page;
        // An ASSERT inside the loop ends the whole test on failure, so a byte that is not a whole
        // character stops the test before Decode is checked.
        ASSERT_EQ(page->CharLen(&c.byte, 1), 1u) << c.page;
        EXPECT_EQ(page->Decode(&c.byte, 1), c.value) << c.page;
    }
    // Unicode pages, a page that shifts between one and two bytes, numbers no converter knows.
    for (const std::uint32_t number : {0u, 1200u, 1201u, 12000u, 65000u, 65001u, 930u, 4711u, 28600u})
        EXPECT_FALSE(glo::CodePage_t::Get(number)) << number;

    // Comparing whole vectors checks that Usable lists exactly these fourteen pages, in ascending
    // order, with nothing else.
    const std::vector<std::uint32_t> ansi = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
    EXPECT_EQ(std::vector<std::uint32_t>(glo::CodePage_t::Usable().begin(), glo::CodePage_t::Usable().end()), ansi);
    // Every usable page must also be served by Get.
    for (const std::uint32_t number : glo::CodePage_t::Usable())
        EXPECT_TRUE(glo::CodePage_t::Get(number)) << number;
}

TEST(SystemLocaleKey, FollowsTheLanguageOfTheEnvironment)
{
    struct Case_t {
        const char* posix;
        const char* forced;
        glo::LocaleKey_t expected;
    };
    // Each row gives the POSIX locale string and the forced page setting, where null means unset.
    // The expected language is the three-letter code, not the full name. An encoding suffix or
    // @modifier is ignored. An unknown country falls back to the language's own country ("fr_XX"
    // gives France). "C" and empty give ENU, United States, 1252. A forced page counts only when
    // it is a usable page written as a number, and a leading zero is accepted ("0936" gives 936).
    const Case_t cases[] = {
        {"en_US.UTF-8", nullptr, {"ENU", "United States", 1252}},
        {"de_DE.UTF-8@euro", nullptr, {"DEU", "Germany", 1252}},
        {"ja_JP.UTF-8", nullptr, {"JPN", "Japan", 932}},
        {"zh_CN.UTF-8", nullptr, {"CHS", "People's Republic of China", 936}},
        {"zh_TW", nullptr, {"CHT", "Taiwan", 950}},
        {"ko_KR", nullptr, {"KOR", "Korea", 949}},
        {"pl_PL", nullptr, {"PLK", "Poland", 1250}},
        {"ru_RU.UTF-8", nullptr, {"RUS", "Russia", 1251}},
        {"fr_CA", nullptr, {"FRC", "Canada", 1252}},
        {"fr_XX", nullptr, {"FRA", "France", 1252}},
        {"C", nullptr, {"ENU", "United States", 1252}},
        {"", nullptr, {"ENU", "United States", 1252}},
        {"en_US.UTF-8", "932", {"ENU", "United States", 932}},
        {"en_US.UTF-8", "not a number", {"ENU", "United States", 1252}},
        // A setting that names no page the program takes leaves the language's own (start-up
        // refuses it before anything converts a text).
        {"en_US.UTF-8", "65001", {"ENU", "United States", 1252}},
        {"ja_JP.UTF-8", "99999", {"JPN", "Japan", 932}},
        {"ru_RU", "437", {"RUS", "Russia", 1251}},
        {"ko_KR", "-5", {"KOR", "Korea", 949}},
        {"zh_TW", "", {"CHT", "Taiwan", 950}},
        {"en_US", "0936", {"ENU", "United States", 936}},
    };
    for (const Case_t& c : cases) {
        // The environment values are passed in directly, so the result does not depend on the
        // machine the test runs on.
        const glo::LocaleKey_t key = glo::detail::LocaleKeyFromEnvironment(c.posix, c.forced);
        EXPECT_EQ(key.language, c.expected.language) << c.posix;
        EXPECT_EQ(key.country, c.expected.country) << c.posix;
        EXPECT_EQ(key.codePage, c.expected.codePage) << c.posix;
        // Each of these keys names a locale we can build.
        EXPECT_NO_THROW(glo::GetNamedLocale(key)) << c.posix;
    }
}

// Whatever the language of the environment, its code page is one the program takes.
TEST(SystemLocaleKey, EveryLanguageHasAUsableCodePage)
{
    // For each row of LocaleRows, a POSIX name built from its ISO language and country, with a
    // UTF-8 suffix, must map to the row's own code page, and the resulting key must build a
    // locale.
    for (const glo::detail::LocaleRow_t& row : glo::detail::LocaleRows()) {
        const std::string posix = std::string(row.isoLanguage) + "_" + std::string(row.isoCountry) + ".UTF-8";
        const glo::LocaleKey_t key = glo::detail::LocaleKeyFromEnvironment(posix, nullptr);
        EXPECT_EQ(key.codePage, row.codePage) << posix;
        EXPECT_NO_THROW(glo::GetNamedLocale(key)) << posix;
    }
}

// The one line start-up shows for a setting it refuses names the setting, the value as typed (on
// one line, whatever its bytes) and the pages the program takes.
TEST(CodePageSetting, RefusesWhatNamesNoUsablePageInOneLine)
{
    struct Case_t {
        const char* value;
        const char* shown; // null: taken
    };
    // A null shown value means accepted: unset, empty and the usable pages. Everything else is
    // refused, including pages Get serves but the system may not use (28591, 437), a trailing
    // blank, a sign, and a number beyond 32 bits. In the shown form, a newline, a quote, a
    // backslash and a byte above 0x7F are written as \x followed by two capital hex digits.
    const Case_t cases[] = {
        {nullptr, nullptr},   {"", nullptr},          {"932", nullptr},     {"1258", nullptr},
        {"874", nullptr},     {"65001", "65001"},     {"1200", "1200"},     {"20127", "20127"},
        {"28591", "28591"},   {"437", "437"},         {"99999", "99999"},   {"0", "0"},
        {"abc", "abc"},       {"-932", "-932"},       {"932 ", "932 "},     {"4294968228", "4294968228"},
        {"9\n\"\\", "9\\x0A\\x22\\x5C"}, {"\xE9", "\\xE9"},
    };
    for (const Case_t& c : cases) {
        const std::string problem = glo::detail::CodePageSettingProblem(c.value);
        SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
        if (c.shown == nullptr) {
            EXPECT_EQ(problem, "");
            continue;
        }
        // The refused value must appear in quotes after PICORA_CODEPAGE=, in its escaped form.
        EXPECT_NE(problem.find(std::string("PICORA_CODEPAGE=\"") + c.shown + "\""), std::string::npos) << problem;
        // Escaping the newline is what keeps the whole message on a single line.
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        // Every usable page number must be named somewhere in the message.
        for (const std::uint32_t page : glo::CodePage_t::Usable())
            EXPECT_NE(problem.find(std::to_string(page)), std::string::npos) << page;
    }
}

TEST(Locale, FixedNotationUsesTheLocalesSeparatorNotTheProcessLocale)
{
    const glo::Locale_t german = glo::GetLocale("German", "Germany", 1252);
    const glo::Locale_t swiss = glo::GetLocale("German", "Switzerland", 1252);
    // The separator comes from the locale's country, so two German locales differ: comma for
    // Germany, point for Switzerland.
    EXPECT_EQ(german.FormatFixed(1.5, 2), "1,50");
    EXPECT_EQ(swiss.FormatFixed(1.5, 2), "1.50");
    EXPECT_EQ(glo::EnglishLocale().FormatFixed(2048.0, 1), "2048.0");
    // The classic locale rounds 0.976 to two decimals, giving 0.98.
    EXPECT_EQ(glo::Locale_t::Classic().FormatFixed(0.976, 2), "0.98");
    EXPECT_EQ(german.FormatFixed(4096.0, 0), "4096") << "no separator without decimals";
}

// The single-byte classes of a code page come from its characters, not from the bytes' ASCII
// meaning: 0xC9 is a capital E acute in 1252 and a capital Cyrillic I in 1251; in a map's DOS
// page 437, 0x82 is a small e acute.
TEST(Locale, CaseAndClassesFollowTheCodePage)
{
    const glo::Locale_t western = glo::GetLocale("", "", 1252);
    const glo::Locale_t cyrillic = glo::GetLocale("", "", 1251);
    const glo::Locale_t oem = glo::GetLocale("", "", 437);
    struct Case {
        const glo::Locale_t& locale;
        unsigned char byte, upper, lower;
        bool alpha, digit;
    };
    // Case pairs are not a fixed distance apart: in 1252, 0x8A lowers to 0x9A and 0xFF uppercases
    // to 0x9F. In 437, 0x82 uppercases to 0x90, while 0x9B is no letter. The classic locale leaves
    // 0xE9 alone and knows only ASCII letters.
    const Case cases[] = {
        {western, 'a', 'A', 'a', true, false},     {western, 'Q', 'Q', 'q', true, false},
        {western, '7', '7', '7', false, true},     {western, '\'', '\'', '\'', false, false},
        {western, 0xC9, 0xC9, 0xE9, true, false},  {western, 0xE9, 0xC9, 0xE9, true, false},
        {western, 0x8A, 0x8A, 0x9A, true, false},  {western, 0xFF, 0x9F, 0xFF, true, false},
        {western, 0xD7, 0xD7, 0xD7, false, false}, {cyrillic, 0xC9, 0xC9, 0xE9, true, false},
        {cyrillic, 0xB9, 0xB9, 0xB9, false, false},
        {oem, 0x82, 0x90, 0x82, true, false},      {oem, 0x9B, 0x9B, 0x9B, false, false},
        {glo::Locale_t::Classic(), 0xE9, 0xE9, 0xE9, false, false},
        {glo::Locale_t::Classic(), 'z', 'Z', 'z', true, false},
    };
    for (const Case& c : cases) {
        // The byte is passed as a char, the way callers hold text. Casting back to unsigned char
        // compares bytes above 0x7F as values from 0 to 255.
        const char ch = static_cast<char>(c.byte);
        SCOPED_TRACE(c.locale.Name() + " byte " + std::to_string(c.byte));
        EXPECT_EQ(static_cast<unsigned char>(c.locale.ToUpper(ch)), c.upper);
        EXPECT_EQ(static_cast<unsigned char>(c.locale.ToLower(ch)), c.lower);
        EXPECT_EQ(c.locale.IsAlpha(ch), c.alpha);
        EXPECT_EQ(c.locale.IsDigit(ch), c.digit);
    }
    // A double-byte code page classifies only its single-byte characters.
    const glo::Locale_t japanese = glo::GetLocale("", "", 932);
    // 0x82 lies in 932's lead range 0x81 to 0x9F, so on its own it is neither a letter nor changed
    // by ToLower.
    EXPECT_FALSE(japanese.IsAlpha(static_cast<char>(0x82)));
    EXPECT_EQ(japanese.ToLower(static_cast<char>(0x82)), static_cast<char>(0x82));
    EXPECT_TRUE(japanese.IsAlpha('K'));
}

TEST(CLocaleSelector, SelectsForItsLifetime)
{
    const std::string before = glo::CurrentLocale().Name();
    const glo::Locale_t japanese = glo::GetLocale("Japanese", "Japan", 932);
    {
        // The selector makes its locale current for its scope and, when destroyed, brings back the
        // one current before it, so nested selectors unwind in order.
        glo::CLocaleSelector_t outer(japanese);
        EXPECT_EQ(glo::CurrentLocale().Name(), "Japanese_Japan.932");
        {
            glo::CLocaleSelector_t inner(glo::Locale_t::Classic());
            // The classic locale's name is "C".
            EXPECT_EQ(glo::CurrentLocale().Name(), "C");
        }
        // Once the inner selector is gone, the outer Japanese locale is current again.
        EXPECT_EQ(glo::CurrentLocale().CodePage().Number(), 932u);
    }
    // After both scopes end, the locale current before the test is back.
    EXPECT_EQ(glo::CurrentLocale().Name(), before);
}

TEST(SetCurrentLocale, RefusesUnknownNames)
{
    const std::string before = glo::CurrentLocale().Name();
    // A failed set returns false and leaves the current locale untouched.
    EXPECT_FALSE(glo::SetCurrentLocale("Klingon_Qo'noS.1252"));
    EXPECT_EQ(glo::CurrentLocale().Name(), before);
}

} // namespace
