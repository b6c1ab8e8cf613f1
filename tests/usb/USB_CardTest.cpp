// The bad-block table on its card and the data card, against the simulated programmer.

#include "tests/support/RaisedAt.h"
#include "tests/usb/USB_Scene.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace {

using usbtest::BlockErased;
using usbtest::Bytes;
using usbtest::Image;
using usbtest::IsTrue;
using usbtest::Phased;

// The data bytes the card holds from raw byte `address` on.
Bytes RawData(test::DcpRig_t& rig, std::uint64_t address, std::size_t n)
{
    // Reading starts at the page holding `address` and gathers whole pages until they cover the
    // offset into that page plus n, then cuts out the span; with 512-byte pages, address 5000 and
    // n 120 read page 9 alone and keep its bytes 392 to 511.
    const std::uint32_t p = rig.Chip().pageBytes;
    Bytes bytes;
    for (std::uint64_t page = address / p; bytes.size() < n + address % p; ++page) {
        const Bytes data = rig.Data(static_cast<std::uint32_t>(page));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(address % p),
                 bytes.begin() + static_cast<std::ptrdiff_t>(address % p + n));
}

Bytes AsBytes(const std::string& s, std::size_t from = 0, std::size_t n = std::string::npos)
{
    // With the default npos, substr runs to the end of the string, so AsBytes(s, from) takes
    // everything from `from` on.
    const std::string part = s.substr(from, n);
    return Bytes(part.begin(), part.end());
}

// What a test sees of a progress record: every done count it took, in order.
struct RecordedProgress_t : Phased {
    RecordedProgress_t() : Phased(0, usb::Phase_t::Started) {}
    // Changed runs on each update of the record, so seen holds every done count in the order it
    // was set.
    void Changed() override { seen.push_back(GetDone()); }
    std::vector<std::uint32_t> seen;
};

// The table stored in the block, as the card holds it.
Bytes StoredTable(test::DcpRig_t& rig, std::uint32_t block)
{
    // The table takes the 512 bytes at offset 512 of its block, leaving the block's first 512
    // bytes to data.
    return RawData(rig, std::uint64_t{block} * rig.Chip().blockBytes + 512, 512);
}

Bytes Expected(const test::dcp::Table_t& table)
{
    return test::dcp::StoredTable(table);
}

std::size_t Requests(test::DcpRig_t& rig, std::uint8_t request)
{
    std::size_t n = 0;
    for (const auto& entry : rig.Programmer().Log())
        n += entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && entry.request == request;
    return n;
}

// ---- the table on its card ----

TEST(CardTableTest, ABlockZeroWithoutATableGetsAnEmptyOneAndKeepsItsOtherBytes)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    Bytes first(512, 'A'), later(512, 'B');
    rig.PlantPage(0, first);
    rig.PlantPage(5, later);
    const Bytes page0 = rig.Raw(0), page5 = rig.Raw(5);
    auto card = rig.Open();
    EXPECT_EQ(card->BadBlocks().Count(), 0u);
    EXPECT_EQ(StoredTable(rig, 0), Expected({}));
    EXPECT_EQ(rig.Raw(0), page0);
    EXPECT_EQ(rig.Raw(5), page5);
    // Opening wrote only the table's own bytes: pages 0 and 5 still hold what was planted before
    // the card was opened.
    EXPECT_TRUE(rig.Erased(7)); // an erased page stays erased
}

