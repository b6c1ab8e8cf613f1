/*
 * Drives SerialLink_t end to end through the pseudo-terminal fixture. A thousand random frames in
 * both directions must arrive intact however the receiver splits its writes. Further cases cover
 * resends for lost ACKs and for NAKs, NAKs that carry a block's first byte, stray bytes, screen
 * data taken without an ACK, power-off commands that are not awaited, abort packets, the abort
 * event, a vanished port, leaked descriptors and a held port. Large frames go out as a start piece
 * (123) and continuation pieces (124), with 125 confirming and 126 refusing.
 */
#include "IOS_LinkFixture.h"

#include "ios/IOS_Exception.h"
#include "iol/IOL_Exception.h"
#include "spo/SPO_Exception.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/WaitWatch.h"

#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

using sim::Dir_t;

// ---- many frames both ways -----------------------------------------------------------------

struct Split {
    const char* name;
    // Passed to the receiver as splitWrites; 0 is used for whole writes.
    std::size_t most;
    bool random;
    // Lets the test framework print the split by its name.
    friend void PrintTo(const Split& split, std::ostream* out) { *out << split.name; }
};

class RandomFrames : public SimLinkTest, public ::testing::WithParamInterface<Split> {};

// The ACK and NAK ids and the pieces of large frames are the link's own; the receiver acts on
// commands, rate requests and confirmations that it gets, so those go only towards the program.
const std::set<int> kLinkIds = {6, 21, 123, 124};
const std::set<int> kReceiverActsOn = {10, 48, 125, 126};

// Ids are redrawn until they avoid the link's own ids, and, for frames towards the receiver, the
// ids it acts on. The forced ids 16, 3, 69 and 300 that follow are in neither set.
iol::Frame_t RandomFrame(std::mt19937& random, int i, bool toReceiver)
{
    std::uint16_t id;
    do
        id = static_cast<std::uint16_t>(random() % 256);
    while (kLinkIds.count(id) != 0 || (toReceiver && kReceiverActsOn.count(id) != 0));
    if (i % 50 == 0)
        id = 16;
    if (i % 50 == 1)
        id = 3;
    if (i % 25 == 2)
        id = 69; // screen data, not acknowledged towards the program
    const bool large = random() % 8 == 0;
    // Id 300 needs large frames, as does the 300-byte size drawn for one frame in eight.
    if (random() % 10 == 0)
        id = 300;
    std::size_t size = large ? 300 : random() % 256;
    Bytes data(size);
    // One frame in four is all 0x10, so every byte is doubled on the wire.
    const bool allDle = random() % 4 == 0;
    for (auto& b : data)
        b = allDle ? 0x10 : static_cast<std::uint8_t>(random());
    return iol::Frame_t(id, std::move(data));
}

TEST_P(RandomFrames, ArriveIntactInBothDirections)
{
    sim::Scenario_t scenario;
    scenario.faults.splitWrites = GetParam().most;
    scenario.faults.randomSplit = GetParam().random;
    Start(scenario);
    // Without this flag, id 300 and data over 255 bytes are refused.
    link->largeFrames = true;

    std::mt19937 random(2024);
    std::vector<sim::Frame_t> sent;
    for (int i = 0; i < 1000; ++i) {
        const bool toReceiver = random() % 2 == 0;
        const iol::Frame_t frame = RandomFrame(random, i, toReceiver);
        if (toReceiver) {
            link->Write(frame, 3000);
            sent.push_back(sim::Frame_t{frame.GetId(), frame.GetData()});
        } else {
            receiver->Send(sim::Frame_t{frame.GetId(), frame.GetData()});
            // Each frame from the receiver is read at once, so order and content are checked one
            // frame at a time.
            const iol::Frame_t got = link->Read(3000);
            ASSERT_EQ(got, frame) << "frame " << i << "\n" << Transcript();
        }
    }
    // Frames written by the program may still be in flight, so the receiver is given time to hold
    // all of them.
    ASSERT_TRUE(receiver->WaitReceived(sent.size(), 5000));
    EXPECT_EQ(receiver->Received(), sent);
    // No NAK, at least one screen-data frame, no frame given up by the receiver and no bad block
    // anywhere in the transcript.
    EXPECT_EQ(Count(Dir_t::FromHost, ios::NAK), 0u);
    EXPECT_GT(Count(Dir_t::ToHost, 69), 0u) << "screen data among them";
    EXPECT_EQ(receiver->GivenUp(), 0u);
    EXPECT_EQ(receiver->Transcript().Count([](const sim::Entry_t& e) { return e.bad; }), 0u);
}

