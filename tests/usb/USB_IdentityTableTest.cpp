// Card identification and the stored bad-block table, without a programmer.

#include "tests/support/DcpPages.h"
#include "usb/USB_BadBlockTable.h"
#include "usb/USB_DevGeo.h"
#include "usb/USB_Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(IdentifyCardTest, KnownCardsHaveTheirGeometry)
{
    // The device byte picks the geometry: the maker byte does not matter and the chip count does
    // not change it, as 0x75 with one or two chips gives the same value; 0xE5 and 0xE3 identify
    // alike.
    const usb::DevGeo_t mb32{25, 14, 9, 16, 2, 3, 0};
    EXPECT_EQ(usb::IdentifyCard({0x98, 0x75, 1, 1}), mb32);
    EXPECT_EQ(usb::IdentifyCard({0xEC, 0x75, 2, 1}), mb32); // any maker; two chips make 64 MB
    EXPECT_EQ(usb::IdentifyCard({0x98, 0xE5, 1, 1}), usb::IdentifyCard({0x98, 0xE3, 1, 1}));
    const usb::DevGeo_t small = usb::IdentifyCard({0x98, 0xEA, 1, 1});
    // The 0xEA card has 256-byte pages with 8 spare bytes, 264 raw, and 512 blocks per chip.
    EXPECT_EQ(small.PageSize(), 256u);
    EXPECT_EQ(small.RawPageSize(), 264u);
    EXPECT_EQ(small.BlocksPerChip(), 512u);
    // 0x79 cards have 8192 blocks per chip, so eight chips fill MaxBlocks exactly, 65536, and
    // nine, 73728, exceed it.
    EXPECT_EQ(usb::IdentifyCard({0x98, 0x79, 8, 1}).BlocksPerChip() * 8, usb::MaxBlocks);
}

TEST(IdentifyCardTest, IdentitiesThatDoNotMakeACard)
{
    // A last identity byte of 0 means no card, thrown as DataCardMissing_t.
    EXPECT_THROW(usb::IdentifyCard({0x98, 0x75, 1, 0}), usb::DataCardMissing_t);
    try {
        usb::IdentifyCard({0x98, 0x7B, 1, 1});
        FAIL();
    } catch (const usb::DataCardUnknown_t& e) {
        // Maker and device print in upper-case hex without padding, so 0x0A shows as 0xA and 0x00
        // as 0x0; GetIdentity returns all four identity bytes.
        EXPECT_STREQ(e.what(), "Unknown data card (Mfr=0x98 Dev=0x7B)");
        const std::uint8_t expected[4] = {0x98, 0x7B, 1, 1};
        EXPECT_TRUE(std::equal(expected, expected + 4, e.GetIdentity()));
        // The family: a copy keeps its identity.
        const usb::DataCardUnknown_t copy = e;
        EXPECT_EQ(copy.GetIdentity()[1], 0x7B);
    }
    try {
        usb::IdentifyCard({0x0A, 0x00, 1, 1});
        FAIL();
    } catch (const usb::DataCardUnknown_t& e) {
        EXPECT_STREQ(e.what(), "Unknown data card (Mfr=0xA Dev=0x0)");
    }
    // Zero chips, too many blocks, and 255 chips of 512 blocks each (130560) are all unknown
    // cards.
    EXPECT_THROW(usb::IdentifyCard({0x98, 0x75, 0, 1}), usb::DataCardUnknown_t); // no chips
    EXPECT_THROW(usb::IdentifyCard({0x98, 0x79, 9, 1}), usb::DataCardUnknown_t); // 73728 blocks
    EXPECT_THROW(usb::IdentifyCard({0x98, 0xEA, 255, 1}), usb::DataCardUnknown_t);
}

TEST(CardFailuresTest, CorruptionsAreCardCorruptions)
{
    // PageCorrupted_t and BbtCorrupted_t derive from CardCorrupted_t, so one catch takes both;
    // EzUsbDeviceError_t derives from win::Error_t and returns the code it was given.
    const usb::PageCorrupted_t page(GLO_HERE, 0x1A2B);
    EXPECT_STREQ(page.what(), "Data card is corrupted at page 0x1A2B");
    EXPECT_NE(dynamic_cast<const usb::CardCorrupted_t*>(&page), nullptr);
    const usb::BbtCorrupted_t table(GLO_HERE);
    EXPECT_STREQ(table.what(), "BBT is corrupted");
    EXPECT_NE(dynamic_cast<const usb::CardCorrupted_t*>(&table), nullptr);
    EXPECT_STREQ(usb::CardCorrupted_t(GLO_HERE).what(), "Data card is corrupted");
    EXPECT_STREQ(usb::DataCardMissing_t(GLO_HERE).what(), "Data card is missing");
    const usb::EzUsbDeviceError_t device(GLO_HERE, ENODEV);
    EXPECT_EQ(device.GetCode(), static_cast<std::uint32_t>(ENODEV));
    EXPECT_NE(dynamic_cast<const win::Error_t*>(&device), nullptr);
}

std::vector<std::uint8_t> Stored(const test::dcp::Table_t& table)
{
    // Builds a table's stored bytes with the tests' own writer.
    return test::dcp::StoredTable(table);
}

