// The data-card medium with its block stores, against the simulated programmer: a 2 MB card of
// 4 KB blocks with bad blocks 3 and 100, holding a known image.

#include "gdx/GDX_DcpMedia.h"
#include "glo/GLO_Exception.h"
#include "tests/usb/USB_Scene.h"
#include "usb/USB_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using usbtest::Bytes;

constexpr std::uint32_t kBlock = 4096;

struct DcpMediaTest : ::testing::Test {
    DcpMediaTest() : image(usbtest::Image(600 * 1024, 5)), scene(image) {}

    std::unique_ptr<gdx::DcpMedia_t> Open(bool readOnly = false)
    {
        return std::make_unique<gdx::DcpMedia_t>(scene.rig.Name(), scene.rig.abort, readOnly);
    }

    // The whole usable space as a fresh card reads it.
    Bytes Card()
    {
        auto card = scene.rig.Open();
        Bytes bytes(card->Capacity() & ~(kBlock - 1));
        card->Read(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }

    // What the image put at a usable address (the card erased past it).
    std::uint8_t Original(std::size_t address) const
    {
        return address < image.size() ? static_cast<std::uint8_t>(image[address]) : 0xFF;
    }

    std::size_t Loads()
    {
        std::size_t n = 0;
        for (const auto& entry : scene.rig.Programmer().Log())
            n += entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && entry.request == sim::dcp::ReqStartRead;
        return n;
    }
    std::size_t Erases()
    {
        std::size_t n = 0;
        for (const auto& entry : scene.rig.Programmer().Log())
            n += entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && entry.request == sim::dcp::ReqErase;
        return n;
    }

    // Reads one byte of each usable block given.
    static void Touch(gdx::DcpMedia_t& media, std::uint32_t block)
    {
        std::uint8_t byte = 0;
        media.Seek(std::uint64_t{block} * kBlock + 7);
        ASSERT_EQ(media.Read(&byte, 1), 1u);
    }

    std::string image;
    usbtest::Scene_t scene;
};

TEST_F(DcpMediaTest, ReadsServeTheUsableSpaceAcrossBlocksAndBadBlocks)
{
    auto media = Open(true);
    EXPECT_EQ(media->GetSize(), 2u * 1024 * 1024 - 2 * kBlock);
    EXPECT_EQ(media->GetName(), scene.rig.Name());
    EXPECT_TRUE(media->IsReadOnly());

    scene.rig.Programmer().ClearLog();
    std::uint8_t none = 0;
    EXPECT_EQ(media->Read(&none, 0), 0u);
    EXPECT_TRUE(scene.rig.Programmer().Log().empty());

    // Across block 2 into block 3 of the usable space (raw block 4, past the bad one).
    const std::uint32_t at = 3 * kBlock - 100;
    Bytes got(300);
    media->Seek(at);
    ASSERT_EQ(media->Read(got.data(), 300), 300u);
    EXPECT_EQ(Loads(), 2u);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], Original(at + i)) << i;

    // At the card's end a read comes back short.
    media->Seek(media->GetSize() - 10);
    EXPECT_EQ(media->Read(got.data(), 300), 10u);
    EXPECT_EQ(media->Read(got.data(), 300), 0u);

    EXPECT_THROW(media->Write(&none, 0), glo::Assert_t);
}

TEST_F(DcpMediaTest, AWriteThenCloseChangesOnlyTheBytesWritten)
{
    Bytes expected = Card();
    auto media = Open();
    struct Piece_t {
        std::uint32_t at;
        std::uint32_t n;
    };
    // Inside one block, across a block edge and over a bad block, a whole block, and block 0
    // beside its table.
    const Piece_t pieces[] = {{5 * kBlock + 17, 33}, {99 * kBlock - 5, 10}, {200 * kBlock, kBlock}, {100, 50}};
    std::uint8_t fill = 0x11;
    for (const Piece_t& piece : pieces) {
        Bytes data(piece.n, fill);
        media->Seek(piece.at);
        media->Write(data.data(), piece.n);
        std::fill(expected.begin() + piece.at, expected.begin() + piece.at + piece.n, fill);
        fill = static_cast<std::uint8_t>(fill + 0x22);
    }
    // The medium reads its own writes before they reach the card.
    Bytes back(33);
    media->Seek(5 * kBlock + 17);
    media->Read(back.data(), 33);
    EXPECT_EQ(back, Bytes(33, 0x11));

    media->Close();
    media.reset();
    const Bytes card = Card();
    ASSERT_EQ(card.size(), expected.size());
    for (std::size_t i = 0; i < card.size(); ++i)
        ASSERT_EQ(card[i], expected[i]) << "usable byte " << i;
}