// A table that fails its checks with no copy to stand in for it has lost its list: the card
// opens with the empty list stored in its place and block 0's other bytes kept, and a bad block
// the lost list named, handed out again, fails the verification of the send that wrote it.
TEST(CardTableTest, ADamagedTableWithoutACopyGivesTheEmptyListAndASendCatchesTheBlocksItNamed)
{
    for (const bool tornPage : {false, true}) {
        SCOPED_TRACE(tornPage ? "a table page that fails its checks" : "a checksum off by one");
        sim::dcp::CardFaults_t faults;
        // Blocks 5 and 9 really are bad on the simulated card, while the table naming them is the
        // one that gets lost.
        faults.factoryBad = {5, 9};
        test::DcpRig_t rig({0x98, 0x75, 1, true}, faults);
        rig.PlantPage(0, Bytes(512, 'A'));
        rig.PlantTable(0, {{5, 9}, 0, 0, 0, tornPage ? 0 : 1});
        if (tornPage) {
            Bytes raw = rig.Raw(1);
            // Two bytes of page 1, the page holding the table, are flipped so that the stored
            // table fails its checks.
            raw[3] ^= 0x11;
            raw[9] ^= 0x22;
            rig.PlantRaw(1, raw);
        }
        const Bytes page0 = rig.Raw(0);
        auto card = rig.Open();
        EXPECT_TRUE(card->BadBlocks().BadBlocks().empty());
        EXPECT_EQ(StoredTable(rig, 0), Expected({}));
        EXPECT_EQ(rig.Raw(0), page0);

        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
        // Twelve blocks of usable space map straight onto raw blocks 0 to 11 under the empty list,
        // so the send covers bad blocks 5 and 9.
        const std::string image = Image(12 * card->BlockSize(), 11);
        std::istringstream in(image);
        card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        EXPECT_FALSE(IsTrue(*card, image));
    }
}

TEST(CardTableTest, ACopyStandsInForAMissingOrDamagedTable)
{
    struct Case_t {
        const char* name;
        bool damaged;       // block 0 holds a damaged table (else none)
        std::uint32_t copy; // the block of the copy; from the end when above 40
    };
    for (const Case_t& c : {Case_t{"missing, copy in block 3", false, 3}, Case_t{"damaged, copy in block 40", true, 40},
                            Case_t{"missing, copy in the last block", false, 2047},
                            Case_t{"damaged, copy 40 from the end", true, 2008}}) {
        SCOPED_TRACE(c.name);
        test::DcpRig_t rig({0x98, 0x75, 1, true});
        if (c.damaged)
            rig.PlantTable(0, {{5}, 0, 0, 0, 3});
        // Block 3000 lies past the last of this card's 2048 blocks and is dropped, leaving {5, 9};
        // the copy's other fields are carried into block 0 as well.
        rig.PlantTable(c.copy, {{5, 9, 3000}, 1, 4, 77});
        auto card = rig.Open();
        // Copies in blocks 3, 40, 2008 and 2047 are all found; block 2008 is 40 from the end,
        // whereas 2007, as BlockZeroWinsOverOtherCopies shows, is not searched.
        EXPECT_EQ(card->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{5, 9}));
        EXPECT_EQ(StoredTable(rig, 0), Expected({{5, 9}, 1, 4, 77}));
    }
}

TEST(CardTableTest, BlockZeroWinsOverOtherCopies)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{5}});
    rig.PlantTable(1, {{7}}); // stale
    EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{5}));
    // A copy 41 blocks from the end lies outside the search.
    test::DcpRig_t far({0x98, 0x75, 1, true});
    far.PlantTable(2048 - 41, {{7}});
    EXPECT_TRUE(far.Open()->BadBlocks().BadBlocks().empty());
}

TEST(CardTableTest, MovingAsideUsesTheLowestGoodBlock)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{1, 2}});
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    const usb::DevGeo_t geometry = usb::IdentifyCard(device.ReadCardId());
    // The card's parts are assembled by hand so that MoveAside and Restore can be called directly.
    usb::RawCard_t raw(device, geometry, true);
    usb::BadBlockTable_t table(device, geometry, raw, 2048);
    // With blocks 1 and 2 bad, block 3 is the lowest good block after block 0, and the table is
    // written there.
    EXPECT_EQ(table.MoveAside().block, 3u);
    EXPECT_EQ(StoredTable(rig, 3), Expected({{1, 2}}));
    // Restore with nothing held back leaves block 3 erased and puts the table home in block 0.
    table.Restore({3, {}});
    EXPECT_TRUE(BlockErased(rig, 3));
    EXPECT_EQ(StoredTable(rig, 0), Expected({{1, 2}}));
}