INSTANTIATE_TEST_SUITE_P(Splits, RandomFrames,
                         ::testing::Values(Split{"whole", 0, false}, Split{"bytes", 1, false},
                                           Split{"chunks", 7, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- acknowledgement -----------------------------------------------------------------------

TEST_F(SimLinkTest, TwoLostAcksCostTwoResends)
{
    sim::Scenario_t s;
    // The first two ACKs are lost, so the frame goes out three times, yet the receiver keeps only
    // one copy.
    s.faults.dropAck = {1, 2};
    Start(s);
    link->Write(iol::Frame_t(0x22, Bytes{1, 2}), 500);
    EXPECT_EQ(FromHost(0x22).size(), 3u);
    ASSERT_TRUE(receiver->WaitReceived(1, 1000));
    EXPECT_EQ(receiver->Received().size(), 1u) << "the resends are one frame";
}

TEST_F(SimLinkTest, ThreeLostAcksTimeOut)
{
    sim::Scenario_t s;
    s.faults.dropAck = {1, 2, 3};
    Start(s);
    // With a third ACK lost, the third send is the last and the write raises Timeout_t.
    EXPECT_THROW(link->Write(iol::Frame_t(0x22, Bytes{1}), 200), glo::Timeout_t);
    EXPECT_EQ(FromHost(0x22).size(), 3u);
}

TEST_F(SimLinkTest, ANakStormResendsUntilTheClockRunsOut)
{
    sim::Scenario_t s;
    s.faults.nakEverything = true;
    Start(s);
    EXPECT_THROW(link->Write(iol::Frame_t(0x22, Bytes{1}), 200), glo::Timeout_t);
    // Resends answered by NAKs do not count against that limit, so they go on until the 200 ms run
    // out.
    EXPECT_GT(FromHost(0x22).size(), 3u) << "resends for NAKs are not counted";
}

TEST_F(SimLinkTest, SpoiltBlocksAreNakedWithTheirFirstByteAndArriveOnTheResend)
{
    struct Case {
        const char* name;
        void (*spoil)(sim::Faults_t&);
    } cases[] = {
        {"bad checksum", [](sim::Faults_t& f) { f.corruptChecksum = {1}; }},
        {"size byte disagrees", [](sim::Faults_t& f) { f.badLength = {1}; }},
    };
    for (const auto& c : cases) {
        sim::Scenario_t s;
        c.spoil(s.faults);
        s.ackTimeoutMs = 5000; // only the NAK can bring the resend
        Start(s);
        // The doubled 0x10s exercise escaping; the one NAK carries 0x31, the block's first byte,
        // which is its id.
        const iol::Frame_t frame(0x31, Bytes{0x10, 0x10, 7});
        receiver->Send(sim::Frame_t{0x31, frame.GetData()});
        EXPECT_EQ(link->Read(3000), frame) << c.name;
        const auto naks = FromHost(ios::NAK);
        ASSERT_EQ(naks.size(), 1u) << c.name;
        EXPECT_EQ(naks[0].data, Bytes{0x31}) << c.name;
        TearDown();
    }
}

TEST_F(SimLinkTest, StrayBytesBetweenBlocksAreIgnored)
{
    Start();
    // Stray bytes, including DLE DLE and DLE ETX, are skipped without a NAK.
    receiver->SendRaw({0x55, 0x03, 0x10, 0x10, 0x03, 0xFF});
    receiver->Send(sim::Frame_t{0x40, Bytes{1}});
    EXPECT_EQ(link->Read(3000), iol::Frame_t(0x40, Bytes{1}));
    EXPECT_TRUE(FromHost(ios::NAK).empty());
}

TEST_F(SimLinkTest, ScreenDataIsTakenWithoutAnAck)
{
    sim::Scenario_t s;
    s.ackTimeoutMs = 60000;
    Start(s);
    receiver->Send(sim::Frame_t{69, Bytes{1, 2, 3}});
    // Nothing goes back for id 69, so the only block the program sends afterwards is 0x41.
    EXPECT_EQ(link->Read(3000).GetId(), 69);
    link->Write(iol::Frame_t(0x41), 1000);
    const auto blocks = FromHost();
    ASSERT_EQ(blocks.size(), 1u) << Transcript();
    EXPECT_EQ(blocks[0].id, 0x41) << "nothing went back for the screen data";
}

TEST_F(SimLinkTest, PowerOffIsNotAwaitedButAPingIs)
{
    sim::Scenario_t s;
    // Four ACKs are dropped: the power-off write returns within 100 ms anyway, while the ping
    // waits, resends and times out after three sends.
    s.faults.dropAck = {1, 2, 3, 4};
    Start(s);
    link->Write(iol::Frame_t(10, Bytes{8, 0}), 100); // would run out if it waited
    // Waits until the receiver has logged the power-off, so the count that follows is complete.
    ASSERT_TRUE(WaitFor(Dir_t::FromHost, 10, 1));
    EXPECT_THROW(link->Ping(100), glo::Timeout_t);
    EXPECT_EQ(FromHost(10).size(), 4u) << "one power-off, three pings";
}

TEST_F(SimLinkTest, AnAckWithoutDataIsAFailure)
{
    sim::Scenario_t s;
    s.faults.dropAck = {1};
    Start(s);
    // A well-formed ACK block with size 0 (checksum 0x06 + 0x00 → 0xFA); with the real ACK
    // dropped, the write sees only this one and raises exactly ios::Exception_t, not a subclass.
    receiver->SendRaw({0x10, 0x06, 0x00, 0xFA, 0x10, 0x03});
    try {
        link->Write(iol::Frame_t(0x22), 1000);
        FAIL() << "accepted";
    } catch (const ios::Exception_t& e) {
        EXPECT_EQ(typeid(e), typeid(ios::Exception_t));
    }
}

TEST_F(SimLinkTest, AnAbortPacketEndsTheWaitForTheAck)
{
    sim::Scenario_t s;
    s.faults.dropAck = {1};
    Start(s);
    receiver->Send(sim::Frame_t{74, Bytes{}});
    try {
        // With its ACK dropped, the write is still waiting when packet 74, named here as the abort
        // id, arrives, and it ends in Abort_t with code 1.
        link->SendFrame(iol::Frame_t(36, Bytes{1}), 1000, 74);
        FAIL() << "no abort";
    } catch (const iol::Abort_t& e) {
        EXPECT_EQ(e.GetCode(), 1u);
    }
}

TEST_F(SimLinkTest, TheAbortEventEndsEveryWait)
{
    sim::Scenario_t s;
    s.faults.dropAck = {1, 2, 3};
    Start(s);
    // Only the link waits through the seam; the simulated receiver has waits of its own.
    test::WaitWatch_t watch;
    // The wait count is taken before the link call starts; the thread then waits for one more wait
    // through the seam before setting the event, so the abort lands inside that wait.
    auto abortSoon = [&] {
        const unsigned before = watch.Waits();
        return std::thread([&, before] {
            watch.AwaitWait(before + 1);
            abort.Set();
        });
    };
    std::thread t1 = abortSoon();
    EXPECT_THROW(link->Read(-1), glo::Terminate_t);
    t1.join();
    // Cleared so the write starts without a pending abort.
    abort.Reset();
    std::thread t2 = abortSoon();
    EXPECT_THROW(link->Write(iol::Frame_t(0x22), -1), glo::Terminate_t);
    t2.join();
}

TEST_F(SimLinkTest, AVanishedPortIsAFailureNotAHang)
{
    Start();
    test::WaitWatch_t watch;
    std::thread closer([&] {
        watch.AwaitWait();
        // The receiver hangs up only once the link is blocked in a read, which must then fail with
        // CommunicationsError_t rather than block forever.
        receiver->Hangup();
    });
    EXPECT_THROW(link->Read(-1), glo::CommunicationsError_t);
    closer.join();
}

TEST_F(SimLinkTest, LinksOpenedRefusedAndClosedLeaveNoDescriptors)
{
    Start();
    const std::string path = link->PortName();
    // The fixture's link is released first so the loop can open the port itself.
    link.reset();
    const std::size_t before = test::OpenDescriptors();
    for (int i = 0; i < 20; ++i) {
        // Each round holds the port with a working link while a second open of it, and an open of
        // /dev/null, are refused; the count afterwards shows that refused and closed links leave
        // no descriptor.
        ios::SerialLink_t first(abort, path, 9600);
        first.Write(iol::Frame_t(0x22, Bytes{1}), 1000);
        EXPECT_THROW(ios::SerialLink_t(abort, path, 9600), spo::CommFileError_t);
        EXPECT_THROW(ios::SerialLink_t(abort, "/dev/null", 9600), spo::CommFileError_t);
    }
    EXPECT_EQ(test::OpenDescriptors(), before);
}

TEST_F(SimLinkTest, ASecondLinkOnAHeldPortIsRefused)
{
    Start();
    EXPECT_THROW(ios::SerialLink_t(abort, link->PortName(), 9600), spo::CommFileError_t);
    // The refused link put nothing on the line.
    EXPECT_TRUE(receiver->Transcript().Entries().empty());
}

// ---- large frames --------------------------------------------------------------------------

std::vector<sim::Entry_t> DataBlocks(const std::vector<sim::Entry_t>& blocks)
{
    // Keeps only data blocks, so the pieces of a frame can be counted apart from ACKs and NAKs.
    std::vector<sim::Entry_t> out;
    for (const auto& e : blocks)
        if (e.id != ios::ACK && e.id != ios::NAK)
            out.push_back(e);
    return out;
}

TEST_F(SimLinkTest, LargeFramesGoInConfirmedPieces)
{
    struct Case {
        const char* name;
        std::uint16_t id;
        std::size_t size;
        // The start piece carries a 4-byte total and a 2-byte id before its data, so it holds 255
        // − 6 = 249 data bytes; a continuation uses one sequence byte and holds 254. So 300 = 249
        // + 51 (51 + 1 = 52), and 10 bytes fit one start piece of 16.
        std::vector<std::pair<std::uint8_t, std::size_t>> pieces; // id and data size of each block
    } cases[] = {
        {"300 bytes", 20, 300, {{123, 255}, {124, 52}}},
        {"255 bytes fit one block", 20, 255, {{20, 255}}},
        {"id 300, 10 bytes: the start piece alone", 300, 10, {{123, 16}}},
        {"249 + 254 + 254", 20, 757, {{123, 255}, {124, 255}, {124, 255}}},
    };
    for (const auto& c : cases) {
        Start();
        link->largeFrames = true;
        Bytes data(c.size);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i);
        link->Write(iol::Frame_t(c.id, data), 2000);
        ASSERT_TRUE(receiver->WaitReceived(1, 2000)) << c.name;
        EXPECT_EQ(receiver->Received()[0], (sim::Frame_t{c.id, data})) << c.name;
        const auto blocks = DataBlocks(FromHost());
        ASSERT_EQ(blocks.size(), c.pieces.size()) << c.name << "\n" << Transcript();
        std::uint8_t sequence = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].id, c.pieces[i].first) << c.name << " piece " << i;
            EXPECT_EQ(blocks[i].data.size(), c.pieces[i].second) << c.name << " piece " << i;
            if (blocks[i].id == 124) {
                // Continuation sequence numbers start at 0 and rise by one per piece.
                EXPECT_EQ(blocks[i].data[0], sequence++) << c.name;
            }
        }
        if (c.pieces.size() == 1) {
            // A frame sent as one block, even a start piece on its own, gets no confirmation.
            EXPECT_EQ(Count(Dir_t::ToHost, 125), 0u) << c.name << ": nothing to confirm";
        }
        TearDown();
    }
}