TEST(BadBlockListTest, ATableComesBackFromItsStoredForm)
{
    // 160 entries, 100, 103 and on to 577, are the most a table holds, as the 161-entry cases
    // show. The output buffer is prefilled with 0xAA so a byte Serialize skipped would differ from
    // the parsed bytes.
    usb::BadBlockList_t list(65536);
    test::dcp::Table_t full;
    for (std::uint16_t b = 0; b < 160; ++b)
        full.bad.push_back(static_cast<std::uint16_t>(100 + 3 * b));
    full.creator = 2;
    full.reserve = 17;
    full.stamp = 0xDEADBEEF;
    const auto bytes = Stored(full);
    ASSERT_TRUE(list.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(list.Count(), 160u);
    EXPECT_EQ(list.Reserve().Get(), 17);
    EXPECT_EQ(list.Stamp().Get(), 0xDEADBEEFul);
    EXPECT_EQ(list.Creator().Get(), usb::BadBlockList_t::Creator_t::Creator2);
    std::vector<std::uint8_t> again(512, 0xAA);
    list.Serialize(again.data(), again.size());
    EXPECT_EQ(again, bytes);
}

TEST(BadBlockListTest, UnknownCreatorIsDroppedAndReserveAndStampKept)
{
    // Here creator is 7, reserve 9 and stamp 0x01020304; creator 7 is no known value, so it reads
    // as unset, and re-serialized bytes 12 to 17 are 0, 9 and the stamp lowest byte first.
    usb::BadBlockList_t list(1024);
    const auto bytes = Stored({{1, 2}, 7, 9, 0x01020304});
    ASSERT_TRUE(list.Parse(bytes.data(), bytes.size()));
    EXPECT_FALSE(list.Creator().IsSet());
    std::vector<std::uint8_t> again(400);
    list.Serialize(again.data(), again.size());
    const std::vector<std::uint8_t> tail = {0, 9, 4, 3, 2, 1};
    EXPECT_EQ(std::vector<std::uint8_t>(again.begin() + 12, again.begin() + 18), tail);

    // A zero stamp reads as unset while a zero reserve still counts as set.
    const auto zeroStamp = Stored({{3}, 1, 0, 0});
    ASSERT_TRUE(list.Parse(zeroStamp.data(), zeroStamp.size()));
    EXPECT_FALSE(list.Stamp().IsSet());
    EXPECT_TRUE(list.Reserve().IsSet());
}

struct BadTable_t {
    const char* name;
    test::dcp::Table_t table;
    // When set, Parse must throw BbtCorrupted_t; otherwise it must return false for no table.
    bool corrupted; // else: no table
};

class BadTableTest : public ::testing::TestWithParam<BadTable_t> {};

// A table that does not read leaves the list as it was.
TEST_P(BadTableTest, LeavesTheListAsItWas)
{
    usb::BadBlockList_t list(4096);
    const auto good = Stored({{5, 9}});
    ASSERT_TRUE(list.Parse(good.data(), good.size()));
    auto bytes = Stored(GetParam().table);
    // The NoSignature case overwrites the first stored byte so the signature no longer matches.
    if (std::string(GetParam().name) == "NoSignature")
        bytes[0] = 'Y';
    if (GetParam().corrupted)
        EXPECT_THROW(list.Parse(bytes.data(), bytes.size()), usb::BbtCorrupted_t);
    else
        EXPECT_FALSE(list.Parse(bytes.data(), bytes.size()));
    // Whatever the failure, the list keeps the blocks from the good parse.
    EXPECT_EQ(list.BadBlocks(), (std::set<std::uint16_t>{5, 9}));
}

test::dcp::Table_t Entries(std::size_t n)
{
    test::dcp::Table_t t;
    for (std::size_t i = 0; i < n; ++i)
        t.bad.push_back(static_cast<std::uint16_t>(i + 1));
    return t;
}

// Each case changes one thing from a good table; Entries(161) has one entry more than a table
// holds.
INSTANTIATE_TEST_SUITE_P(Tables, BadTableTest,
                         ::testing::Values(BadTable_t{"NoSignature", {{1}}, false},
                                           BadTable_t{"ChecksumOffByOne", {{1, 2}, 0, 0, 0, 1}, true},
                                           BadTable_t{"ChecksumOffByMinusOne", {{1, 2}, 0, 0, 0, -1}, true},
                                           BadTable_t{"Entries161", Entries(161), true},
                                           BadTable_t{"CountSaysMore", {{1, 2}, 0, 0, 0, 0, 0xFFFE}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BadBlockListTest, EntriesPastTheCardAndBlockZeroAreDropped)
{
    // For a 512-block list, block 0 and numbers of 512 or more are dropped, leaving 7 and 511.
    usb::BadBlockList_t list(512);
    const auto bytes = Stored({{0, 7, 511, 512, 40000}});
    ASSERT_TRUE(list.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(list.BadBlocks(), (std::set<std::uint16_t>{7, 511}));
}

TEST(BadBlockListTest, MoreThan160BlocksDoNotSerialize)
{
    usb::BadBlockList_t list(4096);
    std::set<std::uint16_t> many;
    // 161 blocks can be set but not serialized; a 333-byte buffer fails the size assertion in
    // Serialize and Parse alike.
    for (std::uint16_t b = 1; b <= 161; ++b)
        many.insert(b);
    list.SetBadBlocks(many);
    std::vector<std::uint8_t> out(512);
    EXPECT_THROW(list.Serialize(out.data(), out.size()), glo::Exception_t);
    EXPECT_THROW(list.Serialize(out.data(), 333), glo::Assert_t);
    EXPECT_THROW(list.Parse(out.data(), 333), glo::Assert_t);
}

} // namespace
