// A transfer waiting in the programmer, and the bad-block table's move aside, against stops and
// the monitor's pipe aborts from another thread.

#include "tests/usb/USB_Scene.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace usbtest;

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
    // The stop must come while the write waits in the programmer, not before it gets there.
    const auto waiting = [&] {
        for (const auto& entry : scene.rig.Programmer().Log())
            if (entry.kind == sim::dcp::LogEntry_t::Kind_t::Write && entry.refused)
                return true;
        return false;
    };
    ASSERT_TRUE(test::Eventually(waiting, std::chrono::seconds(60)));
    ASSERT_EQ(send.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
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
