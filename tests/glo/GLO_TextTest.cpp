/*
 * Checks the text helpers against the code pages they work in. This covers StringReplace's %digit
 * placeholders and the site each failure reports, and decimal and hex-dump formatting. It also
 * covers multi-byte walks, case changes and case-insensitive comparisons, and conversions to wide
 * text, UTF-8, terminal text and filesystem paths. The multi-byte walks read the current locale,
 * so those tests select one with a CLocaleSelector_t, while case and conversion calls also take a
 * locale argument. PICORA_CODEPAGE is set to 1252 while the file's statics initialize, before any
 * test runs, so the terminal and path tests can require a system page of 1252.
 */
#include "glo/GLO_Exception.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_NoCase.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringReplace.h"
#include "glo/GLO_StringUtil.h"
#include "tests/support/CodePageTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// The program's own code page in this process, for the terminal's conversion.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

// ---- placeholders -------------------------------------------------------------------------

struct ReplaceCase_t {
    const char* name;
    std::string text;
    std::vector<std::string> arguments;
    std::optional<std::string> expected; // empty: glo::Assert_t
    // A bad placeholder is reported at StringReplace's own file. A stray trailing percent or an
    // argument left unused is reported at the file and line the caller passed.
    const char* failFile = nullptr;
    int failLine = 0;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const ReplaceCase_t& c)
{
    return out << c.name;
}

class StringReplaceTest : public testing::TestWithParam<ReplaceCase_t> {};

TEST_P(StringReplaceTest, ReplacesOrAsserts)
{
    const ReplaceCase_t& c = GetParam();
    std::string text = c.text;
    if (c.expected) {
        // "caller.cpp" and 7 are the site that the failing cases expect back for errors reported
        // at the caller.
        glo::StringReplace(text, c.arguments, "caller.cpp", 7);
        EXPECT_EQ(text, *c.expected);
        return;
    }
    try {
        glo::StringReplace(text, c.arguments, "caller.cpp", 7);
        FAIL() << "no failure, text became " << text;
    } catch (const glo::Assert_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), c.failFile);
        EXPECT_EQ(e.GetLine(), c.failLine);
    }
}

// Ten is the most arguments that single-digit placeholders can address.
const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

// In OnlyOneDigitIsRead, "%10" is argument 1 followed by a literal 0, so "%10 %0" with a and b
// gives "b0 a". In InsertedTextIsNotScanned, a "%1%" that comes from an argument stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, StringReplaceTest,
    testing::Values(
        ReplaceCase_t{"SecondArgumentFirst", "%1 before %0", {"x", "y"}, "y before x"},
        ReplaceCase_t{"SameIndexTwice", "%0-%0", {"ab"}, "ab-ab"},
        ReplaceCase_t{"NoPlaceholderNoArgument", "plain", {}, "plain"},
        ReplaceCase_t{"DoublePercentAlone", "100%%", {}, "100%"},
        ReplaceCase_t{"DoublePercentThenDigitIsLiteral", "%%0 is %0", {"x"}, "%0 is x"},
        ReplaceCase_t{"InsertedTextIsNotScanned", "[%0]", {"%1%"}, "[%1%]"},
        ReplaceCase_t{"OnlyOneDigitIsRead", "%10 %0", {"a", "b"}, "b0 a"},
        ReplaceCase_t{"AllTenArguments", "%9%8%7%6%5%4%3%2%1%0", ten, "jihgfedcba"},
        ReplaceCase_t{"EmptyArgument", "<%0>", {""}, "<>"},
        ReplaceCase_t{"DigitWithoutArguments", "%0", {}, std::nullopt, "GLO_StringReplace", 48},
        ReplaceCase_t{"DigitBeyondArguments", "%0 %2", {"a", "b"}, std::nullopt, "GLO_StringReplace", 48},
        ReplaceCase_t{"PercentLetter", "%a", {"x"}, std::nullopt, "GLO_StringReplace", 48},
        ReplaceCase_t{"PercentBlank", "50% off %0", {"x"}, std::nullopt, "GLO_StringReplace", 48},
        ReplaceCase_t{"TrailingPercent", "%0 50%", {"x"}, std::nullopt, "caller.cpp", 7},
        ReplaceCase_t{"LoneTrailingPercent", "%", {}, std::nullopt, "caller.cpp", 7},
        ReplaceCase_t{"UnusedArgument", "no placeholder", {"x"}, std::nullopt, "caller.cpp", 7},
        ReplaceCase_t{"OneOfTwoUnused", "%1", {"a", "b"}, std::nullopt, "caller.cpp", 7},
        ReplaceCase_t{"ElevenArguments", "%0%1%2%3%4%5%6%7%8%9",
                      {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, std::nullopt, "caller.cpp", 7}),
    [](const testing::TestParamInfo<ReplaceCase_t>& info) { return std::string(info.param.name); });

