// The storage-location panel's rows: which locations are listed, how their space reads and
// which row is selected.

#include "glo/GLO_StringResource.h"
#include "ppd/PPD_SettingsRows.h"

#include <gtest/gtest.h>

namespace {

// The expected texts are built from the same string resources that SpaceText formats with, so only
// the number inside them is under test.
std::string Kilobytes(const std::string& n) { return glo::StringResource_t(8217, GLO_HERE).Format(n, GLO_HERE); }
std::string Megabytes(const std::string& n) { return glo::StringResource_t(8218, GLO_HERE).Format(n, GLO_HERE); }

// Only the free bytes, the reclaimable bytes and the name vary; the other constructor arguments
// are fixed.
ppd::OrbyStorageLocation_t Location(std::uint32_t freeBytes, std::uint32_t reclaimable = 0, std::wstring name = L"Card")
{
    return ppd::OrbyStorageLocation_t(0, 1, freeBytes, reclaimable, std::move(name), L"");
}

TEST(SettingsRows, SpaceReadsInKilobytesThenMegabytes)
{
    struct Case {
        std::uint64_t bytes;
        std::string text;
    };
    // The count of kilobytes is rounded before a unit is picked. 1000·1024−512 bytes is 999.5 k,
    // which rounds to 1000 and reads 0.98 megabytes with two decimals. 10000·1024−513 bytes rounds
    // to 9999 k and reads 9.77. One more byte rounds to 10000 k, which switches to one decimal and
    // reads 9.8.
    const Case cases[] = {
        {1024, Kilobytes("1")},
        {999 * 1024, Kilobytes("999")},
        {1000 * 1024 - 512, Megabytes("0.98")},  // the smallest k of 1000
        {10000 * 1024 - 513, Megabytes("9.77")}, // the largest k of 9999
        {10000 * 1024 - 512, Megabytes("9.8")},  // the smallest k of 10000
        {6ull << 30, Megabytes("6144.0")},       // past 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ppd::SpaceText(c.bytes), c.text) << c.bytes;
}

TEST(SettingsRows, LocationsBelowOneKilobyteAreLeftOut)
{
    const std::vector<ppd::OrbyStorageLocation_t> locations = {Location(1023, 0, L"small"), Location(1024, 0, L"one"),
                                                               Location(600, 600, L"shared")};
    // With the flag set, reclaimable bytes count toward the space; `index` is the location's
    // position in the input list, not its row.
    const auto map = ppd::SettingsRows(locations, true, "");
    ASSERT_EQ(map.rows.size(), 2u);
    EXPECT_EQ(map.rows[1].name, "shared") << "600 free and 600 reclaimable make 1200 for a map";
    EXPECT_EQ(map.rows[1].index, 2u);
    const auto plain = ppd::SettingsRows(locations, false, "");
    ASSERT_EQ(plain.rows.size(), 1u);
    EXPECT_EQ(plain.rows[0].name, "one");
    EXPECT_EQ(plain.rows[0].index, 1u);
    EXPECT_EQ(plain.rows[0].space, Kilobytes("1"));
    // When no location reaches 1024 bytes, no rows are listed at all.
    EXPECT_TRUE(ppd::SettingsRows({Location(5), Location(1023)}, false, "").rows.empty());
}

TEST(SettingsRows, TheRememberedNameSelectsItsRowExactly)
{
    const std::vector<ppd::OrbyStorageLocation_t> locations = {Location(10, 0, L"tiny"), Location(4096, 0, L"Main"),
                                                               Location(4096, 0, L"Card")};
    // "tiny" is left out, so "Main" is row 0 and "Card" is row 1. The match is case-sensitive, and
    // an unmatched or empty name selects row 0.
    EXPECT_EQ(ppd::SettingsRows(locations, false, "Card").selected, 1u) << "rows count only listed locations";
    EXPECT_EQ(ppd::SettingsRows(locations, false, "card").selected, 0u);
    EXPECT_EQ(ppd::SettingsRows(locations, false, "").selected, 0u);
    // The sum of both sizes past 32 bits is shown as it is.
    const auto big = ppd::SettingsRows({Location(0xFFFFFFFF, 0xFFFFFFFF)}, true, "");
    EXPECT_EQ(big.rows.at(0).space, Megabytes("8192.0"));
}

} // namespace
