// The application channel against the simulated receiver on a pseudo-terminal: the start-up
// exchange with announced, broken and missing capability lists, and the commands.

#include "ioa/IOA_Channel.h"
#include "ioa/IOA_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a simulated unit that differs only in its capability list and product id and version; a
// null list gives the "silent" cases, where the unit announces none. The unit id, clock and memory
// values are fixed so the command tests can check them.
sim::ApplicationSetup_t Unit(std::optional<std::string> protocols, std::uint16_t product = 150,
                              std::int16_t version = 320)
{
    sim::ApplicationSetup_t s;
    s.product = {product, version, {"Unit Software Version 3.60", "second"}};
    s.protocols = std::move(protocols);
    s.unitId = 3456789012u;
    // The order is month, day, year, hour, minute, second, as ReceiveTime reads it back: 7, 14,
    // 2026, 23, 5, 9.
    s.clock = {7, 14, 2026, 23, 5, 9};
    // The memory size 0x00800000 and status 3 are read back by ReceiveMemoryInfo; a later test
    // sets the status to 5 to make it out of range.
    s.memory = {1, 2, 0x00800000u, std::uint8_t{3}};
    return s;
}

class ChannelTest : public ::testing::Test {
protected:
    // Each call makes a fresh application, receiver and link, so it must follow a TearDown when
    // used more than once in a test.
    void Start(sim::ApplicationSetup_t setup)
    {
        application = std::make_unique<sim::Application_t>(std::move(setup));
        sim::Scenario_t scenario;
        scenario.handlers.push_back(application->Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        // The slave path is read before the transport is moved into the receiver, because the
        // moved-from pointer is empty afterwards.
        path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        receiver->Start();
        // The link shares the fixture's abort event, so setting the event reaches every call made
        // on the channel.
        link = std::make_unique<ios::SerialLink_t>(abort, path, 9600);
    }
    // The loops call TearDown at the end of each case, so the link and receiver from one case are
    // gone before the next Start replaces the application. The link is closed before the receiver
    // that serves its pseudo-terminal.
    void TearDown() override
    {
        link.reset();
        receiver.reset();
    }

    // The last test sets this event to make a pending call end with Terminate_t, and expects
    // Channel_t::Abort to clear it.
    thr::Event_t abort{true, false};
    std::string path;
    std::unique_ptr<sim::Application_t> application;
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<ios::SerialLink_t> link;
};

TEST_F(ChannelTest, StartUpCompletesTheListAndChoosesLargeFrames)
{
    struct Case {
        const char* name;
        sim::ApplicationSetup_t setup;
        std::string expected;
        bool largeFrames;
    } cases[] = {
        {"announced, fix-up row", Unit("L001 A010 T001", 67, 204), "L001 A010 T001 A900 A001", true},
        {"announced with A001, no row", Unit("A001 A010"), "A001 A010", false},
        {"silent, fallback row", Unit(std::nullopt, 29, 399),
         "L001 A010 A100 D101 A200 D201 D101 A300 D300 A400 D101 A500 D500 P000 A000 A600 D600 A700 D700", false},
        {"silent, no row", Unit(std::nullopt, 999, 100), "", false},
    };
    // In the first case product 67, version 204 announces T001, so large frames are chosen and
    // A900 A001 are appended. The second case has no T001. Product 29, version 399 stays silent
    // and gets the fallback list, while product 999 gets an empty list.
    for (auto& c : cases) {
        Start(c.setup);
        ioa::Channel_t channel(*link);
        EXPECT_EQ(channel.GetProtocols().ToString(), c.expected) << c.name;
        EXPECT_EQ(link->largeFrames, c.largeFrames) << c.name;
        EXPECT_EQ(channel.GetProductData().GetProductId(), c.setup.product.id) << c.name;
        // The empty data request closes the start-up.
        ASSERT_TRUE(test::Eventually([&] { return !application->DataRequests().empty(); })) << c.name;
        // Exactly one data request, carrying 0, reaches the application.
        EXPECT_EQ(application->DataRequests(), std::vector<std::uint16_t>{0}) << c.name;
        TearDown();
    }
}

TEST_F(ChannelTest, ShortOrOddProductDataAndCapabilityLists)
{
    {
        auto s = Unit("A010 T001");
        // Each entry is a letter followed by a two-byte little-endian number: 'A',10,0 reads as
        // A010 and 'T',1,0 as T001. The final 'D',1 lacks its second byte and is dropped, and A001
        // is then added.
        s.rawProtocols = Bytes{'A', 10, 0, 'T', 1, 0, 'D', 1}; // trailing partial entry
        Start(s);
        ioa::Channel_t channel(*link);
        EXPECT_EQ(channel.GetProtocols().ToString(), "A010 T001 A001");
        TearDown();
    }
    {
        auto s = Unit("A010");
        // Two bytes do not hold a whole product record, so the constructor itself throws.
        s.rawProductData = Bytes{7, 0}; // cut short
        Start(s);
        EXPECT_THROW(ioa::Channel_t channel(*link), iol::BadFrame_t);
        TearDown();
    }
    {
        auto s = Unit("A010");
        // This gives product id 7 and version 100 with no text. The display name then joins
        // NoDescription with the port in parentheses.
        s.rawProductData = Bytes{7, 0, 100, 0}; // no description at all
        Start(s);
        ioa::Channel_t channel(*link);
        EXPECT_EQ(channel.GetDisplayName("/dev/x"), std::string(ioa::ProductData_t::NoDescription) + " (/dev/x)");
    }
}

TEST_F(ChannelTest, CommandsAndTheirReplies)
{
    Start(Unit("L001 A010 T001"));
    ioa::Channel_t channel(*link);
    EXPECT_EQ(channel.ReceiveUnitId(), 3456789012u);

    const ioa::TimeData_t time = channel.ReceiveTime();
    EXPECT_EQ(time.month, 7);
    EXPECT_EQ(time.day, 14);
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 5);
    EXPECT_EQ(time.second, 9);