// ---- numbers and dumps ---------------------------------------------------------------------

TEST(ToString, DecimalWithoutDecoration)
{
    EXPECT_EQ(glo::ToString(0), "0");
    EXPECT_EQ(glo::ToString(-42), "-42");
    // The most negative 32-bit value prints in full.
    EXPECT_EQ(glo::ToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(glo::ToString(1234567), "1234567");
}

TEST(HexDump, RowsOfSixteenWithOffsets)
{
    std::string bytes;
    for (int i = 0; i < 17; ++i)
        bytes.push_back(static_cast<char>(i == 16 ? 0xAB : i));
    // Each row is a four-digit hex offset, a colon, and each byte followed by a space (the last
    // one too), then a newline. The seventeenth byte opens a second row at 0010.
    EXPECT_EQ(glo::HexDump(bytes), "0000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n0010: ab \n");
    EXPECT_EQ(glo::HexDump(bytes.substr(0, 16)), "0000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n");
    // An empty input gives no rows at all.
    EXPECT_EQ(glo::HexDump(""), "");
}

TEST(HexDump, OffsetWrapsAfter65535Bytes)
{
    const std::string dump = glo::HexDump(std::string(65536 + 1, '\x7f'));
    // The last of 65537 bytes sits at offset 0x10000, which four hex digits show as 0000, so the
    // offset keeps only its low 16 bits.
    EXPECT_EQ(dump.substr(dump.size() - 10), "0000: 7f \n");
}

// ---- multi-byte walks ----------------------------------------------------------------------

// Runs each test with a chosen current locale and restores the previous one afterwards.
class CodePageTest : public testing::Test {
protected:
    static glo::Locale_t Japanese() { return glo::GetLocale("Japanese", "Japan", 932); }
    static glo::Locale_t English() { return glo::GetLocale("English", "United States", 1252); }
};

// Hiragana A in code page 932 and a half-width katakana (a single byte there).
const std::string hiraganaA = "\x82\xa0";
const std::string katakanaHalf = "\xb1";

TEST_F(CodePageTest, DoubleByteCharactersCountOnce)
{
    glo::CLocaleSelector_t select(Japanese());
    const std::string text = "A" + hiraganaA + katakanaHalf + "B";
    // "A", the two-byte hiraganaA, the one-byte half-width katakana and "B" make five bytes but
    // four characters.
    EXPECT_EQ(glo::MBCharCount(text), 4u);
    // From the lead byte 0x82, the character is two bytes long.
    EXPECT_EQ(glo::MBCharLen(text.c_str() + 1, text.size() - 1), 2u);
    // Start and length count characters, so two characters from position 1 span three bytes.
    EXPECT_EQ(glo::MBSubstr(text, 1, 2), hiraganaA + katakanaHalf);
    // A length past the end is cut at the end of the text.
    EXPECT_EQ(glo::MBSubstr(text, 3, 10), "B");
    // A start equal to the character count gives an empty string.
    EXPECT_EQ(glo::MBSubstr(text, 4, 1), "");
    EXPECT_EQ(glo::MBSubstr(std::string("ab\0cd", 5), 0, 10), "ab") << "a text ends at its first zero byte";
}

TEST_F(CodePageTest, SingleByteCodePageCountsBytes)
{
    glo::CLocaleSelector_t select(English());
    // In 1252 every byte is a character, so the two bytes of hiraganaA count separately: 4 + 2 =
    // 6.
    EXPECT_EQ(glo::MBCharCount("caf\xe9" + hiraganaA), 6u);
}

struct InvalidCase_t {
    const char* name;
    bool japanese;
    std::string text;
    std::string failed; // dump of the failing part
};

class InvalidTextTest : public CodePageTest, public testing::WithParamInterface<InvalidCase_t> {};

TEST_P(InvalidTextTest, CountRaisesWithBothDumps)
{
    const InvalidCase_t& c = GetParam();
    glo::CLocaleSelector_t select(c.japanese ? Japanese() : English());
    try {
        glo::MBCharCount(c.text);
        FAIL() << "no failure";
    } catch (const glo::InvalidMBCharacter_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "GLO_MBString");
        EXPECT_EQ(e.GetLine(), 130);
        // The failed part runs from the bad byte to the end of the text, as the table shows:
        // "A\x82\x01Z" dumps 82 01 5a. The whole text follows, and both dumps are in HexDump's
        // format.
        EXPECT_EQ(e.GetMessage(), "Invalid MultiByte String\nFailed substring:\n" + c.failed + "Entire String:\n" +
                                      glo::HexDump(c.text));
    }
    EXPECT_THROW(glo::MBSubstr(c.text, 0, 100), glo::InvalidMBCharacter_t);
    // Each text has one good "A" before its bad byte, and only that "A" is kept.
    EXPECT_EQ(glo::ValidMBPrefix(c.text), c.text.substr(0, 1)) << "the valid part is kept";
    // Conversions never fail: the bad byte becomes one "?".
    const std::wstring wide = glo::ToWideString(c.text, c.japanese ? Japanese() : English());
    // Only the first two wide characters are compared, since what follows the "?" differs from
    // case to case.
    EXPECT_EQ(wide.substr(0, 2), std::wstring(L"A?"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidTextTest,
    testing::Values(InvalidCase_t{"LeadByteAtEnd", true, "A\x82", "0000: 82 \n"},
                    InvalidCase_t{"LeadByteWithBadTrail", true, "A\x82\x01Z", "0000: 82 01 5a \n"},
                    InvalidCase_t{"ByteUndefinedIn932", true, "A\xfdz", "0000: fd 7a \n"}),
    [](const testing::TestParamInfo<InvalidCase_t>& info) { return std::string(info.param.name); });

TEST_F(CodePageTest, ToUpperLeavesDoubleByteAndInvalidBytes)
{
    glo::CLocaleSelector_t select(Japanese());
    // Full-width small a (0x82 0x81) has a trail byte that is a lower-case letter in ASCII.
    const std::string fullWidthA = "\x82\x81";
    // Only single-byte characters are uppercased. The double-byte character and the lone lead byte
    // at the end come through unchanged, so ToUpper does not raise on invalid text the way
    // MBCharCount does.
    EXPECT_EQ(glo::ToUpper("ab" + fullWidthA + "c\x82", Japanese()), "AB" + fullWidthA + "C\x82");
}

TEST_F(CodePageTest, ToUpperUsesTheLocalesLetters)
{
    glo::CLocaleSelector_t select(English());
    // The literal is split after \xdf so that the following e is not read as part of the hex
    // escape. 0xDF stays as it is, 0xE9 becomes 0xC9 and 0xFF becomes 0x9F.
    EXPECT_EQ(glo::ToUpper("stra\xdf" "e \xe9\xff", English()), "STRA\xdf" "E \xc9\x9f");
    EXPECT_EQ(glo::ToUpper("\xe9", glo::Locale_t::Classic()), "\xe9") << "the classic locale knows ASCII only";
}

TEST_F(CodePageTest, SubstrNoSpaceDropsBlanks)
{
    glo::CLocaleSelector_t select(Japanese());
    // Blanks, tabs included, are dropped before counting. "x a b\tc d" becomes "xabcd", and three
    // characters from position 1 give "abc".
    EXPECT_EQ(glo::MBSubstrNoSpace("x a b\tc d", 1, 3, Japanese()), "abc");
    // A length past the end is cut, as with MBSubstr.
    EXPECT_EQ(glo::MBSubstrNoSpace(" " + hiraganaA + " z", 0, 5, Japanese()), hiraganaA + "z");
}

// ---- case-insensitive comparisons ----------------------------------------------------------

TEST_F(CodePageTest, NoCaseEqualAndLessInASingleBytePage)
{
    glo::CLocaleSelector_t select(English());
    const glo::Locale_t en = English();
    // Single-byte case is folded through the locale, so 0xE9 matches 0xC9.
    EXPECT_TRUE(glo::NoCaseEqual("Caf\xe9", "CAF\xc9", en));
    EXPECT_FALSE(glo::NoCaseEqual("abc", "abcd", en));
    // Texts that differ only in case are not less in either direction.
    EXPECT_FALSE(glo::NoCaseLess("Waypoint", "WAYPOINT", en));
    EXPECT_FALSE(glo::NoCaseLess("WAYPOINT", "Waypoint", en));
    EXPECT_TRUE(glo::NoCaseLess("way", "WAYPOINT", en)) << "a proper prefix is less";
    EXPECT_FALSE(glo::NoCaseLess("WAYPOINT", "way", en));
    EXPECT_TRUE(glo::NoCaseLess("abc", "abd", en));
    // Bytes from 0x80 order before ASCII: they compare as signed values.
    EXPECT_TRUE(glo::NoCaseLess("\xe9", "a", en));
    EXPECT_FALSE(glo::NoCaseLess("a", "\xe9", en));
}

TEST_F(CodePageTest, DoubleByteCharactersCompareExactly)
{
    glo::CLocaleSelector_t select(Japanese());
    const glo::Locale_t ja = Japanese();
    const std::string fullWidthSmallA = "\x82\x81";
    const std::string fullWidthCapitalA = "\x82\x60";
    // A double-byte character is compared byte for byte without case folding. The capital's trail
    // byte 0x60 is below the small letter's 0x81, so the capital is less.
    EXPECT_FALSE(glo::NoCaseEqual(fullWidthSmallA, fullWidthCapitalA, ja));
    EXPECT_TRUE(glo::NoCaseEqual("x" + hiraganaA, "X" + hiraganaA, ja));
    EXPECT_TRUE(glo::NoCaseLess(fullWidthCapitalA, fullWidthSmallA, ja));
    // A double-byte character beside a single-byte one compares by its code, unsigned.
    EXPECT_TRUE(glo::NoCaseLess("z", hiraganaA, ja));
}

TEST_F(CodePageTest, ComparisonsOfInvalidTextFail)
{
    glo::CLocaleSelector_t select(Japanese());
    // Comparing invalid text raises the same exception as counting it.
    EXPECT_THROW(glo::NoCaseEqual("A\x82", "a\x82", Japanese()), glo::InvalidMBCharacter_t);
    EXPECT_THROW(glo::NoCaseLess("A\x82", "b", Japanese()), glo::InvalidMBCharacter_t);
}

TEST_F(CodePageTest, StartsWithNoCaseMatchesSwitches)
{
    glo::CLocaleSelector_t select(English());
    const glo::Locale_t en = English();
    // Only the first five characters are compared, so the rest of the text does not matter, and a
    // text shorter than the prefix does not match.
    EXPECT_TRUE(glo::StartsWithNoCase("rEaD:image.bmp", "Read:", 5, en));
    EXPECT_FALSE(glo::StartsWithNoCase("read", "Read:", 5, en));
    EXPECT_FALSE(glo::StartsWithNoCase("Write:x", "Read:", 5, en));
    // NoCaseEqualTo_t wraps NoCaseEqual with a fixed locale, for use as a predicate.
    EXPECT_TRUE(glo::NoCaseEqualTo_t(en)("usb", "USB"));
}

// ---- conversions ---------------------------------------------------------------------------

TEST_F(CodePageTest, WideAndUtf8RoundTrips)
{
    // In 1252, byte 0x80 becomes U+20AC.
    EXPECT_EQ(glo::ToWideString("caf\xe9 \x80", English()), std::wstring(L"caf\u00e9 \u20ac"));
    EXPECT_EQ(glo::ToWideString(hiraganaA + katakanaHalf, Japanese()), std::wstring(L"\u3042\uff71"));
    EXPECT_EQ(glo::ToNarrowString(std::wstring(L"\u3042x"), "t.cpp", 1, Japanese()), hiraganaA + "x");
    // 1252 has no character for U+3042, so it narrows to one "?".
    EXPECT_EQ(glo::ToNarrowString(std::wstring(L"\u3042x"), "t.cpp", 1, English()), "?x");
    EXPECT_EQ(glo::ToUtf8("caf\xe9", English()), "caf\xc3\xa9");
    EXPECT_EQ(glo::FromUtf8("caf\xc3\xa9", English()), "caf\xe9");
    EXPECT_EQ(glo::FromUtf8("\xe3\x81\x82", Japanese()), hiraganaA);
    // Malformed UTF-8 and characters the page lacks become "?".
    EXPECT_EQ(glo::FromUtf8("a\xff\xc0\xafz", English()), "a???z");
    EXPECT_EQ(glo::FromUtf8("\xe3\x81\x82", English()), "?");
}

// As on Windows, a single-byte page has a character for every byte: the bytes it leaves
// unassigned stand for the control characters of the same value, so any text of the page comes
// back whole from UTF-8 and from wide text.
TEST_F(CodePageTest, EveryByteOfASingleBytePageIsACharacter)
{
    // The text starts at byte 1, because a text ends at its first zero byte.
    std::string everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    // Only the single-byte usable pages are tried, since a lone lead byte in a double-byte page is
    // not a character.
    for (const std::uint32_t number : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        SCOPED_TRACE(number);
        const glo::Locale_t locale = glo::GetLocale("English", "United States", number);
        glo::CLocaleSelector_t select(locale);
        EXPECT_EQ(glo::MBCharCount(everyByte), everyByte.size());
        EXPECT_EQ(glo::FromUtf8(glo::ToUtf8(everyByte, locale), locale), everyByte);
        EXPECT_EQ(glo::ToNarrowString(glo::ToWideString(everyByte, locale), "t.cpp", 1, locale), everyByte);
    }
    // Each of these bytes is unassigned in 1252. It becomes the control character of the same
    // value, which UTF-8 writes as 0xC2 followed by the byte, and converts back to the same byte.
    for (const char byte : {'\x81', '\x8d', '\x8f', '\x90', '\x9d'}) {
        const std::string text(1, byte);
        EXPECT_EQ(glo::ToUtf8(text, English()), std::string("\xc2") + byte) << "U+00" << std::hex << (byte & 0xff);
        EXPECT_EQ(glo::FromUtf8(std::string("\xc2") + byte, English()), text);
    }
}

TEST_F(CodePageTest, DoubleBytePagesKeepTheirLeadByteRules)
{
    glo::CLocaleSelector_t select(Japanese());
    // The text is cut after the lead byte of hiraganaA, leaving a lone lead byte at the end.
    const std::string cut = "AB" + hiraganaA.substr(0, 1);
    EXPECT_FALSE(glo::IsValidMB(cut));
    EXPECT_EQ(glo::ValidMBPrefix(cut), "AB");
    // Converting to UTF-8 turns the lone lead byte into one "?" instead of raising.
    EXPECT_EQ(glo::ToUtf8(cut, Japanese()), "AB?");
    EXPECT_EQ(glo::ToUtf8(hiraganaA + katakanaHalf, Japanese()), "\xe3\x81\x82\xef\xbd\xb1");
    EXPECT_EQ(glo::FromUtf8("\xc2\x81", Japanese()), "?") << "no byte of 932 stands for U+0081";
}

// The terminal gets UTF-8 in which nothing but line feed and tab steers it.
TEST(ToTerminal, ShowsTheCodePageAsUtf8WithoutControls)
{
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
    EXPECT_EQ(glo::ToTerminal("Caf\xe9 M\xfcller \x80"), "Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac");
    EXPECT_EQ(glo::ToTerminal("a\tb\nc"), "a\tb\nc");
    // Escape, 0x81, 0x9D and carriage return each become U+FFFD, written as its three-byte UTF-8
    // form. The printable "[2Jx" stays as it is.
    EXPECT_EQ(glo::ToTerminal("\x1b[2Jx\x81\x9d\r"), "\xef\xbf\xbd[2Jx\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

// A text of the program becomes a path of its UTF-8 bytes and comes back from it unchanged.
TEST(TextPath, IsTheTextsUtf8AndPathTextGivesTheTextBack)
{
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        // The path's native bytes are the text's UTF-8 form, as the row gives it.
        const std::filesystem::path path = glo::TextPath(row.text);
        EXPECT_EQ(path.native(), row.utf8);
        EXPECT_EQ(glo::PathText(path), row.text);
        // Joining with a directory keeps the conversion, so PathText gives the directory and the
        // text.
        EXPECT_EQ(glo::PathText(std::filesystem::path("/tmp") / path), "/tmp/" + row.text);
    }
}

// A text that must name the same file when it comes back: every text of 1252 is one; a path
// is one only when the code page has its every character.
TEST(TextPath, ExactConversionsRefuseWhatWouldComeBackAsAnotherName)
{
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 1252u);
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        std::filesystem::path path("/untouched");
        // Every text of 1252 converts both ways exactly.
        ASSERT_TRUE(glo::ExactTextPath(row.text, path));
        EXPECT_EQ(path.native(), row.utf8);
        std::string text = "untouched";
        ASSERT_TRUE(glo::ExactPathText(path, text));
        EXPECT_EQ(text, row.text);
    }
    // U+0E01, which 1252 lacks; a Latin-1 byte, which is no UTF-8; U+FFFD itself.
    for (const char* name : {"/maps/\xe0\xb8\x81", "/maps/caf\xe9", "/maps/\xef\xbf\xbd"}) {
        SCOPED_TRACE(name);
        std::string text = "untouched";
        // A refused path returns false and leaves the output text as it was.
        EXPECT_FALSE(glo::ExactPathText(name, text));
        EXPECT_EQ(text, "untouched");
    }
}

} // namespace