// The first blank block from the card's end, where the table's copy would wait while block 0 is
// written, erases but no longer programs: the copy is given up, the table goes to block 0, and
// the card opens, the second time too; a send that the block is handed to fails its verification.
TEST(CardTableTest, ABlankBlockThatTakesNoProgramKeepsNoCardFromOpening)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a table damaged without a copy" : "a new card");
        sim::dcp::CardFaults_t faults;
        faults.grownBad[511] = 1; // the last block of a 2 MB card
        test::DcpRig_t rig({0x98, 0xEA, 1, true}, faults);
        if (damaged)
            rig.PlantTable(0, {{5, 9}, 0, 0, 0, 1});
        std::unique_ptr<usb::DataCard_t> card;
        for (const int opening : {1, 2}) {
            // The previous card is released before opening again, so the second opening reads what
            // the first one left on the simulated card.
            card.reset();
            try {
                card = rig.Open();
            } catch (const glo::Exception_t& failure) {
                ADD_FAILURE() << "opening " << opening << ": " << failure.what();
                continue;
            }
            EXPECT_TRUE(card->BadBlocks().BadBlocks().empty());
            EXPECT_EQ(StoredTable(rig, 0), Expected({}));
        }
        // If the second opening failed, that failure has already been recorded and there is no
        // card to write with.
        if (card == nullptr)
            continue;
        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
        // A full-capacity image reaches block 511, so the block that no longer programs is written
        // and its verification must fail.
        const std::string image = Image(card->Capacity(), 12);
        std::istringstream in(image);
        card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        EXPECT_FALSE(IsTrue(*card, image));
    }
}

TEST(CardTableTest, AGrownBadBlockMakesATableWriteACorruption)
{
    sim::dcp::CardFaults_t faults;
    // Block 0 fails its very first program, so the table cannot be written at all and opening
    // reports the card as corrupted.
    faults.grownBad[0] = 1;
    test::DcpRig_t rig({0x98, 0x75, 1, true}, faults);
    EXPECT_THROW(rig.Open(), usb::CardCorrupted_t);
}

// ---- the data card ----

TEST(DataCardTest, AnImageGoesAroundTheTable)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    auto card = rig.Open();
    Phased progress(0, usb::Phase_t::Started);
    card->Erase(progress);
    std::string image = Image(1 << 20, 1);
    // The bytes that fall on the table's slot in block 0 are set to 'x' to show that they are
    // never written over the table.
    std::fill(image.begin() + 512, image.begin() + 1024, 'x');
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    EXPECT_EQ(progress.GetPhase(), usb::Phase_t::Writing);
    EXPECT_EQ(progress.GetDone(), image.size());
    EXPECT_EQ(RawData(rig, 0, 512), AsBytes(image, 0, 512));
    EXPECT_EQ(StoredTable(rig, 0), Expected({}));
    EXPECT_EQ(RawData(rig, 1024, image.size() - 1024), AsBytes(image, 1024));

    std::istringstream again(image); // its bytes 512 to 1023 are not zero
    // The card gives back the table's slot as zeroes, so an image holding anything else there does
    // not verify, while the zeroed image below does.
    EXPECT_FALSE(card->Verify(again, static_cast<std::uint32_t>(image.size()), progress));
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    std::istringstream zeroed(image);
    EXPECT_TRUE(card->Verify(zeroed, static_cast<std::uint32_t>(image.size()), progress));
    EXPECT_EQ(progress.GetPhase(), usb::Phase_t::Verifying);
    EXPECT_EQ(progress.GetDone(), image.size());
    // Only the whole image is the image.
    std::istringstream shorter(image.substr(0, image.size() - 1));
    EXPECT_FALSE(card->Verify(shorter, static_cast<std::uint32_t>(image.size()), progress));
}

