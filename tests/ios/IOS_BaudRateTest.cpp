/*
 * Checks the serial link's baud-rate handling against the simulated receiver behind SimLinkTest.
 * NearestRate maps the rate the receiver accepted onto a table rate, and DrainTime gives a wait
 * per rate. ChangeBaudRate sends a rate request, proves the new rate with two pings, steps one
 * table rate lower after failed pings and falls back to 9600 when nothing works. Requests and
 * PingRates pull the rate requests and the pings out of the blocks the program sent.
 */
#include "IOS_LinkFixture.h"

#include "glo/GLO_Exception.h"
#include "ios/IOS_BaudRqst.h"

#include <thread>

namespace {

using sim::Dir_t;
using Bytes = std::vector<std::uint8_t>;

// Reads each four-byte request as a little-endian rate, e.g. 00 C2 01 00 gives 0x01C200 = 115200;
// the top byte is widened to 32 bits before the shift so a high byte does not overflow int.
std::vector<std::uint32_t> Requests(const std::vector<sim::Entry_t>& blocks)
{
    std::vector<std::uint32_t> rates;
    for (const auto& e : blocks)
        if (e.id == ios::BaudRqst_t::Id && e.data.size() == 4)
            rates.push_back(e.data[0] | e.data[1] << 8 | e.data[2] << 16 | static_cast<std::uint32_t>(e.data[3]) << 24);
    return rates;
}

// Pings as the receiver saw them, with the rate the program's port had.
std::vector<std::uint32_t> PingRates(const std::vector<sim::Entry_t>& blocks)
{
    std::vector<std::uint32_t> rates;
    for (const auto& e : blocks)
        if (e.id == 10 && e.Word() == 58)
            rates.push_back(e.hostRate);
    return rates;
}

TEST_F(SimLinkTest, NearestRateAndDrainTime)
{
    Start();
    struct Case {
        // An accepted rate maps up to a table rate at most 2.5% above it (112320 = 115200 × 0.975
        // gives 115200, 112319 gives 9600; 14100 gives 14400, 14000 gives 9600); anything else, 0
        // and 1000000 included, gives 9600.
        std::uint32_t accepted, used;
    } cases[] = {
        {115000, 115200}, {100000, 9600}, {14100, 14400}, {14000, 9600}, {57600, 57600}, {112320, 115200},
        {112319, 9600}, {0, 9600}, {1000000, 9600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link->NearestRate(c.accepted), c.used) << c.accepted;
    // These values fit 140000 divided by the rate, rounded down: 140000 / 9600 = 14.58 → 14,
    // 140000 / 110 = 1272.7 → 1272.
    EXPECT_EQ(ios::SerialLink_t::DrainTime(9600), 14);
    EXPECT_EQ(ios::SerialLink_t::DrainTime(115200), 1);
    EXPECT_EQ(ios::SerialLink_t::DrainTime(110), 1272);
}

TEST_F(SimLinkTest, AnAcceptedRateIsProvedByTwoPings)
{
    sim::Scenario_t s;
    s.faults.acceptRate = 115000; // 200 below the table's rate
    Start(s);
    // One request goes out for 115200; the receiver's 115000 maps back onto 115200, and two pings
    // at that rate confirm it.
    link->ChangeBaudRate(115200);
    EXPECT_EQ(link->GetBaudRate(), 115200u);
    const auto blocks = FromHost();
    EXPECT_EQ(Requests(blocks), std::vector<std::uint32_t>{115200});
    EXPECT_EQ(PingRates(blocks), (std::vector<std::uint32_t>{115200, 115200})) << Transcript();
}

TEST_F(SimLinkTest, RatesThatChangeNothing)
{
    struct Case {
        const char* name;
        std::uint32_t accepted;
    } cases[] = {
        {"15200 below 115200: too far from any table rate", 100000},
        {"the current rate", 9600},
    };
    for (const auto& c : cases) {
        sim::Scenario_t s;
        s.faults.acceptRate = c.accepted;
        Start(s);
        link->ChangeBaudRate(115200);
        EXPECT_EQ(link->GetBaudRate(), 9600u) << c.name;
        EXPECT_TRUE(PingRates(FromHost()).empty()) << c.name;
        // Called by hand so the next round's Start gets a fresh link and receiver.
        TearDown();
    }
}

TEST_F(SimLinkTest, NoAnswerToTheRequestIsNoChangeAndNoFailure)
{
    sim::Scenario_t s;
    // All three answers to the request are dropped; with a 100 ms default the change quietly keeps
    // 9600.
    s.faults.dropAck = {1, 2, 3};
    Start(s);
    link->SetDefaultTimeout(100);
    EXPECT_NO_THROW(link->ChangeBaudRate(57600));
    EXPECT_EQ(link->GetBaudRate(), 9600u);
}

TEST_F(SimLinkTest, AFailedPingStepsDownOneRate)
{
    sim::Scenario_t s;
    // Pings fail at 57600, so after its pause the link asks for 38400 from 9600 and proves that
    // rate with two pings.
    s.faults.failPingsAt = {57600};
    Start(s);
    link->ChangeBaudRate(57600);
    EXPECT_EQ(link->GetBaudRate(), 38400u);
    const auto blocks = FromHost();
    EXPECT_EQ(Requests(blocks), (std::vector<std::uint32_t>{57600, 38400}));
    const auto pings = PingRates(blocks);
    // At least one ping went out at 57600; the last two, at 38400, are the proof of the lower
    // rate.
    ASSERT_GE(pings.size(), 3u);
    EXPECT_EQ(pings.front(), 57600u);
    EXPECT_EQ(pings[pings.size() - 2], 38400u);
    EXPECT_EQ(pings.back(), 38400u);
    // The lower rate was asked for at 9600, after the pause.
    for (const auto& e : blocks) {
        if (e.id == ios::BaudRqst_t::Id) {
            EXPECT_EQ(e.hostRate, 9600u);
        }
    }
}

TEST_F(SimLinkTest, NoAnswerToTheLowerRateIsRaisedWithThePortAt9600)
{
    sim::Scenario_t s;
    s.faults.failPingsAt = {57600};
    // When the request for the lower rate goes unanswered, Timeout_t is raised, but only after the
    // port is back at 9600.
    s.faults.unansweredRequests = {38400};
    Start(s);
    link->SetDefaultTimeout(1000);
    EXPECT_THROW(link->ChangeBaudRate(57600), glo::Timeout_t);
    EXPECT_EQ(link->GetBaudRate(), 9600u);
}

TEST_F(SimLinkTest, ThreeFailuresStepDownThroughTheTableAndReturnTo9600)
{
    sim::Scenario_t s;
    // Each rate fails in turn; after the third failure no further rate is asked for and the link
    // ends at 9600.
    s.faults.failPingsAt = {115200, 57600, 38400};
    Start(s);
    link->ChangeBaudRate(115200);
    EXPECT_EQ(link->GetBaudRate(), 9600u);
    EXPECT_EQ(Requests(FromHost()), (std::vector<std::uint32_t>{115200, 57600, 38400}));
}

TEST_F(SimLinkTest, TheNegotiatorAsksFor9600WhenItsScopeEnds)
{
    Start();
    {
        // The negotiator raises the rate when it is built and asks for 9600 when it is destroyed.
        ios::BaudRateNegotiator_t raised(*link, 57600);
        EXPECT_EQ(link->GetBaudRate(), 57600u);
        link->Write(iol::Frame_t(0x22, Bytes{1}), 1000);
    }
    EXPECT_EQ(link->GetBaudRate(), 9600u);
    EXPECT_EQ(Requests(FromHost()), (std::vector<std::uint32_t>{57600, 9600}));
}

TEST_F(SimLinkTest, ANegotiatorWhoseReceiverNoLongerAnswersEndsQuietly)
{
    sim::Scenario_t s;
    // The receiver ignores the request to return to 9600, and leaving the scope raises nothing.
    s.faults.ignoreReturnTo9600 = true;
    Start(s);
    {
        ios::BaudRateNegotiator_t raised(*link, 57600);
        // Shortens the wait for the answer to the request made when the scope ends.
        link->SetDefaultTimeout(200);
    }
    EXPECT_EQ(link->GetBaudRate(), 57600u) << "the link stays where it is until it is closed";
}

TEST_F(SimLinkTest, TheAbortEventEndsTheNegotiationPause)
{
    sim::Scenario_t s;
    s.faults.failPingsAt = {57600};
    Start(s);
    // Sets the abort event once the receiver has logged three unanswered pings, which interrupts
    // the wait and makes ChangeBaudRate throw Terminate_t.
    std::thread setter([this] {
        // Three pings went unanswered: the link is in its pause before the fall-back.
        receiver->Transcript().WaitFor(
            [](const sim::Transcript_t::Entries_t& entries) {
                int n = 0;
                for (const auto& e : entries)
                    n += e.note == "ping unanswered" ? 1 : 0;
                return n >= 3;
            },
            10000);
        abort.Set();
    });
    EXPECT_THROW(link->ChangeBaudRate(57600), glo::Terminate_t);
    setter.join();
}

} // namespace