TEST_F(SimLinkTest, WithoutTheFlagALargeFrameIsRefusedBeforeAnythingIsSent)
{
    Start();
    // Id 300 and 256 data bytes are both refused before any block reaches the line.
    EXPECT_THROW(link->Write(iol::Frame_t(300, Bytes{1}), 1000), iol::BadFrame_t);
    EXPECT_THROW(link->Write(iol::Frame_t(20, Bytes(256, 0)), 1000), iol::BadFrame_t);
    EXPECT_TRUE(FromHost().empty());
}

TEST_F(SimLinkTest, ARefusedPieceEndsTheSend)
{
    sim::Scenario_t s;
    // The receiver refuses the second piece, so the send raises TransAbort_t and no third piece
    // follows.
    s.faults.refusePiece = {2};
    Start(s);
    link->largeFrames = true;
    EXPECT_THROW(link->Write(iol::Frame_t(20, Bytes(600, 1)), 2000), ios::TransAbort_t);
    EXPECT_EQ(DataBlocks(FromHost()).size(), 2u) << "nothing more after the refusal";
}

// The program's refusal of the receiver's pieces: piece id, whole-frame id, sequence.
Bytes Refusal(std::uint16_t piece, std::uint16_t frame, std::uint8_t sequence)
{
    // Piece id, a zero byte, the whole frame's id low byte first, then the sequence number.
    return {static_cast<std::uint8_t>(piece), 0, static_cast<std::uint8_t>(frame),
            static_cast<std::uint8_t>(frame >> 8), sequence};
}

