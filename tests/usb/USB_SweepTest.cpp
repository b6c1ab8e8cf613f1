// A data card cut from power, or stopped, at every step of a send: the bad-block table survives,
// no partial image passes for a whole one, and the block-0 rewrite loses nothing else.

#include "tests/usb/USB_Scene.h"

#include "os/OS_DcpDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <set>
#include <string>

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

std::vector<Bytes> EveryBlock(Scene_t& scene)
{
    std::vector<Bytes> blocks;
    for (std::uint32_t k = 0; k < 512; ++k)
        blocks.push_back(scene.rig.Block(k));
    return blocks;
}

// Erases block 0 and writes it again with the given bytes, which must outlive the work.
Work_t RewriteBlockZero(const std::string& block)
{
    return [&block](usb::DataCard_t& card) {
        thr::Progress_t progress(2 * 4096);
        card.EraseRange(0, 4096, progress);
        card.Write(0, reinterpret_cast<const std::uint8_t*>(block.data()), 4096, progress);
    };
}

TEST(PowerCutTest, RewritingBlockZeroCutAnywhereLosesNoOtherBlock)
{
    // The old image leaves the card's last 40 blocks blank.
    Scene_t scene(Image((512 - 2 - 45) * 4096, 3));
    const std::vector<Bytes> before = EveryBlock(scene);
    const std::string block = Image(4096, 4);
    const Work_t rewrite = RewriteBlockZero(block);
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

TEST(PowerCutTest, RewritingBlockZeroOfAFullCardCutAnywhereKeepsTheTable)
{
    // No block is blank: block 1, the lowest good one, lends its place to the table's copy and
    // its bytes wait in memory meanwhile. A cut may cost that block, never the table.
    Scene_t scene(Image((512 - 2) * 4096, 8));
    const std::vector<Bytes> before = EveryBlock(scene);
    const std::string block = Image(4096, 9);
    const Work_t rewrite = RewriteBlockZero(block);
    const std::uint64_t operations = OperationsOf(scene, rewrite);
    {
        auto card = scene.rig.Open();
        EXPECT_EQ(scene.rig.Block(1), before[1]) << "the lent block is given back";
    }
    ASSERT_GT(operations, 5u);
    for (std::uint64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE("power cut at operation " + std::to_string(k));
        CutAndReopen(scene, rewrite, k);
        ASSERT_FALSE(::testing::Test::HasFailure());
        ASSERT_EQ(scene.StoredTable(), test::dcp::StoredTable({{Bad.begin(), Bad.end()}}));
        for (std::uint32_t b = 2; b < 512; ++b)
            ASSERT_EQ(scene.rig.Block(b), before[b]) << "block " << b;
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

// A 2 MB card whose block 0 holds bytes but no table: the first opening stores a table in block 0
// and keeps the block's other bytes. By default no copy lies anywhere and the other blocks are
// blank; `filled` fills every other block with bytes, so that no blank block can hold the table
// meanwhile, and `copyIn` plants a copy listing bad blocks 3 and 100 in that block. Each run
// starts from a copy of the card's file.
struct TablelessCard_t {
    explicit TablelessCard_t(bool filled = false, std::optional<std::uint32_t> copyIn = {})
        : rig({0x98, 0xEA, 1, true})
    {
        Bytes bytes(4096);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        rig.PlantBytes(0, bytes);
        if (filled) {
            const std::string rest = Image(511 * 4096, 15);
            rig.PlantBytes(4096, Bytes(rest.begin(), rest.end()));
        }
        if (copyIn)
            rig.PlantTable(*copyIn, {{Bad.begin(), Bad.end()}});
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

    // The table's bytes in block 0.
    Bytes StoredTable()
    {
        Bytes bytes = rig.Data(2);
        const Bytes second = rig.Data(3);
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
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

// A power cut anywhere in the first opening leaves a card that opens, every time, with the list
// the card still shows (none, or its copy's) and that list stored in block 0: with a blank block
// to hold the table meanwhile and without one, when a cut tears a page of the table itself.
TEST(OpeningTest, TheFirstOpeningCutAnywhereLeavesACardThatOpens)
{
    struct Case_t {
        const char* name;
        bool filled;                          // no blank block
        std::optional<std::uint32_t> copyIn; // a copy listing bad blocks 3 and 100
    };
    const Case_t cases[] = {{"a blank block", false, {}},
                            {"no blank block", true, {}},
                            {"no blank block, a copy in block 40", true, 40}};
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        TablelessCard_t scene(c.filled, c.copyIn);
        const std::set<std::uint16_t> list = c.copyIn ? Bad : std::set<std::uint16_t>{};
        const Bytes table = test::dcp::StoredTable({{list.begin(), list.end()}});
        scene.Restart();
        scene.rig.Open();
        const std::uint64_t operations = scene.rig.Programmer().Operations();
        ASSERT_GE(operations, 17u);
        // Each cut point after which the card does not open as it should, with what went wrong.
        std::string wrong;
        for (std::uint64_t k = 1; k <= operations; ++k) {
            SCOPED_TRACE("power cut at operation " + std::to_string(k));
            sim::dcp::CardFaults_t faults;
            faults.powerCutAt = k;
            scene.Restart(faults);
            ASSERT_THROW(scene.rig.Open(), usb::EzUsbDeviceError_t);
            scene.rig.Programmer().Replug();
            // The opening after the cut mends the card; the one after it finds it mended.
            for (const bool mended : {false, true}) {
                scene.rig.Programmer().SetFaults({});
                const std::string at = " " + std::to_string(k) + (mended ? " (the second opening: " : " (");
                std::unique_ptr<usb::DataCard_t> card;
                try {
                    card = scene.rig.Open();
                } catch (const glo::Exception_t& failure) {
                    wrong += at + failure.what() + ")";
                    break;
                }
                if (card->BadBlocks().BadBlocks() != list)
                    wrong += at + "another list)";
                else if (scene.StoredTable() != table)
                    wrong += at + "another table in block 0)";
                else if (mended && scene.rig.Programmer().Operations() != 0)
                    wrong += at + "it wrote)";
            }
        }
        EXPECT_TRUE(wrong.empty()) << "the card does not open as it should after a cut at operation" << wrong
                                   << " of " << operations;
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

namespace {

using namespace usbtest;

// A programmer that stops answering in each request of a move of the bad-block table. Each move
// ends with the programmer's failure saying so once the request time-out has passed; a stop asked
// for while it waits ends it sooner, quietly, but while card contents live in memory alone (a
// block lent to the table's copy, or block 0 of a first opening once it is erased) only the
// time-out ends it. Either way the card opens again with its table.

// The request time-out for the length of a test.
class RequestTimeout_t {
public:
    explicit RequestTimeout_t(int milliseconds) : m_old(os::DcpRequestTimeout())
    {
        os::SetDcpRequestTimeout(milliseconds);
    }
    ~RequestTimeout_t() { os::SetDcpRequestTimeout(m_old); }
    RequestTimeout_t(const RequestTimeout_t&) = delete;
    RequestTimeout_t& operator=(const RequestTimeout_t&) = delete;

private:
    int m_old;
};

bool IsErase(const sim::dcp::LogEntry_t& e)
{
    return e.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && e.request == usb::RequestErase;
}
bool IsStep(const sim::dcp::LogEntry_t& e)
{
    return e.kind == sim::dcp::LogEntry_t::Kind_t::Vendor &&
           (e.request == usb::RequestErase || e.request == usb::RequestStartWrite);
}

struct Move_t {
    const char* name;
    std::string image;  // the scene's card
    bool opening;       // the move of a card's first opening (a card without its table)
    Work_t work;        // else the operation on the opened card
    std::size_t erases; // the move ends before this erase of the operation (0: at its end)
    std::size_t holds;  // from this step of the move on (counted from 1; 0: none) bytes live in
                        // memory alone and a stop waits for them
};

// The messages of the move, counted from the operation's start: from its first erase or write
// on. `steps` are those that begin a step: each erase, and the first write after it.
void MoveMessages(const std::vector<sim::dcp::LogEntry_t>& log, std::size_t erases, std::uint64_t& first,
                  std::uint64_t& last, std::vector<std::uint64_t>& steps)
{
    first = 0;
    last = log.size();
    std::size_t seen = 0;
    bool writing = false;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (IsErase(log[i]) && ++seen == erases) {
            last = i;
            break;
        }
        if (!IsStep(log[i]))
            continue;
        if (first == 0)
            first = i + 1;
        if (IsErase(log[i]) || !writing)
            steps.push_back(i + 1);
        writing = !IsErase(log[i]);
    }
}

TEST(StallTest, AProgrammerThatStopsAnsweringInTheTableMoveEndsItAndAStopEndsItSoonerUnlessBytesWaitInMemory)
{
    const std::string block = Image(4096, 10);
    const Move_t moves[] = {
        {"erase", Image(9 * 4096, 11), false,
         [](usb::DataCard_t& card) {
             Phased progress(0, usb::Phase_t::Started);
             card.Erase(progress);
         },
         3, 0},
        {"rewrite block 0 with a blank block", Image(9 * 4096, 12), false,
         [&](usb::DataCard_t& card) {
             thr::Progress_t progress(4096);
             card.EraseRange(0, 4096, progress);
         },
         0, 0},
        {"rewrite block 0 of a full card", Image((512 - 2) * 4096, 13), false,
         [&](usb::DataCard_t& card) {
             thr::Progress_t progress(4096);
             card.EraseRange(0, 4096, progress);
         },
         0, 1},
        // The table goes to a blank block first; block 0 is erased in the second step.
        {"first opening", std::string(), true, nullptr, 0, 2},
    };
    for (const Move_t& move : moves) {
        SCOPED_TRACE(move.name);
        std::unique_ptr<Scene_t> scene;
        if (move.opening) {
            // A card whose block 0 holds no table.
            scene = std::make_unique<Scene_t>(Image(4096, 14));
            scene->rig.PlantBytes(512, Bytes(512, 0));
            scene->rig.Programmer().Unplug();
            std::filesystem::copy_file(scene->rig.CardFile(), scene->snapshot,
                                       std::filesystem::copy_options::overwrite_existing);
            scene->rig.Programmer().Replug();
        } else {
            scene = std::make_unique<Scene_t>(move.image);
        }
        const std::set<std::uint16_t> table = move.opening ? std::set<std::uint16_t>{} : Bad;
        // Runs the move with `faults`, the card opened before them unless the opening is the move.
        const auto run = [&](const sim::dcp::CardFaults_t& faults) {
            scene->Restart();
            scene->rig.Programmer().ClearLog();
            if (move.opening) {
                scene->rig.Programmer().SetFaults(faults);
                scene->rig.Open();
                return;
            }
            auto card = scene->rig.Open();
            scene->rig.Programmer().SetFaults(faults);
            scene->rig.Programmer().ClearLog();
            move.work(*card);
        };
        run({});
        std::uint64_t first = 0, last = 0;
        std::vector<std::uint64_t> steps;
        MoveMessages(scene->rig.Programmer().Log(), move.erases, first, last, steps);
        ASSERT_GT(first, 0u);
        ASSERT_GE(last, first);
        // Whatever the move met, the card opens again with its table, at the usual request
        // timeout: the short one of the silent runs is no promise about a busy machine.
        const int usualTimeout = os::DcpRequestTimeout();
        const auto reopens = [&] {
            const RequestTimeout_t usual(usualTimeout);
            scene->rig.Programmer().SetFaults({});
            scene->rig.Programmer().Replug();
            scene->rig.abort.Reset();
            std::unique_ptr<usb::DataCard_t> card;
            ASSERT_NO_THROW(card = scene->rig.Open());
            ASSERT_EQ(card->BadBlocks().BadBlocks(), table);
        };

        // Silent from each message of the move's first steps, and from the first message of
        // each step and the move's last message after them.
        std::set<std::uint64_t> silent(steps.begin(), steps.end());
        for (std::uint64_t k = first; k <= last && k < first + 32; ++k)
            silent.insert(k);
        silent.insert(last);
        {
            const RequestTimeout_t timeout(100);
            for (const std::uint64_t k : silent) {
                if (k > last)
                    break;
                SCOPED_TRACE("silent from message " + std::to_string(k));
                sim::dcp::CardFaults_t faults;
                faults.silentAt = k;
                try {
                    run(faults);
                    FAIL() << "the move ended well";
                } catch (const usb::EzUsbDeviceError_t& failure) {
                    EXPECT_EQ(failure.GetCode(), static_cast<std::uint32_t>(ETIMEDOUT));
                    EXPECT_NE(failure.GetMessage().find("The programmer stopped answering"), std::string::npos)
                        << failure.GetMessage();
                }
                reopens();
                ASSERT_FALSE(::testing::Test::HasFailure());
            }
        }

        // A stop while the programmer is silent, at the first message of each step.
        const int timeout = os::DcpRequestTimeout();
        for (std::size_t step = 1; step <= steps.size(); ++step) {
            const std::uint64_t k = steps[step - 1];
            if (k > last)
                break;
            const bool holds = move.holds != 0 && step >= move.holds;
            SCOPED_TRACE("stop while silent from message " + std::to_string(k));
            sim::dcp::CardFaults_t faults;
            faults.silentAt = k;
            std::atomic<std::int64_t> silentAt{0};
            scene->rig.Programmer().OnSilent([&] {
                silentAt = std::chrono::steady_clock::now().time_since_epoch().count();
                scene->rig.abort.Set();
            });
            if (holds) {
                // The stop waits for the bytes to reach the card; the time-out alone ends the wait.
                const RequestTimeout_t shorter(100);
                try {
                    run(faults);
                    ADD_FAILURE() << "the move ended well";
                } catch (const usb::EzUsbDeviceError_t& failure) {
                    EXPECT_EQ(failure.GetCode(), static_cast<std::uint32_t>(ETIMEDOUT));
                } catch (const glo::Terminate_t&) {
                    ADD_FAILURE() << "the stop ended the wait with bytes in memory alone";
                }
            } else {
                EXPECT_THROW(run(faults), glo::Terminate_t);
            }
            scene->rig.Programmer().OnSilent({});
            if (!holds) {
                const auto waited = std::chrono::steady_clock::now() -
                                    std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(silentAt));
                EXPECT_LT(waited, std::chrono::milliseconds(timeout)) << "the stop did not end the wait";
            }
            reopens();
            ASSERT_FALSE(::testing::Test::HasFailure());
        }
    }
}

} // namespace
