// Name ordering under a double-byte system code page (932): two-byte characters compare
// by their codes, never upper-cased, and a trail byte is never read as a character.
#include <cstdlib>

#include <gtest/gtest.h>

#include "gdb/GDB_Key.h"
#include "glo/GLO_Exception.h"

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

struct OrderCase {
    const char* name;
    const char* first;
    const char* second;
    bool less;
    bool greater;
};

class DoubleByteNameOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(DoubleByteNameOrder, BothWays)
{
    ASSERT_TRUE(codePageChosen);
    const OrderCase& c = GetParam();
    EXPECT_EQ(gdb::NameLess(gdb::Name_t(c.first), gdb::Name_t(c.second)), c.less);
    EXPECT_EQ(gdb::NameLess(gdb::Name_t(c.second), gdb::Name_t(c.first)), c.greater);
}

INSTANTIATE_TEST_SUITE_P(
    Name, DoubleByteNameOrder,
    testing::Values(
        OrderCase{"AsciiCaseStillIgnored", "camp", "CAMP", false, false},
        // Hiragana a (0x82A0) before i (0x82A2).
        OrderCase{"ByCode", "\x82\xA0", "\x82\xA2", true, false},
        // Full-width B (0x8261) and full-width a (0x8281): codes, not case folding. Read
        // byte by byte, the trail 0x61 would be upper-cased to 0x41 and order the other way.
        OrderCase{"TrailByteNotUpperCased", "\x82\x61", "\x82\x81", true, false},
        // Full-width A and full-width a are different names.
        OrderCase{"FullWidthCaseCounts", "\x82\x60", "\x82\x81", true, false},
        // A one-byte against a two-byte character: codes compared unsigned.
        OrderCase{"OneByteBeforeTwoByte", "z", "\x82\xA0", true, false},
        // Two one-byte characters still compare signed: half-width katakana 0xB1 before 'a'.
        OrderCase{"HalfWidthKatakanaSigned", "\xB1", "a", true, false},
        // Counted in characters: one two-byte character is shorter than two letters.
        OrderCase{"CountedInCharacters", "\x82\xA0", "\x82\xA0" "a", true, false},
        // The trail byte 0x5C is not a separate backslash.
        OrderCase{"TrailByteBackslash", "\x83\x5C", "\x83\x5C", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Name, CutDoubleByteCharacterFails)
{
    ASSERT_TRUE(codePageChosen);
    EXPECT_THROW(gdb::NameLess(gdb::Name_t("ab\x82"), gdb::Name_t("ab")), glo::InvalidMBCharacter_t);
    EXPECT_THROW(gdb::NameLess(gdb::Name_t("x"), gdb::Name_t("\x82")), glo::InvalidMBCharacter_t);
}

} // namespace
