/*
 * Checks the base link's Receive, ReceiveAny and Send through ScriptedLink_t, which serves frames
 * from a queue, records each Read time-out and keeps every written frame. Receive and ReceiveAny
 * drop frames whose id matches no given packet, and they enforce the time-out themselves, since a
 * busy line never makes Read throw. ReceiveAny verifies its packet list before the first read. A
 * link also holds on to its abort event after the creator lets its own handle go.
 */
#include "ioa/IOA_Packet.h"
#include "iol/IOL_Exception.h"
#include "iol/IOL_Link.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>

namespace {

// A link that hands out a script of frames and records what was written.
class ScriptedLink_t : public iol::Link_t {
public:
    // The base link is handed the abort event; the last test shows the link's handle stays usable
    // after the caller's is destroyed.
    explicit ScriptedLink_t(thr::Event_t& abort) : iol::Link_t(abort) {}
    std::deque<iol::Frame_t> script;
    std::vector<iol::Frame_t> written;
    // Each time-out passed to Read, in call order, so a test can see whether Receive passed on the
    // full limit or a smaller one.
    std::vector<int> readTimeouts;
    // Once the script is empty: the same frame forever (a line busy with other traffic).
    std::optional<iol::Frame_t> forever;

    // Serves the script first, then the forever frame; when neither is left it throws Timeout_t,
    // so an empty script behaves like a silent line.
    iol::Frame_t Read(int timeout) override
    {
        readTimeouts.push_back(timeout);
        if (!script.empty()) {
            iol::Frame_t f = script.front();
            script.pop_front();
            return f;
        }
        if (forever)
            return *forever;
        throw glo::Timeout_t(GLO_HERE);
    }
    void Write(const iol::Frame_t& frame, int) override { written.push_back(frame); }
    // Reports 255 as the largest data size for this link.
    std::uint32_t GetMaxDataSize() const override { return 255; }
};

class LinkTest : public ::testing::Test {
protected:
    thr::Event_t abort{true, false};
    ScriptedLink_t link{abort};
};

TEST_F(LinkTest, ReceiveDropsOtherIdsAndGivesEachReadTheWholeTimeOut)
{
    // Id 11 is not the records packet and is dropped; id 27 carries 5, 0, 9, its first two bytes
    // read as 5 + 0 × 256 = 5, and the trailing 9 raises nothing.
    link.script = {iol::Frame_t(11, iol::Bytes_t{1}), iol::Frame_t(27, iol::Bytes_t{5, 0, 9})};
    ioa::RecordsPacket_t records;
    link.Receive(records, 500);
    EXPECT_EQ(records.GetValue(), 5);
    // Two reads were made, and each got the whole 500 rather than what was left of it.
    EXPECT_EQ(link.readTimeouts, (std::vector<int>{500, 500}));
    // With no time-out set, the default reads 3000.
    EXPECT_EQ(link.GetDefaultTimeout(), 3000);
}

TEST_F(LinkTest, ReceiveRunsOutOnABusyLine)
{
    // The forever frame never lets Read throw, so only Receive's own 20 ms limit can end the call
    // with Timeout_t.
    link.forever = iol::Frame_t(11);
    ioa::RecordsPacket_t records;
    EXPECT_THROW(link.Receive(records, 20), glo::Timeout_t);
}

TEST_F(LinkTest, ReceiveWithoutLimitKeepsDropping)
{
    // A thousand foreign frames come before the match; with -1 Receive keeps dropping them and
    // passes -1 to each read.
    for (int i = 0; i < 1000; ++i)
        link.script.push_back(iol::Frame_t(11));
    link.script.push_back(iol::Frame_t(27, iol::Bytes_t{1, 0}));
    ioa::RecordsPacket_t records;
    link.Receive(records, -1);
    EXPECT_EQ(records.GetValue(), 1);
    EXPECT_EQ(link.readTimeouts.back(), -1);
}

TEST_F(LinkTest, ReceiveRaisesBadFrameForAShortPacket)
{
    // One data byte is too short for the records packet, so decoding raises BadFrame_t.
    link.script = {iol::Frame_t(27, iol::Bytes_t{1})};
    ioa::RecordsPacket_t records;
    EXPECT_THROW(link.Receive(records, 100), iol::BadFrame_t);
}

TEST_F(LinkTest, ReceiveAnyDecodesIntoTheFirstMatchInListOrder)
{
    // Id 99 matches no packet and is dropped; id 12 fits both transfer packets, so the first in
    // list order (index 1) takes 7, 0 and the second keeps 0.
    link.script = {iol::Frame_t(99), iol::Frame_t(12, iol::Bytes_t{7, 0})};
    ioa::CommandPacket_t command;
    ioa::XferCmpltPacket_t first, second;
    EXPECT_EQ(link.ReceiveAny({&command, &first, &second}, 100), 1u);
    EXPECT_EQ(first.GetValue(), 7);
    EXPECT_EQ(second.GetValue(), 0);
}

TEST_F(LinkTest, ReceiveAnyVerifiesItsListBeforeReading)
{
    link.script = {iol::Frame_t(12, iol::Bytes_t{7, 0})};
    ioa::CommandPacket_t command;
    // An empty list and a list with a null entry both assert, and no read is made for either.
    EXPECT_THROW(link.ReceiveAny({}, 100), glo::Assert_t);
    EXPECT_THROW(link.ReceiveAny({&command, nullptr}, 100), glo::Assert_t);
    EXPECT_TRUE(link.readTimeouts.empty());
}

TEST_F(LinkTest, SendEncodesAndTheLinkKeepsItsOwnAbortEvent)
{
    link.Send(ioa::CommandPacket_t(58), 100);
    ASSERT_EQ(link.written.size(), 1u);
    // Command 58 goes out as frame id 10 with the value in two bytes, low byte first: 58, 0.
    EXPECT_EQ(link.written[0], iol::Frame_t(10, iol::Bytes_t{58, 0}));

    auto creator = std::make_unique<thr::Event_t>(true, false);
    ScriptedLink_t other(*creator);
    // The event is set and then destroyed on the creator's side; the link must still report it as
    // set.
    creator->Set();
    creator.reset(); // the creator may drop its handle at once
    EXPECT_TRUE(other.AbortEvent().IsSet());
}

} // namespace