TEST(DataCardTest, BadBlocksAreSkipped)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{5, 9}});
    auto card = rig.Open();
    const std::uint32_t b = card->BlockSize();
    Phased erase(0, usb::Phase_t::Started);
    card->Erase(erase);
    // Ends inside usable block 8, which is raw block 10.
    std::string image = Image(8 * b + 1000, 2);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    RecordedProgress_t progress;
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    EXPECT_TRUE(BlockErased(rig, 5));
    EXPECT_TRUE(BlockErased(rig, 9));
    EXPECT_EQ(RawData(rig, 4 * b, b), AsBytes(image, 4 * b, b));
    EXPECT_EQ(RawData(rig, 6 * b, 3 * b), AsBytes(image, 5 * b, 3 * b));
    EXPECT_EQ(RawData(rig, 10 * b, 1000), AsBytes(image, 8 * b, 1000));
    // The skipped block counts: the record went from 5 B to 6 B in one step.
    const auto& seen = progress.seen;
    EXPECT_NE(std::adjacent_find(seen.begin(), seen.end(), [&](auto x, auto y) { return x == 5 * b && y == 6 * b; }),
              seen.end());

    Bytes read(2 * b);
    // Usable blocks 5 and 6 are raw blocks 6 and 7, so the read skips bad block 5 without leaving
    // a gap.
    card->Read(5 * b, read.data(), 2 * b);
    EXPECT_EQ(read, AsBytes(image, 5 * b, 2 * b));
    std::istringstream again(image);
    EXPECT_TRUE(card->Verify(again, static_cast<std::uint32_t>(image.size()), progress));

    std::ostringstream out;
    card->ReadAll(out, progress);
    // ReadAll returns every usable block: 2048 blocks minus the 2 bad ones gives 2046 blocks.
    EXPECT_EQ(out.str().size(), 2046u * b);
    EXPECT_EQ(out.str().substr(0, image.size()), image);
}

// A range goes in one read or write for each stretch between bad blocks, however many transfer
// buffers the stretch fills (usable blocks 3 to 11 are raw 3-4, 6-11 and 13: 96 KB in the middle).
TEST(DataCardTest, ARangeGoesInOneReadOrWritePerStretchBetweenBadBlocks)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{5, 12}});
    auto card = rig.Open();
    const std::uint32_t b = card->BlockSize();
    thr::Progress_t erased(9 * b);
    // The range is erased first, so the write lands on blank blocks; the log is cleared afterwards
    // so that only the write's requests get counted.
    card->EraseRange(3 * b, 9 * b, erased);
    const std::string image = Image(9 * b, 7);
    rig.Programmer().ClearLog();
    RecordedProgress_t progress;
    progress.SetPhase(usb::Phase_t::Writing, 9 * b);
    card->Write(3 * b, reinterpret_cast<const std::uint8_t*>(image.data()), 9 * b, progress);
    // Three stretches need three StartWrite/EndWrite pairs, even though the middle stretch of six
    // 16 KB blocks spans several transfer buffers.
    EXPECT_EQ(Requests(rig, usb::RequestStartWrite), 3u);
    EXPECT_EQ(Requests(rig, usb::RequestEndWrite), 3u);
    EXPECT_EQ(progress.GetDone(), 9 * b);
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    EXPECT_EQ(RawData(rig, 3 * b, 2 * b), AsBytes(image, 0, 2 * b));
    EXPECT_EQ(RawData(rig, 6 * b, 6 * b), AsBytes(image, 2 * b, 6 * b));
    EXPECT_EQ(RawData(rig, 13 * b, b), AsBytes(image, 8 * b, b));

    rig.Programmer().ClearLog();
    Bytes read(9 * b);
    card->Read(3 * b, read.data(), 9 * b);
    EXPECT_EQ(Requests(rig, usb::RequestStartRead), 3u);
    EXPECT_EQ(Requests(rig, usb::RequestEndRead), 3u);
    EXPECT_EQ(read, AsBytes(image));
}