    ioa::ZtileRgnInfo_t memory;
    channel.ReceiveMemoryInfo(memory);
    EXPECT_EQ(memory.memorySize, 0x00800000u);
    EXPECT_EQ(memory.status, 3);

    EXPECT_NO_THROW(channel.RequireCommandProtocol());

    // Record count and transfer-complete, sent by the receiver on its own.
    receiver->Send({27, {5, 0}});
    // The packet with id 27 and payload 5,0 yields a record count of 5.
    EXPECT_EQ(channel.ReceiveRecordCount(), 5);
    receiver->Send({12, {7, 0}});
    // A count of 7 against the expected 6 is an error, while the matching count of 6 passes.
    EXPECT_THROW(channel.ReceiveXferCmplt(6), ioa::Exception_t);
    receiver->Send({12, {6, 0}});
    EXPECT_NO_THROW(channel.ReceiveXferCmplt(6));

    // Only these three commands reach the application, in the order of the three receive calls
    // above.
    EXPECT_EQ(application->Commands(), (std::vector<std::uint16_t>{14, 5, 63}));
}

TEST_F(ChannelTest, MemoryStatusOutOfRangeIsABadFrameAndTheLinkGoesOn)
{
    auto s = Unit("A100 D108"); // no command protocol
    s.memory.status = 5;
    Start(s);
    ioa::Channel_t channel(*link);
    ioa::ZtileRgnInfo_t memory;
    EXPECT_THROW(channel.ReceiveMemoryInfo(memory), iol::BadFrame_t);
    // The failed read leaves the output untouched, so the size stays at its initial zero.
    EXPECT_EQ(memory.memorySize, 0u);
    // A second start-up on the same link succeeds, so the bad frame did not break the link. The
    // list still lacks A010, so the command check fails.
    ioa::Channel_t again(*link);
    EXPECT_THROW(again.RequireCommandProtocol(), ioa::Exception_t);
}

TEST_F(ChannelTest, UnitNameAndDisplayName)
{
    struct Case {
        const char* name;
        const char* protocols;
        std::string unitName;
        bool answers;
        std::string expected;
    } cases[] = {
        {"named receiver", "A010 A601 T001", "Boat", true, "Boat"},
        {"no unit-name protocol", "A010 T001", "Boat", true, "Unit (COM1)"},
        {"empty name", "A010 A601 T001", "", true, "Unit (COM1)"},
        {"name request unanswered", "A010 A601 T001", "Boat", false, "Unit (COM1)"},
        // Without T001 the request's id does not fit a serial block: the name is passed over.
        {"no large frames", "A010 A601", "Boat", true, "Unit (COM1)"},
    };
    for (const auto& c : cases) {
        auto s = Unit(c.protocols);
        s.unitName = c.unitName;
        s.answerUnitName = c.answers;
        Start(s);
        // A short timeout keeps the unanswered-name case from stalling the test.
        link->SetDefaultTimeout(400);
        ioa::Channel_t channel(*link);
        EXPECT_EQ(channel.GetDisplayName("COM1"), c.expected) << c.name;
        // With an empty port name the fallback drops the parentheses and gives just "Unit".
        EXPECT_EQ(channel.GetDisplayName(""), c.expected == "Boat" ? "Boat" : "Unit") << c.name;
        TearDown();
    }

    Start(Unit("A010 A601 T001"));
    ioa::Channel_t channel(*link);
    channel.SetUnitName("Dinghy");
    EXPECT_EQ(channel.GetUnitName(), "Dinghy");
    // Setting the name also changes the simulated unit's own copy.
    EXPECT_EQ(application->UnitName(), "Dinghy");
}

TEST_F(ChannelTest, TurnedOffReceiverStaysSilentUntilReset)
{
    Start(Unit("A010"));
    link->SetDefaultTimeout(300);
    {
        ioa::Channel_t channel(*link);
        channel.SendCommand(ioa::CmdTurnOff); // returns without an acknowledgement
    }
    // The command has no acknowledgement, so the test polls for the power-off instead.
    ASSERT_TRUE(test::Eventually([&] { return !receiver->IsPoweredOn(); }));
    // An unpowered receiver never answers, so start-up times out after 300 ms.
    EXPECT_THROW(ioa::Channel_t channel(*link), glo::Timeout_t);
    receiver->Reset();
    ioa::Channel_t channel(*link);
    EXPECT_EQ(channel.ReceiveUnitId(), 3456789012u);
}

TEST_F(ChannelTest, AbortAfterACancelResetsTheEventAndSendsCommandZero)
{
    Start(Unit("A010"));
    ioa::Channel_t channel(*link);
    // Once the event is set, Pause throws; Abort then clears the event and sends command 0.
    abort.Set();
    EXPECT_THROW(channel.Pause(), glo::Terminate_t);
    channel.Abort();
    EXPECT_FALSE(abort.IsSet());
    EXPECT_NO_THROW(channel.Pause());
    ASSERT_TRUE(test::Eventually([&] {
        const auto codes = application->Commands();
        return !codes.empty() && codes.back() == 0;
    }));
}

} // namespace
