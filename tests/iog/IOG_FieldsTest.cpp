// The field encodings every record shares, on a single-byte (1252) and a double-byte (932) code
// page: fixed-width, bounded and free texts, the absent float and the aviation altitude.

#include "IOG_TestRecords.h"

#include "glo/GLO_Locale.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_RichFields.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace iog_test;

// Single-byte locale. It is built once on first call and shared by every case that names it.
const glo::Locale_t& English()
{
    static const glo::Locale_t locale = glo::GetLocale("English", "United States", 1252);
    return locale;
}

// Double-byte locale, used where characters may be two bytes long and must never be split.
const glo::Locale_t& Japanese()
{
    static const glo::Locale_t locale = glo::GetLocale("Japanese", "Japan", 932);
    return locale;
}

// Selects which writer or reader a case calls.
enum class Kind { Fixed, Bounded, Free };

struct WriteCase {
    const char* name;
    // A function pointer, so the locale is fetched only when the case runs, not while the table is
    // built.
    const glo::Locale_t& (*locale)();
    Kind kind;
    std::string text;
    // For Fixed this is the exact byte width. For Bounded it is the whole limit including the NUL,
    // so 64 allows 63 characters. Free ignores it.
    std::size_t size; // width or limit
    Bytes expected;
};

// Lets gtest print the case name instead of raw bytes when a case fails.
std::ostream& operator<<(std::ostream& out, const WriteCase& c)
{
    return out << c.name;
}

// Under 1252, fixed texts are upper-cased, cut to the width and padded with blanks ("ab cd" into 6
// gives "AB CD "). Under 932, case is kept and cuts fall between characters. Bounded texts are cut
// to limit minus one, then a NUL is added (70 'x' with limit 64 gives 63 'X' plus NUL).
const WriteCase WriteCases[] = {
    {"FixedUpperCasedAndPadded", English, Kind::Fixed, "ab cd", 6, A("AB CD ")},
    {"FixedCut", English, Kind::Fixed, "abcdefgh", 6, A("ABCDEF")},
    {"FixedEmpty", English, Kind::Fixed, "", 2, Blanks(2)},
    {"FixedLatinLetterUpperCased", English, Kind::Fixed, "\xE9t\xE9", 4, H("C9 54 C9 20")},
    {"FixedDoubleByteKeepsCase", Japanese, Kind::Fixed, "ab", 4, A("ab  ")},
    // Two hiragana (4 bytes) into 3: the second does not fit and leaves a blank.
    {"FixedDoubleByteCutBeforeLeadByte", Japanese, Kind::Fixed, "\x82\xA0\x82\xA2", 3, H("82 A0 20")},
    {"FixedDoubleByteCutAfterSingle", Japanese, Kind::Fixed, "a\x82\xA0", 2, H("61 20")},
    // 0x81 0x81 is one character whose trail byte looks like a lead byte: it stays whole.
    {"FixedDoubleByteTrailLooksLikeLead", Japanese, Kind::Fixed, "\x81\x81" "A", 2, H("81 81")},
    {"FixedDoubleByteFits", Japanese, Kind::Fixed, "\x82\xA0", 2, H("82 A0")},
    {"BoundedCutTo63", English, Kind::Bounded, std::string(70, 'x'), 64, A(std::string(63, 'X')) + Nul},
    {"BoundedShort", English, Kind::Bounded, "ab 1", 64, A("AB 1") + Nul},
    {"BoundedEmpty", English, Kind::Bounded, "", 64, Nul},
    {"BoundedDoubleByteCut", Japanese, Kind::Bounded, std::string(62, 'a') + "\x82\xA0", 64,
     A(std::string(62, 'a')) + Nul},
    {"FreeAsItIs", English, Kind::Free, "ab c", 0, A("ab c") + Nul},
};

class TextWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(TextWrite, Bytes)
{
    const WriteCase& c = GetParam();
    bin::stringstream out;
    switch (c.kind) {
    case Kind::Fixed: iog::WriteFixedText(out, c.text, c.size, c.locale()); break;
    case Kind::Bounded: iog::WriteBoundedText(out, c.text, c.size, c.locale()); break;
    case Kind::Free: iog::WriteFreeText(out, c.text); break;
    }
    // The bytes written are compared as hex, so a failure shows each byte.
    const auto view = out.view();
    EXPECT_EQ(Hex(Bytes(view.begin(), view.end())), Hex(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Iog, TextWrite, testing::ValuesIn(WriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    const glo::Locale_t& (*locale)();
    Kind kind;
    Bytes bytes;
    std::size_t size;
    std::optional<std::string> expected; // none: the stream fails
    // Peek after the read shows how many bytes the reader consumed. For example, 'Z' means it
    // stopped right after the field.
    int next;                            // the byte after the field, -1 at the end
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c)
{
    return out << c.name;
}

// Under 1252, fixed reads drop NULs, then trim trailing blanks and then trailing underscores. An
// underscore followed by a blank stays ("AB _ " gives "AB "). Under 932 the padding is kept. A
// bounded read stops at its NUL or after limit bytes: 64 'Q' then 'R' gives the 64 'Q' and leaves
// 'R' next, unlike writing, which keeps one byte for the NUL.
const ReadCase ReadCases[] = {
    {"FixedTrailingBlanksThenUnderscores", English, Kind::Fixed, A("AB__  "), 6, "AB", -1},
    {"FixedNulsDropped", English, Kind::Fixed, A("A") + Nul + A("B   "), 6, "AB", -1},
    {"FixedBlanksOnlyEmpty", English, Kind::Fixed, Blanks(6) + A("Z"), 6, "", 'Z'},
    {"FixedUnderscoreBeforeBlankStays", English, Kind::Fixed, A("AB _ "), 5, "AB ", -1},
    {"FixedShort", English, Kind::Fixed, A("ABCDE"), 6, std::nullopt, -1},
    {"FixedDoubleByteNotTrimmed", Japanese, Kind::Fixed, A("AB__  "), 6, "AB__  ", -1},
    {"FixedDoubleByteNulsDropped", Japanese, Kind::Fixed, A("A") + Nul + A("B   "), 6, "AB   ", -1},
    {"BoundedToNul", English, Kind::Bounded, A("ABC") + Nul + A("XYZ"), 64, "ABC", 'X'},
    {"BoundedTrimmed", English, Kind::Bounded, A("AB _  ") + Nul, 64, "AB ", -1},
    {"BoundedAtTheLimit", English, Kind::Bounded, A(std::string(64, 'Q')) + A("R") + Nul, 64, std::string(64, 'Q'),
     'R'},
    {"BoundedWithoutNul", English, Kind::Bounded, A("AB"), 64, std::nullopt, -1},
    {"BoundedDoubleByteNotTrimmed", Japanese, Kind::Bounded, A("AB  ") + Nul, 64, "AB  ", -1},
    {"FreeAsItIs", English, Kind::Free, A("ab c  ") + Nul + A("Z"), 0, "ab c  ", 'Z'},
    // The end of the data ends a free text as its NUL would.
    {"FreeWithoutNul", English, Kind::Free, A("abc"), 0, "abc", -1},
    {"FreeEmptyData", English, Kind::Free, {}, 0, "", -1},
    {"FreeNulOnly", English, Kind::Free, Nul, 0, "", -1},
};

class TextRead : public testing::TestWithParam<ReadCase> {};

TEST_P(TextRead, Text)
{
    const ReadCase& c = GetParam();
    bin::stringstream in(std::string(c.bytes.begin(), c.bytes.end()));
    // Preset so that a reader that returned without assigning its result would fail the
    // comparison.
    std::string text = "before";
    switch (c.kind) {
    case Kind::Fixed: iog::ReadFixedText(in, text, c.size, c.locale()); break;
    case Kind::Bounded: iog::ReadBoundedText(in, text, c.size, c.locale()); break;
    case Kind::Free: iog::ReadFreeText(in, text); break;
    }
    // Failing cases check only the stream state; the text is not defined after a failure.
    if (!c.expected) {
        EXPECT_FALSE(bin::IsGood(in));
        return;
    }
    ASSERT_TRUE(bin::IsGood(in));
    EXPECT_EQ(text, *c.expected);
    EXPECT_EQ(bin::Peek(in), c.next);
}

INSTANTIATE_TEST_SUITE_P(Iog, TextRead, testing::ValuesIn(ReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The absent value is one exact bit pattern. The test checks that the comparison is by bits: the
// next float up must read as a real value.
TEST(AbsentFloat, ComparedByItsBits)
{
    EXPECT_EQ(std::bit_cast<std::uint32_t>(iog::AbsentFloat()), 0x69045951u);
    EXPECT_FALSE(iog::FromWireFloat(std::bit_cast<float>(0x69045951u)).IsSet());
    // One unit in the last place above is a value.
    const auto nextUp = iog::FromWireFloat(std::bit_cast<float>(0x69045952u));
    ASSERT_TRUE(nextUp.IsSet());
    EXPECT_EQ(nextUp.Get(), static_cast<double>(std::bit_cast<float>(0x69045952u)));
    // Writing an absent value gives the same pattern. The OrZero form writes 0 instead.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(iog::ToWireFloat({})), 0x69045951u);
    EXPECT_EQ(iog::ToWireFloat(12.5), 12.5f);
    EXPECT_EQ(iog::ToWireFloatOrZero({}), 0.0f);
}

// Altitudes are cut toward zero to whole metres, then wrapped modulo 65536 into a signed 16-bit
// value. For example, 40000 gives -25536 and 70000.5 gives 70000 - 65536 = 4464. Absent, NaN and
// infinity all give 0.
TEST(AviationAltitude, WholeMetresInSixteenBits)
{
    EXPECT_EQ(iog::ToWireAltitude(1234.9), 1234);
    EXPECT_EQ(iog::ToWireAltitude(-1234.9), -1234);
    EXPECT_EQ(iog::ToWireAltitude(40000.0), 40000 - 65536);
    EXPECT_EQ(iog::ToWireAltitude(70000.5), 70000 - 65536);
    EXPECT_EQ(iog::ToWireAltitude(-70000.0), -70000 + 65536);
    // Huge values follow the same modulo rule rather than saturating.
    EXPECT_EQ(iog::ToWireAltitude(1e30), static_cast<std::int16_t>(std::fmod(1e30, 65536.0)));
    EXPECT_EQ(iog::ToWireAltitude({}), 0);
    EXPECT_EQ(iog::ToWireAltitude(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(iog::ToWireAltitude(std::numeric_limits<double>::infinity()), 0);
}

// Rounds half up (90.5 gives 91). Negative inputs give 0, while values above the u32 range and NaN
// give 0xFFFFFFFF.
TEST(EstimatedTimeEnRoute, RoundedAndHeldInTheU32Range)
{
    EXPECT_EQ(iog::EstimatedTimeEnRoute(90.4), 90u);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(90.5), 91u);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(-0.4), 0u);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(-5.0), 0u);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(4294967294.4), 4294967294u);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(1e12), 0xFFFFFFFFu);
    EXPECT_EQ(iog::EstimatedTimeEnRoute(std::numeric_limits<double>::quiet_NaN()), 0xFFFFFFFFu);
}

// The wire always holds eight subclass bytes: shorter input is padded with 0xFF and longer input
// is cut after the eighth.
TEST(SubclassBytes, AlwaysEight)
{
    EXPECT_EQ(iog::FromSubclassBytes(iog::ToSubclassBytes({1, 2, 3})),
              (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(iog::FromSubclassBytes(iog::ToSubclassBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