TEST_F(SimLinkTest, InconsistentPiecesAreRefusedAndRaiseBadFrame)
{
    struct Case {
        const char* name;
        void (*faults)(sim::Faults_t&);
        sim::Frame_t send;
        std::optional<Bytes> refusal;
    } cases[] = {
        {"continuation without a start", [](sim::Faults_t& f) { f.continuationWithoutStart = true; },
         {20, Bytes(300, 1)}, std::nullopt},
        {"wrong sequence", [](sim::Faults_t& f) { f.wrongSequence = true; }, {20, Bytes(300, 1)},
         Refusal(124, 20, 0)},
        {"total above the cap", [](sim::Faults_t&) {}, {20, Bytes(ios::MaxLargeFrameSize + 1, 1)},
         Refusal(123, 20, 0)},
        {"start carries more than its total", [](sim::Faults_t&) {}, {123, Bytes{2, 0, 0, 0, 20, 0, 1, 2, 3}},
         Refusal(123, 20, 0)},
    };
    for (const auto& c : cases) {
        sim::Scenario_t s;
        c.faults(s.faults);
        Start(s);
        receiver->Send(c.send);
        // A busy machine can hold the first piece back for seconds; the refusal itself is at once.
        EXPECT_THROW(link->Read(15000), iol::BadFrame_t) << c.name;
        // The refusal reaches the receiver's transcript a little after the read gives up.
        if (c.refusal) {
            // Without this wait the refusal could still be on its way when the transcript is read.
            EXPECT_TRUE(WaitFor(Dir_t::FromHost, 126, 1)) << c.name;
        }
        const auto refusals = FromHost(126);
        if (c.refusal) {
            ASSERT_EQ(refusals.size(), 1u) << c.name << "\n" << Transcript();
            EXPECT_EQ(refusals[0].data, *c.refusal) << c.name;
        } else {
            EXPECT_TRUE(refusals.empty()) << c.name;
        }
        TearDown();
    }
}

} // namespace