TEST_F(DcpMediaTest, AMediumDestroyedWithoutCloseWritesNothing)
{
    const Bytes before = Card();
    {
        auto media = Open();
        Bytes data(kBlock * 3, 0x5A);
        media->Seek(10 * kBlock + 1);
        media->Write(data.data(), static_cast<std::uint32_t>(data.size()));
    }
    EXPECT_EQ(Card(), before);
}

// A read over blocks not held loads them in runs, one transfer each (15 blocks of 4 KB fill
// one), around a block held; they are held afterwards, as if loaded one by one.
TEST_F(DcpMediaTest, AReadOverManyBlocksLoadsThemInRuns)
{
    auto media = Open(true);
    Touch(*media, 5);
    scene.rig.Programmer().ClearLog();
    const std::uint32_t at = kBlock + 100;
    Bytes got(22 * kBlock - 200);
    media->Seek(at);
    ASSERT_EQ(media->Read(got.data(), static_cast<std::uint32_t>(got.size())), got.size());
    EXPECT_EQ(Loads(), 3u); // blocks 1-4 (a read each side of the bad block), 6-22
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], Original(at + i)) << i;
    scene.rig.Programmer().ClearLog();
    for (std::uint32_t block = 1; block < 23; ++block)
        Touch(*media, block);
    EXPECT_EQ(Loads(), 0u);

    // Up to the card's end.
    Bytes tail(3 * kBlock);
    const std::uint64_t last = (media->GetSize() - 1) & ~std::uint64_t{kBlock - 1};
    media->Seek(last - 2 * kBlock);
    const auto n = media->Read(tail.data(), static_cast<std::uint32_t>(tail.size()));
    ASSERT_EQ(n, media->GetSize() - (last - 2 * kBlock));
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(tail[i], Original(last - 2 * kBlock + i)) << i;
}

// Reading 61 blocks once each: the 61st evicts the first read; the others stay in memory.
TEST_F(DcpMediaTest, TheSixtyFirstBlockEvictsTheFirst)
{
    auto media = Open(true);
    for (std::uint32_t block = 200; block < 261; ++block)
        Touch(*media, block);
    scene.rig.Programmer().ClearLog();
    Touch(*media, 201);
    Touch(*media, 260);
    EXPECT_EQ(Loads(), 0u);
    Touch(*media, 200);
    EXPECT_EQ(Loads(), 1u);
}

// With 60 blocks used twice, a new block goes to the recent blocks; the fifth new one drops the
// least recent, written back at that moment when it was changed.
TEST_F(DcpMediaTest, RefusedBlocksLiveInTheRecentListAndLeaveItWrittenBack)
{
    auto media = Open();
    for (int pass = 0; pass < 2; ++pass)
        for (std::uint32_t block = 200; block < 260; ++block)
            Touch(*media, block);
    const std::uint8_t mark[4] = {1, 2, 3, 4};
    media->Seek(300 * kBlock + 8);
    media->Write(mark, 4);
    for (std::uint32_t block = 301; block < 304; ++block)
        Touch(*media, block);
    scene.rig.Programmer().ClearLog();
    Touch(*media, 300); // still held, and now the most recent
    Touch(*media, 259);
    EXPECT_EQ(Loads(), 0u);
    EXPECT_EQ(Erases(), 0u);

    Touch(*media, 304); // drops 301, clean: nothing written
    EXPECT_EQ(Erases(), 0u);
    for (std::uint32_t block = 305; block < 308; ++block)
        Touch(*media, block); // the third drops 300, which was written
    EXPECT_EQ(Erases(), 1u);
    Bytes data = usbtest::Bytes(kBlock);
    {
        // The card holds the change already: the medium is dropped unclosed.
        media.reset();
        auto card = scene.rig.Open();
        card->Read(300 * kBlock, data.data(), kBlock);
    }
    EXPECT_EQ(std::memcmp(data.data() + 8, mark, 4), 0);
    EXPECT_EQ(data[7], Original(300 * kBlock + 7));
}