TEST(DataCardTest, CapacityLeavesOutBadBlocksAndTheReserve)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{3, 700, 2000}});
    // 2048 blocks minus the 3 bad ones leaves 2045 blocks of 16384 bytes, which is 33505280.
    EXPECT_EQ(rig.Open()->Capacity(), 33505280u);
    test::DcpRig_t reserved({0x98, 0x75, 1, true});
    reserved.PlantTable(0, {{3, 700, 2000}, 0, 100});
    auto card = reserved.Open();
    // The reserve is counted in bytes and comes off the capacity, but not off the space Write may
    // reach.
    EXPECT_EQ(card->Capacity(), 33505280u - 100);

    // Read stops at the capacity; Write may reach the reserve.
    const std::uint32_t end = 33505280u;
    Bytes block(card->BlockSize(), 0x42);
    thr::Progress_t progress(end);
    // A read ending at `end` runs past the capacity of end - 100 and must be refused by the
    // assertion in USB_DataCard; RaisedAt checks which source assertion raised it.
    EXPECT_TRUE(test::RaisedAt<glo::Assert_t>([&] { card->Read(end - 512, block.data(), 512); }, "USB_DataCard", 182));
    card->EraseRange(end - card->BlockSize(), card->BlockSize(), progress);
    EXPECT_NO_THROW(card->Write(end - 512, block.data(), 512, progress));
    EXPECT_TRUE(
        test::RaisedAt<glo::Assert_t>([&] { card->Write(end, block.data(), 512, progress); }, "USB_DataCard", 395));
    // This read ends at end - 512, within the capacity.
    EXPECT_NO_THROW(card->Read(end - 1024, block.data(), 512));
}

TEST(DataCardTest, ErasingKeepsTheTableAndNeverTouchesABadBlock)
{
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    rig.PlantTable(0, {{1}});
    rig.PlantBytes(1 * 16384, Bytes(4096, 0x10)); // the bad block's own bytes
    rig.PlantBytes(3 * 16384, Bytes(4096, 0x30));
    auto card = rig.Open();
    const Bytes badBlock = rig.Block(1);
    rig.Programmer().ClearLog();
    RecordedProgress_t progress;
    card->Erase(progress);
    EXPECT_EQ(progress.GetPhase(), usb::Phase_t::Erasing);
    // Erase counts in blocks, one for each of the 2048 blocks, bad block 1 included, though it is
    // never erased.
    EXPECT_EQ(progress.GetTotal(), 2048u);
    EXPECT_EQ(progress.GetDone(), 2048u);
    EXPECT_EQ(rig.Block(1), badBlock);
    EXPECT_TRUE(BlockErased(rig, 2)); // the copy went there and went with the card
    EXPECT_TRUE(BlockErased(rig, 3));
    EXPECT_EQ(StoredTable(rig, 0), Expected({{1}}));
    // The copy was written to block 2 before block 0 was erased.
    const auto log = rig.Programmer().Log();
    std::vector<std::uint32_t> erased, written;
    for (const auto& e : log) {
        // Only vendor requests carrying at least six data bytes have an offset; bytes 2 to 5 hold
        // it big-endian.
        if (e.kind != sim::dcp::LogEntry_t::Kind_t::Vendor || e.data.size() < 6)
            continue;
        const std::uint32_t offset = (e.data[2] << 24) | (e.data[3] << 16) | (e.data[4] << 8) | e.data[5];
        if (e.request == usb::RequestErase)
            erased.push_back(offset / 16384);
        if (e.request == usb::RequestStartWrite)
            written.push_back(offset);
    }
    ASSERT_GE(erased.size(), 3u);
    EXPECT_EQ(erased[0], 2u);
    EXPECT_EQ(erased[1], 0u);
    // The first write is the copy of the table, at offset 512 of block 2.
    EXPECT_EQ(written.front(), 2u * 16384 + 512);
    EXPECT_EQ(std::count(erased.begin(), erased.end(), 1u), 0);
    // IsBlank still holds with the table in block 0, so the table's bytes do not count against a
    // blank card.
    EXPECT_TRUE(card->IsBlank(progress));
}

