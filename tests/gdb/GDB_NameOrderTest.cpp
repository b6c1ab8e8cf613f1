// Name ordering under a single-byte system code page (1252).
#include <cstdlib>

#include <gtest/gtest.h>

#include "gdb/GDB_Key.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_Exception.h"

namespace {

// Chosen before anything asks for the system locale.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

struct OrderCase {
    const char* name;
    const char* first;
    const char* second;
    bool less; // first < second
    bool greater; // second < first
};

class SingleByteNameOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SingleByteNameOrder, BothWays)
{
    ASSERT_TRUE(codePageChosen);
    const OrderCase& c = GetParam();
    EXPECT_EQ(gdb::NameLess(gdb::Name_t(c.first), gdb::Name_t(c.second)), c.less);
    EXPECT_EQ(gdb::NameLess(gdb::Name_t(c.second), gdb::Name_t(c.first)), c.greater);
}

INSTANTIATE_TEST_SUITE_P(
    Name, SingleByteNameOrder,
    testing::Values(
        OrderCase{"CaseIgnored", "camp", "CAMP", false, false},
        OrderCase{"TrailingBlankIgnored", "Camp ", "CAMP", false, false},
        OrderCase{"AccentedLettersFoldToo", "caf\xE9", "CAF\xC9", false, false},
        OrderCase{"FirstDifferenceDecides", "abc", "ABD", true, false},
        OrderCase{"ShorterPrefixFirst", "ab", "ABC", true, false},
        OrderCase{"EmptyFirst", "", "a", true, false},
        // Upper-cased before comparing: 'a' is 0x41 then, below '_' (0x5F).
        OrderCase{"UpperCasedBeforeComparing", "a", "_", true, false},
        // Signed bytes: 0x80 and above order before plain ASCII.
        OrderCase{"HighBytesAreNegative", "\xC9t\xE9", "A", true, false},
        OrderCase{"DigitsBeforeLetters", "COM10", "com2", true, false},
        // Tabs and other spaces stay part of the name.
        OrderCase{"OnlyBlanksAreTrimmed", "a\t", "a", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Name, TrimsOnlyTrailingBlanks)
{
    EXPECT_EQ(gdb::Name_t("   ").GetText(), "");
    EXPECT_EQ(gdb::Name_t("  a b  ").GetText(), "  a b");
    EXPECT_EQ(gdb::Name_t("a \t").GetText(), "a \t");
    EXPECT_EQ(gdb::Name_t(std::string("a\0 ", 3)).GetText(), std::string("a\0", 2));
}

TEST(Name, KeysOfEqualNamesAreEqualWhateverTheirOtherFields)
{
    const gdb::WaypointId_t a("Home ", 0, "US", 1, 2, gdb::DefaultSubclass(), 3, 4);
    const gdb::WaypointId_t b("HOME", 5, "DE", 9, 9, {}, 9, 9);
    EXPECT_TRUE(gdb::KeyEqual(a, b));
    EXPECT_FALSE(gdb::KeyLess()(a, b));
    EXPECT_FALSE(gdb::KeyLess()(b, a));
    EXPECT_TRUE(gdb::KeyEqual(gdb::RouteId_t("r", 1), gdb::RouteId_t("R", 0)));
    EXPECT_TRUE(gdb::KeyEqual(gdb::TrackId_t("Trk"), gdb::TrackId_t("tRK ")));
    EXPECT_FALSE(gdb::KeyEqual(gdb::TrackId_t("Trk1"), gdb::TrackId_t("Trk")));
}

TEST(Name, EveryByteOfTheSingleBytePageIsACharacter)
{
    // 0x81 is a byte 1252 leaves unassigned: it stands for U+0081 and orders as its value does.
    EXPECT_FALSE(gdb::NameLess(gdb::Name_t("a\x81"), gdb::Name_t("a")));
    EXPECT_TRUE(gdb::NameLess(gdb::Name_t("a"), gdb::Name_t("a\x81")));
    EXPECT_TRUE(gdb::NameLess(gdb::Name_t("\x81"), gdb::Name_t("a"))) << "bytes from 0x80 order before ASCII";
    EXPECT_TRUE(gdb::KeyEqual(gdb::TrackId_t("A\x81"), gdb::TrackId_t("a\x81")));
}

} // namespace
