// A data card cut from power, or stopped, at every step of a send: the bad-block table survives,
// no partial image passes for a whole one, and the block-0 rewrite loses nothing else.

#include "tests/usb/USB_Scene.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace usbtest;

// Runs `work` from the scene's start with the power cut at the k-th program or erase, then
// plugs the programmer in again and opens the card, which must open with its old list.
std::unique_ptr<usb::DataCard_t> CutAndReopen(Scene_t& scene, const Work_t& work, std::uint64_t k)
{
    scene.Restart();
    {
        auto card = scene.rig.Open();
        sim::dcp::CardFaults_t faults;
        faults.powerCutAt = k;
        scene.rig.Programmer().SetFaults(faults);
        EXPECT_THROW(work(*card), usb::EzUsbDeviceError_t);
        EXPECT_TRUE(scene.rig.Programmer().Gone());
    }
    scene.rig.Programmer().Replug();
    std::unique_ptr<usb::DataCard_t> card;
    EXPECT_NO_THROW(card = scene.rig.Open());
    if (card != nullptr) {
        EXPECT_EQ(card->BadBlocks().BadBlocks(), Bad);
    }
    return card;
}

TEST(PowerCutTest, ASendCutAnywhereNeverLeavesAnImageThatPassesAndKeepsTheTable)
{
    Scene_t scene(Image(9 * 4096, 1));
    const std::string image = Image(12 * 4096 + 700, 2);
    const Work_t send = [&](usb::DataCard_t& card) {
        Phased progress(0, usb::Phase_t::Started);
        card.Erase(progress);
        std::istringstream in(image);
        card.WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    };
    const std::uint64_t operations = OperationsOf(scene, send);
    {
        auto card = scene.rig.Open();
        ASSERT_TRUE(IsTrue(*card, image));
    }
    ASSERT_GT(operations, 500u);
    for (std::uint64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE("power cut at operation " + std::to_string(k));
        const auto card = CutAndReopen(scene, send, k);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_FALSE(IsTrue(*card, image));
    }
}

TEST(PowerCutTest, RewritingBlockZeroCutAnywhereLosesNoOtherBlock)
{
    // The old image leaves the card's last 40 blocks blank.
    Scene_t scene(Image((512 - 2 - 45) * 4096, 3));
    std::vector<Bytes> before;
    for (std::uint32_t k = 0; k < 512; ++k)
        before.push_back(scene.rig.Block(k));
    const std::string block = Image(4096, 4);
    const Work_t rewrite = [&](usb::DataCard_t& card) {
        thr::Progress_t progress(2 * 4096);
        card.EraseRange(0, 4096, progress);
        card.Write(0, reinterpret_cast<const std::uint8_t*>(block.data()), 4096, progress);
    };
    const std::uint64_t operations = OperationsOf(scene, rewrite);
    ASSERT_GT(operations, 5u);
    for (std::uint64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE("power cut at operation " + std::to_string(k));
        CutAndReopen(scene, rewrite, k);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(scene.StoredTable(), test::dcp::StoredTable({{Bad.begin(), Bad.end()}}));
        for (std::uint32_t b = 1; b < 512; ++b) {
            const Bytes now = scene.rig.Block(b);
            const bool wasBlank = std::all_of(before[b].begin(), before[b].end(), [](auto x) { return x == 0xFF; });
            // A blank block may keep the table's copy; every other block is as it was.
            if (!wasBlank) {
                ASSERT_EQ(now, before[b]) << "block " << b;
            }
        }
    }
}

// Stops requested after each request of a send in turn: each ends the send quietly, with the
// table whole in block 0, and the card opens again.
TEST(StopTest, AStopAfterAnyRequestEndsQuietlyAndTheCardOpensAgain)
{
    Scene_t scene(Image(9 * 4096, 5));
    const std::string image = Image(6 * 4096, 6);
    const std::string block = Image(4096, 7);
    struct Send_t {
        const char* name;
        Work_t work;
    };
    const Send_t sends[] = {
        {"erase and write all",
         [&](usb::DataCard_t& card) {
             Phased progress(0, usb::Phase_t::Started);
             card.Erase(progress);
             std::istringstream in(image);
             card.WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
         }},
        {"rewrite block 0",
         [&](usb::DataCard_t& card) {
             thr::Progress_t progress(2 * 4096);
             card.EraseRange(0, 4096, progress);
             card.Write(0, reinterpret_cast<const std::uint8_t*>(block.data()), 4096, progress);
         }},
    };
    const Bytes table = test::dcp::StoredTable({{Bad.begin(), Bad.end()}});
    for (const Send_t& send : sends) {
        SCOPED_TRACE(send.name);
        scene.Restart();
        std::atomic<std::uint64_t> served{0};
        {
            auto card = scene.rig.Open();
            scene.rig.Programmer().OnServed([&](std::uint64_t n) { served = n; });
            send.work(*card);
            scene.rig.Programmer().OnServed({});
        }
        const std::uint64_t requests = served;
        ASSERT_GT(requests, 3u);
        for (std::uint64_t k = 1; k <= requests; ++k) {
            SCOPED_TRACE("stop after request " + std::to_string(k));
            scene.Restart();
            {
                auto card = scene.rig.Open();
                scene.rig.Programmer().OnServed([&, k](std::uint64_t n) {
                    if (n == k)
                        scene.rig.abort.Set();
                });
                ASSERT_THROW(send.work(*card), glo::Terminate_t);
                scene.rig.Programmer().OnServed({});
            }
            ASSERT_EQ(scene.StoredTable(), table);
            scene.rig.abort.Reset();
            std::unique_ptr<usb::DataCard_t> card;
            ASSERT_NO_THROW(card = scene.rig.Open());
            ASSERT_EQ(card->BadBlocks().BadBlocks(), Bad);
        }
    }
}

} // namespace