// Changed blocks next to each other on the card go to it together: one erase, one write, one
// read back; a changed block apart from them goes on its own.
TEST_F(DcpMediaTest, NeighbouringChangedBlocksReachTheCardAsOneRun)
{
    Bytes expected = Card();
    auto media = Open();
    const Bytes run(5 * kBlock, 0x3C);
    media->Seek(20 * kBlock);
    media->Write(run.data(), static_cast<std::uint32_t>(run.size()));
    const std::uint8_t mark = 0x77;
    media->Seek(40 * kBlock + 9);
    media->Write(&mark, 1);
    std::fill(expected.begin() + 20 * kBlock, expected.begin() + 25 * kBlock, 0x3C);
    expected[40 * kBlock + 9] = mark;
    scene.rig.Programmer().ClearLog();
    media->Close();
    EXPECT_EQ(Erases(), 2u);
    EXPECT_EQ(Loads(), 2u);
    media.reset();
    EXPECT_EQ(Card(), expected);
}

// However many changed blocks lie next to each other in memory, they go to the card in one run:
// one erase, one write, one read back.
TEST_F(DcpMediaTest, EveryChangedNeighbourHeldGoesInTheSameRun)
{
    Bytes expected = Card();
    auto media = Open();
    Bytes run(40 * kBlock);
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
    media->Seek(110 * kBlock);
    media->Write(run.data(), static_cast<std::uint32_t>(run.size()));
    std::copy(run.begin(), run.end(), expected.begin() + 110 * kBlock);
    scene.rig.Programmer().ClearLog();
    media->Close();
    EXPECT_EQ(Erases(), 1u);
    EXPECT_EQ(Loads(), 1u);
    media.reset();
    EXPECT_EQ(Card(), expected);
}

// A block that does not take its bytes (a grown bad block) is a corrupted card: at Close, and
// at the read whose eviction wrote it back.
TEST_F(DcpMediaTest, AWriteBackThatDoesNotReadBackIsACorruptedCard)
{
    const std::uint8_t mark[2] = {0xAB, 0xCD};
    for (bool atClose : {true, false}) {
        SCOPED_TRACE(atClose ? "close" : "eviction");
        scene.Restart();
        sim::dcp::CardFaults_t faults;
        faults.grownBad[202 + 2] = 1; // usable block 202
        scene.rig.Programmer().SetFaults(faults);
        auto media = Open();
        media->Seek(202 * kBlock + 40);
        media->Write(mark, 2);
        if (atClose) {
            EXPECT_THROW(media->Close(), usb::CardCorrupted_t);
            continue;
        }
        for (std::uint32_t block = 210; block < 269; ++block)
            Touch(*media, block);
        std::uint8_t byte = 0;
        media->Seek(400 * kBlock);
        EXPECT_THROW(media->Read(&byte, 1), usb::CardCorrupted_t);
        // The block stays in memory, changed: reading it needs no card.
        scene.rig.Programmer().ClearLog();
        Bytes back(2);
        media->Seek(202 * kBlock + 40);
        media->Read(back.data(), 2);
        EXPECT_EQ(back, Bytes(mark, mark + 2));
        EXPECT_EQ(Loads(), 0u);
    }
}

TEST_F(DcpMediaTest, AFailingLoadLeavesThePositionAfterTheChunksDone)
{
    auto media = Open(true);
    Touch(*media, 20);
    sim::dcp::CardFaults_t faults;
    faults.refuseRequestAt = 1;
    scene.rig.Programmer().SetFaults(faults);
    Bytes got(kBlock);
    media->Seek(21 * kBlock - 16);
    EXPECT_THROW(media->Read(got.data(), 32), usb::EzUsbDeviceError_t);
    scene.rig.Programmer().SetFaults({});
    EXPECT_EQ(media->Read(got.data(), 16), 16u);
    EXPECT_EQ(got[0], Original(21 * kBlock - 16 + 16));
}

} // namespace