TEST(DataCardTest, RewritingBlockZeroKeepsTheTableAndEveryOtherBlock)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    rig.PlantTable(0, {{2, 511}});
    auto card = rig.Open();
    const std::uint32_t b = card->BlockSize();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    // Leaving the last 40 blocks blank gives the table's copy a blank block to wait in while block
    // 0 is rewritten.
    const std::string image = Image(card->Capacity() - 40 * b, 3);
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), phased);
    std::vector<Bytes> before;
    for (std::uint32_t k = 0; k < 512; ++k)
        before.push_back(rig.Block(k));

    std::string block = Image(b, 4);
    // The range is counted twice, once for EraseRange and once for Write, so the record ends at 2
    // * b.
    thr::Progress_t progress(2 * b);
    card->EraseRange(0, b, progress);
    card->Write(0, reinterpret_cast<const std::uint8_t*>(block.data()), b, progress);
    EXPECT_EQ(progress.GetDone(), 2 * b);
    EXPECT_EQ(StoredTable(rig, 0), Expected({{2, 511}}));
    EXPECT_EQ(RawData(rig, 0, 512), AsBytes(block, 0, 512));
    EXPECT_EQ(RawData(rig, 1024, b - 1024), AsBytes(block, 1024));
    for (std::uint32_t k = 1; k < 512; ++k)
        EXPECT_EQ(rig.Block(k), before[k]) << "block " << k;
    // Reopening reads the table back from block 0, showing that it survived the rewrite.
    EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{2, 511}));
}

TEST(DataCardTest, RewritingBlockZeroOfAFullCardLendsTheLowestGoodBlockAndGivesItBack)
{
    // No blank block anywhere: the table's copy goes into block 2 (block 1 is bad), whose
    // contents wait in memory until the table is home again.
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    rig.PlantTable(0, {{1, 300}});
    auto card = rig.Open();
    const std::uint32_t b = card->BlockSize();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    // A full-capacity image leaves no blank block for the copy, forcing the lending path.
    const std::string image = Image(card->Capacity(), 5); // fills the card
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), phased);
    std::vector<Bytes> before;
    for (std::uint32_t k = 0; k < 512; ++k)
        before.push_back(rig.Block(k));
    rig.Programmer().ClearLog();

    const std::string block = Image(b, 6);
    thr::Progress_t progress(2 * b);
    card->EraseRange(0, b, progress);
    card->Write(0, reinterpret_cast<const std::uint8_t*>(block.data()), b, progress);
    EXPECT_EQ(progress.GetDone(), 2 * b);
    EXPECT_EQ(StoredTable(rig, 0), Expected({{1, 300}}));
    EXPECT_EQ(RawData(rig, 0, 512), AsBytes(block, 0, 512));
    EXPECT_EQ(RawData(rig, 1024, b - 1024), AsBytes(block, 1024));
    for (std::uint32_t k = 1; k < 512; ++k)
        EXPECT_EQ(rig.Block(k), before[k]) << "block " << k;
    // Block 2 was erased for the copy, and again for its own bytes, after block 0 was rewritten.
    std::vector<std::uint32_t> erased;
    for (const sim::dcp::LogEntry_t& e : rig.Programmer().Log())
        if (e.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && e.request == usb::RequestErase && e.data.size() >= 6)
            erased.push_back(((e.data[2] << 24) | (e.data[3] << 16) | (e.data[4] << 8) | e.data[5]) / b);
    // The erase order 2, 0, 2 shows the lent block 2 being cleared for the copy, then block 0
    // being rewritten, then block 2 getting its own bytes back.
    EXPECT_EQ(erased, (std::vector<std::uint32_t>{2, 0, 2}));
    EXPECT_EQ(rig.Open()->BadBlocks().BadBlocks(), (std::set<std::uint16_t>{1, 300}));
}

