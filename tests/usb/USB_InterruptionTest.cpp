// A data card cut from power, or stopped, at every step of a send: the bad-block table survives,
// no partial image passes for a whole one, and the block-0 rewrite loses nothing else.

#include "tests/support/DcpRig.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Phased = thr::PhasedProgress_t<usb::Phase_t>;

const std::set<std::uint16_t> Bad{3, 100};

std::string Image(std::size_t n, unsigned seed)
{
    std::string image(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        image[i] = static_cast<char>((i * 97 + seed * 13 + i / 251) % 253);
    std::fill(image.begin() + 512, image.begin() + 1024, '\0');
    return image;
}

// A 2 MB card (4 KB blocks, 256-byte pages) with bad blocks 3 and 100, holding `image`; the
// card file is kept aside so that each run starts from it.
struct Scene_t {
    explicit Scene_t(const std::string& image) : rig({0x98, 0xEA, 1, true})
    {
        rig.PlantTable(0, {{Bad.begin(), Bad.end()}});
        auto card = rig.Open();
        Phased progress(0, usb::Phase_t::Started);
        card->Erase(progress);
        std::istringstream in(image);
        card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        card.reset();
        rig.Programmer().Unplug();
        snapshot = rig.Folder() + "/snapshot";
        std::filesystem::copy_file(rig.CardFile(), snapshot);
        rig.Programmer().Replug();
    }

    void Restart()
    {
        rig.Programmer().Unplug();
        std::filesystem::copy_file(snapshot, rig.CardFile(), std::filesystem::copy_options::overwrite_existing);
        rig.Programmer().Replug();
        rig.abort.Reset();
    }

    Bytes StoredTable()
    {
        Bytes bytes;
        for (std::uint32_t page = 2; page < 4; ++page) {
            const Bytes data = rig.Data(page);
            bytes.insert(bytes.end(), data.begin(), data.end());
        }
        return bytes;
    }

    test::DcpRig_t rig;
    std::string snapshot;
};

using Work_t = std::function<void(usb::DataCard_t&)>;

// The programs and erases one run of `work` makes on the scene's card.
std::uint64_t OperationsOf(Scene_t& scene, const Work_t& work)
{
    scene.Restart();
    auto card = scene.rig.Open();
    scene.rig.Programmer().SetFaults({});
    work(*card);
    return scene.rig.Programmer().Operations();
}

bool IsTrue(usb::DataCard_t& card, const std::string& image)
{
    Phased progress(0, usb::Phase_t::Started);
    std::istringstream in(image);
    try {
        return card.Verify(in, static_cast<std::uint32_t>(image.size()), progress);
    } catch (const usb::PageCorrupted_t&) {
        return false;
    }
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
        scene.Restart();
        {
            auto card = scene.rig.Open();
            sim::dcp::CardFaults_t faults;
            faults.powerCutAt = k;
            scene.rig.Programmer().SetFaults(faults);
            ASSERT_THROW(send(*card), usb::EzUsbDeviceError_t);
            ASSERT_TRUE(scene.rig.Programmer().Gone());
        }
        scene.rig.Programmer().Replug();
        std::unique_ptr<usb::DataCard_t> card;
        ASSERT_NO_THROW(card = scene.rig.Open());
        ASSERT_EQ(card->BadBlocks().BadBlocks(), Bad);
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
        scene.Restart();
        {
            auto card = scene.rig.Open();
            sim::dcp::CardFaults_t faults;
            faults.powerCutAt = k;
            scene.rig.Programmer().SetFaults(faults);
            ASSERT_THROW(rewrite(*card), usb::EzUsbDeviceError_t);
        }
        scene.rig.Programmer().Replug();
        std::unique_ptr<usb::DataCard_t> card;
        ASSERT_NO_THROW(card = scene.rig.Open());
        ASSERT_EQ(card->BadBlocks().BadBlocks(), Bad);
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

// A write blocked in the programmer ends when the monitor, on its own handle, aborts the pipes
// every 30 ms after the user cancelled.
TEST(StopTest, AMonitorEndsAWriteThatWaitsInTheProgrammer)
{
    Scene_t scene(Image(4096, 8));
    auto card = scene.rig.Open();
    Phased progress(0, usb::Phase_t::Started);
    card->Erase(progress);
    sim::dcp::CardFaults_t faults;
    faults.waitingTransferAt = 2;
    scene.rig.Programmer().SetFaults(faults);
    const std::string image = Image(200000, 9);
    auto send = std::async(std::launch::async, [&] {
        std::istringstream in(image);
        try {
            card->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        } catch (const glo::Terminate_t&) {
            return true;
        }
        return false;
    });
    ASSERT_EQ(send.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    scene.rig.abort.Set();
    thr::Event_t monitorStop(true, false);
    usb::DataCardDevice_t monitor(monitorStop, scene.rig.Name());
    while (send.wait_for(std::chrono::milliseconds(30)) != std::future_status::ready)
        monitor.AbortPipes();
    EXPECT_TRUE(send.get());
    card.reset();
    scene.rig.abort.Reset();
    std::unique_ptr<usb::DataCard_t> again;
    ASSERT_NO_THROW(again = scene.rig.Open());
    EXPECT_EQ(again->BadBlocks().BadBlocks(), Bad);
}

// While the table is moved aside and back, neither a stop nor the monitor's pipe aborts cut
// in: the stop comes right after.
TEST(StopTest, MovingTheTableAsideRunsWholeThroughAborts)
{
    Scene_t scene(Image(4096, 10));
    auto card = scene.rig.Open();
    thr::Event_t monitorStop(true, false);
    usb::DataCardDevice_t monitor(monitorStop, scene.rig.Name());
    std::atomic<bool> stop{false};
    scene.rig.Programmer().OnServed([&](std::uint64_t n) {
        if (n == 2)
            scene.rig.abort.Set();
    });
    auto aborting = std::async(std::launch::async, [&] {
        while (!stop) {
            monitor.AbortPipes();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    thr::Progress_t progress(4096);
    EXPECT_THROW(card->EraseRange(0, 4096, progress), glo::Terminate_t);
    stop = true;
    aborting.get();
    scene.rig.Programmer().OnServed({});
    EXPECT_EQ(scene.StoredTable(), test::dcp::StoredTable({{Bad.begin(), Bad.end()}}));
    EXPECT_EQ(progress.GetDone(), 0u);
    // Block 0 was erased and the copy's block is blank again.
    for (std::uint32_t page = 0; page < 16; ++page) {
        if (page != 2 && page != 3) {
            EXPECT_TRUE(scene.rig.Erased(page)) << page;
        }
    }
    for (std::uint32_t b = 1; b < 512; ++b)
        if (!scene.rig.Erased(b * 16) && b > 10)
            ADD_FAILURE() << "block " << b << " holds something";
}

} // namespace
