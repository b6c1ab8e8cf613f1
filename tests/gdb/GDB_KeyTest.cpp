/*
 * Tests the key types. Describe gives each kind's table name and the key's name with trailing
 * spaces dropped. A default WaypointId_t has fixed subclass fields. WaypointId_t::FullLess
 * compares the fields one after another, and each field decides only when all earlier ones tie.
 * Map_t orders in a std::set by product key and then map number. Map_t, Volume_t and Rt0Entry_t
 * keep their values when copied. The Key helper builds waypoint keys for the parameterised
 * FullLess cases, where "A" against "a" makes the name tie so that a later field decides.
 */
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "gdb/GDB_Map.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"

namespace {

TEST(Key, DescribeNamesTheTable)
{
    // Describe is called through Key_t pointers. The texts show "Home  " and "Morning " losing
    // their trailing spaces, and the map using its name rather than its description or third name.
    const std::unique_ptr<gdb::Key_t> keys[] = {
        std::make_unique<gdb::WaypointId_t>(gdb::WaypointId_t("Home  ", 0, "", 0, 0, {}, 0, 0)),
        std::make_unique<gdb::RouteId_t>("Loop", 0),
        std::make_unique<gdb::TrackId_t>(gdb::Name_t("Morning ")),
        std::make_unique<gdb::Map_t>(9, "City Streets", 1, "desc", "third"),
    };
    const char* texts[] = {"Waypoint: Home", "Route: Loop", "Track: Morning", "Map: City Streets"};
    // The loop runs over texts, so keys and texts must stay the same length and in the same order.
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(keys[i]->Describe(), texts[i]);
}

TEST(WaypointId, Defaults)
{
    const gdb::WaypointId_t key;
    EXPECT_EQ(key.GetName().GetText(), "");
    EXPECT_EQ(key.GetType(), 0);
    EXPECT_EQ(key.GetCountryCode(), "");
    EXPECT_EQ(key.GetSubclassWord1(), 0u);
    // A default key's word 2 and alternate word are all ones and its eight subclass bytes are
    // 0xFF, unlike the zeros the Key helper below passes for word 2.
    EXPECT_EQ(key.GetSubclassWord2(), 0xFFFFFFFFu);
    EXPECT_EQ(key.GetSubclassBytes(), std::vector<std::uint8_t>(8, 0xFF));
    EXPECT_EQ(key.GetSubclassCode(), 0u);
    EXPECT_EQ(key.GetAlternateSubclassWord2(), 0xFFFFFFFFu);
    EXPECT_EQ(gdb::DefaultSubclass(), std::vector<std::uint8_t>(8, 0xFF));
}

struct FullLessCase {
    const char* name;
    gdb::WaypointId_t smaller;
    gdb::WaypointId_t larger;
};

// Word 2 and the alternate word default to 0 here, not to the all-ones value of a
// default-constructed key.
gdb::WaypointId_t Key(const char* name, std::int32_t type = 0, const char* country = "", std::uint32_t word1 = 0,
                      std::uint32_t word2 = 0, std::vector<std::uint8_t> bytes = gdb::DefaultSubclass(),
                      std::uint16_t code = 0, std::uint32_t alternate = 0)
{
    return gdb::WaypointId_t(name, type, country, word1, word2, bytes, code, alternate);
}

class WaypointFullLess : public testing::TestWithParam<FullLessCase> {};

// Checking both directions proves a strict order: keys that compared equal would fail the first
// expectation.
TEST_P(WaypointFullLess, EachFieldDecidesInTurn)
{
    const gdb::WaypointId_t::FullLess less;
    EXPECT_TRUE(less(GetParam().smaller, GetParam().larger));
    EXPECT_FALSE(less(GetParam().larger, GetParam().smaller));
}

// Traced cases: type -1 before 0 shows a signed comparison. "US" before "us" shows the country
// keeps case. 5 before 0x80000000 and 0x7F before 0x80 show unsigned comparisons. {1,2} before
// {1,2,0} puts a prefix first.
INSTANTIATE_TEST_SUITE_P(
    WaypointId, WaypointFullLess,
    testing::Values(
        // The name comes first and ignores case, even against a larger type.
        FullLessCase{"NameFirst", Key("alpha", 9), Key("BETA", 0)},
        FullLessCase{"TypeSigned", Key("A", -1), Key("a", 0)},
        FullLessCase{"CountryWithCase", Key("A", 1, "US"), Key("a", 1, "us")},
        FullLessCase{"SubclassWord1Unsigned", Key("A", 1, "", 5), Key("a", 1, "", 0x80000000u)},
        FullLessCase{"SubclassWord2Unsigned", Key("A", 1, "", 5, 7), Key("a", 1, "", 5, 0xFFFFFFFFu)},
        FullLessCase{"SubclassBytesUnsigned", Key("A", 1, "", 5, 7, {0x7F}), Key("a", 1, "", 5, 7, {0x80})},
        FullLessCase{"SubclassBytesPrefixFirst", Key("A", 1, "", 5, 7, {1, 2}), Key("a", 1, "", 5, 7, {1, 2, 0})},
        FullLessCase{"SubclassCode", Key("A", 1, "", 5, 7, {1}, 3), Key("a", 1, "", 5, 7, {1}, 4)},
        FullLessCase{"AlternateWordLast", Key("A", 1, "", 5, 7, {1}, 3, 1), Key("a", 1, "", 5, 7, {1}, 3, 0xFFFFFFFFu)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaypointId, FullLessOfEqualKeysIsFalse)
{
    const gdb::WaypointId_t::FullLess less;
    // Neither "Camp" nor "CAMP " orders first, so the name comparison ignores case and trailing
    // spaces.
    EXPECT_FALSE(less(Key("Camp", 3), Key("CAMP ", 3)));
    // Same table key, different full keys: both land in a full-key set.
    std::set<gdb::WaypointId_t, gdb::WaypointId_t::FullLess> keys{Key("Camp", 3), Key("CAMP", 4), Key("camp ", 3)};
    // "Camp"/3 and "camp "/3 are one element, while "CAMP"/4 differs by type, which gives two
    // elements.
    EXPECT_EQ(keys.size(), 2u);
}

// The constructor takes the map number first and the product key third. Product 1 holds numbers 9
// ("A") and 0x80000000 ("C"), compared unsigned, and product 2 holds "B", which gives A, C, B.
TEST(Map, SetOrderIsProductKeyThenMapNumber)
{
    std::set<gdb::Map_t> maps;
    maps.insert(gdb::Map_t(1, "B", 2, "", ""));
    maps.insert(gdb::Map_t(9, "A", 1, "", ""));
    maps.insert(gdb::Map_t(0x80000000u, "C", 1, "", ""));
    // Same product key and map number: the same element, whatever the name.
    EXPECT_FALSE(maps.insert(gdb::Map_t(9, "other name", 1, "", "")).second);
    ASSERT_EQ(maps.size(), 3u);
    auto it = maps.begin();
    EXPECT_EQ(it->GetName(), "A");
    EXPECT_EQ((++it)->GetName(), "C");
    EXPECT_EQ((++it)->GetName(), "B");
}

TEST(Map, ValuesAndCopies)
{
    gdb::Map_t map(7, "name", 3, "description", "third");
    map.SetMapIds({10, 11});
    // The copy must carry the map ids set after construction as well as the constructor's values.
    const gdb::Map_t copy(map);
    EXPECT_EQ(copy.GetMapNumber(), 7u);
    EXPECT_EQ(copy.GetProductKey(), 3u);
    EXPECT_EQ(copy.GetDescription(), "description");
    EXPECT_EQ(copy.GetThirdName(), "third");
    EXPECT_EQ(copy.GetMapIds(), (std::vector<std::uint32_t>{10, 11}));

    const gdb::Volume_t volume;
    EXPECT_EQ(volume.GetName(), "");
    EXPECT_TRUE(volume.GetAutomaticName());

    const gdb::Rt0Entry_t entry(gdb::RouteId_t("Active", 0), 1);
    const gdb::Rt0Entry_t entryCopy(entry);
    EXPECT_EQ(entryCopy.GetRoute().GetName().GetText(), "Active");
    EXPECT_EQ(entryCopy.GetRoute().GetAutomaticName(), 0);
    EXPECT_EQ(entryCopy.GetExtraByte(), 1);
}

} // namespace