TEST(DataCardTest, CallersMistakesAreRefusedBeforeAnythingIsWritten)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    rig.PlantTable(0, {{4}});
    auto card = rig.Open();
    rig.Programmer().ClearLog();
    Phased phased(0, usb::Phase_t::Started);
    const std::string image = Image(card->Capacity() + 1, 6);
    std::istringstream in(image);
    // One byte past capacity is refused before anything is read or sent.
    EXPECT_THROW(card->WriteAll(in, card->Capacity() + 1, phased), glo::Assert_t);
    Bytes small(2048, 1);
    thr::Progress_t progress(1 << 20);
    EXPECT_THROW(card->Write(0, small.data(), 2048, progress), glo::Assert_t); // less than block 0
    // A 100-byte write at offset 256 is misaligned and refused too.
    EXPECT_THROW(card->Write(256, small.data(), 100, progress), glo::Assert_t);
    // An erase must start on a block boundary, and 100 is not one.
    EXPECT_THROW(card->EraseRange(100, 4096, progress), glo::Assert_t);
    EXPECT_THROW(card->EraseRange(0, card->Capacity() + 4096, progress), glo::Assert_t);
    // None of the refused calls reached the programmer: the log has no erase and no write start.
    EXPECT_EQ(Requests(rig, usb::RequestErase) + Requests(rig, usb::RequestStartWrite), 0u);
}

TEST(DataCardTest, WriteAllTakesNothingPastItsCount)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    auto card = rig.Open();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    std::string stream = Image(10000, 7);
    std::fill(stream.begin() + 512, stream.begin() + 1024, '\0');
    std::istringstream in(stream);
    card->WriteAll(in, 5000, phased);
    // tellg of 5000 shows WriteAll read no further than its count, even though the stream holds
    // 10000 bytes.
    EXPECT_EQ(in.tellg(), 5000);
    EXPECT_EQ(RawData(rig, 4096, 904), AsBytes(stream, 4096, 904));
    // The write pads from 5000 up to the page boundary at 5120 with 0xFF, so ten 512-byte pages
    // are programmed and page 20 stays erased.
    EXPECT_EQ(RawData(rig, 5000, 120), Bytes(120, 0xFF)); // the last page is padded
    EXPECT_TRUE(rig.Erased(20));
    std::istringstream again(stream);
    EXPECT_TRUE(card->Verify(again, 5000, phased));
    std::istringstream longer(stream);
    // Verifying 5001 bytes asks for one byte more than was written, so it fails.
    EXPECT_FALSE(card->Verify(longer, 5001, phased));
}

TEST(DataCardTest, AGrownBadBlockFailsTheVerification)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    auto card = rig.Open();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    sim::dcp::CardFaults_t faults;
    faults.grownBad[6] = 3; // from its third program on
    rig.Programmer().SetFaults(faults);
    // At 4096 bytes per block, 40000 bytes reach into block 9, so block 6 is written and takes a
    // failing program.
    std::string image = Image(40000, 8);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), phased);
    std::istringstream again(image);
    EXPECT_FALSE(card->Verify(again, static_cast<std::uint32_t>(image.size()), phased));
}

TEST(DataCardTest, FactoryBadBlocksListedInTheTableStayOutOfTheWay)
{
    sim::dcp::CardFaults_t faults;
    faults.factoryBad = {1, 7};
    test::DcpRig_t rig({0x98, 0xEA, 1, true}, faults);
    rig.PlantTable(0, {{1, 7}});
    auto card = rig.Open();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    std::string image = Image(20 * 4096, 9);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    std::istringstream in(image);
    card->WriteAll(in, static_cast<std::uint32_t>(image.size()), phased);
    std::istringstream again(image);
    EXPECT_TRUE(card->Verify(again, static_cast<std::uint32_t>(image.size()), phased));
    // After the write, factory bad blocks or not, the card is no longer blank.
    EXPECT_FALSE(card->IsBlank(phased));
}