namespace {

using namespace usbtest;

// A 2 MB card whose block 0 holds bytes but no table, with no copy anywhere: the first opening
// stores the empty table in block 0 and keeps the block's other bytes. Each run starts from a
// copy of the card's file.
struct TablelessCard_t {
    TablelessCard_t() : rig({0x98, 0xEA, 1, true})
    {
        Bytes bytes(4096);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        rig.PlantBytes(0, bytes);
        for (std::uint32_t page = 0; page < 16; ++page)
            before.push_back(rig.Raw(page));
        rig.Programmer().Unplug();
        snapshot = rig.Folder() + "/snapshot";
        std::filesystem::copy_file(rig.CardFile(), snapshot);
        rig.Programmer().Replug();
    }

    void Restart(sim::dcp::CardFaults_t faults = {})
    {
        rig.Programmer().Unplug();
        std::filesystem::copy_file(snapshot, rig.CardFile(), std::filesystem::copy_options::overwrite_existing);
        rig.Programmer().Replug();
        rig.Programmer().SetFaults(std::move(faults));
        rig.Programmer().ClearLog();
        rig.abort.Reset();
    }

    // Block 0's pages but those of the table (bytes 512 to 1023) are as they were.
    void ExpectBlockZeroKept()
    {
        for (std::uint32_t page = 0; page < 16; ++page)
            if (page != 2 && page != 3) {
                EXPECT_EQ(rig.Raw(page), before[page]) << "page " << page;
            }
    }

    test::DcpRig_t rig;
    std::vector<Bytes> before; // block 0's raw pages
    std::string snapshot;
};

const Bytes EmptyTable = test::dcp::StoredTable({});

TEST(OpeningTest, TheFirstOpeningStoresTheEmptyTableAndKeepsBlockZero)
{
    TablelessCard_t scene;
    auto card = scene.rig.Open();
    EXPECT_TRUE(card->BadBlocks().BadBlocks().empty());
    EXPECT_EQ(scene.rig.Data(2), Bytes(EmptyTable.begin(), EmptyTable.begin() + 256));
    EXPECT_EQ(scene.rig.Data(3), Bytes(EmptyTable.begin() + 256, EmptyTable.end()));
    scene.ExpectBlockZeroKept();
    for (std::uint32_t b = 1; b < 512; ++b)
        ASSERT_TRUE(BlockErased(scene.rig, b)) << "block " << b;
}

// The table lives on the card throughout: a power cut anywhere in the first opening leaves a card
// that opens, with the empty list, and stores its table.
TEST(OpeningTest, TheFirstOpeningCutAnywhereLeavesACardThatOpens)
{
    TablelessCard_t scene;
    scene.Restart();
    scene.rig.Open();
    const std::uint64_t operations = scene.rig.Programmer().Operations();
    ASSERT_GT(operations, 16u);
    for (std::uint64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE("power cut at operation " + std::to_string(k));
        sim::dcp::CardFaults_t faults;
        faults.powerCutAt = k;
        scene.Restart(faults);
        ASSERT_THROW(scene.rig.Open(), usb::EzUsbDeviceError_t);
        scene.rig.Programmer().Replug();
        std::unique_ptr<usb::DataCard_t> card;
        ASSERT_NO_THROW(card = scene.rig.Open());
        ASSERT_TRUE(card->BadBlocks().BadBlocks().empty());
        ASSERT_EQ(scene.rig.Data(2), Bytes(EmptyTable.begin(), EmptyTable.begin() + 256));
    }
}

// Block 0's other bytes are held in memory while it is rewritten: a stop asked for then waits
// for the rewrite to end.
TEST(OpeningTest, AStopDuringTheFirstOpeningKeepsBlockZero)
{
    TablelessCard_t scene;
    scene.Restart();
    std::atomic<std::uint64_t> served{0};
    scene.rig.Programmer().OnServed([&](std::uint64_t n) { served = n; });
    scene.rig.Open();
    scene.rig.Programmer().OnServed({});
    const std::uint64_t requests = served;
    // From a little before block 0 is erased on: the search for copies before it writes nothing.
    std::uint64_t firstErase = 0;
    const auto log = scene.rig.Programmer().Log();
    for (std::size_t i = 0; i < log.size() && firstErase == 0; ++i)
        if (log[i].kind == sim::dcp::LogEntry_t::Kind_t::Vendor && log[i].request == usb::RequestErase)
            firstErase = i + 1;
    ASSERT_GT(firstErase, 10u);
    for (std::uint64_t k = firstErase - 10; k <= requests; ++k) {
        SCOPED_TRACE("stop after request " + std::to_string(k));
        scene.Restart();
        scene.rig.Programmer().OnServed([&, k](std::uint64_t n) {
            if (n == k)
                scene.rig.abort.Set();
        });
        ASSERT_THROW(scene.rig.Open(), glo::Terminate_t);
        scene.rig.Programmer().OnServed({});
        scene.ExpectBlockZeroKept();
        ASSERT_FALSE(::testing::Test::HasFailure());
        scene.rig.abort.Reset();
        ASSERT_NO_THROW(scene.rig.Open());
        scene.ExpectBlockZeroKept();
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
}

} // namespace