TEST(DataCardTest, AnswersThatAreShortAreFailures)
{
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    auto card = rig.Open();
    Phased phased(0, usb::Phase_t::Started);
    card->Erase(phased);
    std::string image = Image(100000, 10);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    std::istringstream whole(image);
    card->WriteAll(whole, static_cast<std::uint32_t>(image.size()), phased);
    // Each bulk transfer of a verification, then of a write, comes back short in turn.
    for (std::uint64_t at : {1, 2}) {
        sim::dcp::CardFaults_t faults;
        // shortTransferAt picks which bulk transfer comes back short; each count is tried on a
        // fresh stream.
        faults.shortTransferAt = at;
        rig.Programmer().SetFaults(faults);
        std::istringstream again(image);
        EXPECT_THROW(card->Verify(again, static_cast<std::uint32_t>(image.size()), phased), usb::Exception_t);
    }
    for (std::uint64_t at : {1, 2, 3}) {
        sim::dcp::CardFaults_t faults;
        faults.shortTransferAt = at;
        rig.Programmer().SetFaults(faults);
        std::istringstream in(image);
        EXPECT_THROW(card->WriteAll(in, static_cast<std::uint32_t>(image.size()), phased), usb::Exception_t);
    }
}

TEST(DataCardTest, AStreamThatFailsHalfWayIsAFailure)
{
    struct Failing_t : std::streambuf {
        // The buffer hands out `good` bytes of 'x' in chunks of at most 1000, then throws from
        // underflow.
        explicit Failing_t(std::size_t good) : left(good) {}
        int_type underflow() override
        {
            if (left == 0)
                throw std::runtime_error("disk gone");
            const std::size_t n = std::min<std::size_t>(left, sizeof chunk);
            std::fill_n(chunk, n, 'x');
            left -= n;
            setg(chunk, chunk, chunk + n);
            return traits_type::to_int_type(chunk[0]);
        }
        char chunk[1000];
        std::size_t left;
    };
    test::DcpRig_t rig({0x98, 0xEA, 1, true});
    auto card = rig.Open();
    Phased phased(0, usb::Phase_t::Started);
    // The write fails after 12000 of its 30000 bytes, and the verification fails on its first
    // byte.
    Failing_t writing(12000), verifying(0);
    std::istream in(&writing), again(&verifying);
    // Either way, the test expects the card to turn the failing stream into a glo::Exception_t.
    EXPECT_THROW(card->WriteAll(in, 30000, phased), glo::Exception_t);
    EXPECT_THROW(card->Verify(again, 30000, phased), glo::Exception_t);
}

struct Identity_t {
    const char* name;
    sim::dcp::Identity_t identity;
    const char* failure;
};

class IdentityTest : public ::testing::TestWithParam<Identity_t> {};

TEST_P(IdentityTest, CardsThatCannotBeOpened)
{
    test::DcpRig_t rig(GetParam().identity);
    try {
        rig.Open();
        // Opening must not succeed; an exception of any other type escapes the test and fails it
        // too.
        FAIL();
    } catch (const usb::DataCardMissing_t&) {
        EXPECT_STREQ(GetParam().failure, "missing");
    } catch (const usb::DataCardUnknown_t&) {
        EXPECT_STREQ(GetParam().failure, "unknown");
    }
}

// Each parameter's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Identities, IdentityTest,
                         ::testing::Values(Identity_t{"NoCard", {0x98, 0x75, 1, false}, "missing"},
                                           Identity_t{"UnknownDevice", {0x98, 0x7B, 1, true}, "unknown"},
                                           Identity_t{"NoChips", {0x98, 0x75, 0, true}, "unknown"},
                                           Identity_t{"TooManyBlocks", {0x98, 0x79, 9, true}, "unknown"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
