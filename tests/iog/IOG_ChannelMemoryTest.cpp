// The data channel on a link kept in memory, for what no simulated line can bring about: an
// aborted download, and capability lists that break off.

#include "IOG_ChannelKit.h"

#include "ioa/IOA_Exception.h"
#include "iol/IOL_Exception.h"
#include "tests/support/MemoryLink.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace iog_test;
using Bytes_t = std::vector<std::uint8_t>;

const test::RegistryFolder& registry = Registry();

Bytes_t Protocols(const std::string& text)
{
    Bytes_t bytes;
    for (const auto& [tag, number] : sim::Application_t::ParseEntries(text)) {
        bytes.push_back(static_cast<std::uint8_t>(tag));
        bytes.push_back(static_cast<std::uint8_t>(number));
        bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    }
    return bytes;
}

// A receiver in memory that answers the product request with its product data (product 777)
// and the capability list.
class MemoryReceiver {
public:
    explicit MemoryReceiver(const std::string& protocols)
        : link(abort, [protocols](const iol::Frame_t& written, test::MemoryLink_t& l) {
              if (written.GetId() != 254)
                  return;
              l.Queue(iol::Frame_t(255, Bytes_t{0x09, 0x03, 0x2C, 0x01, 'M', 0}));
              l.Queue(iol::Frame_t(253, Protocols(protocols)));
          }),
          channel(link)
    {
        channel.SetPause(0);
    }

    // The frames the program wrote after the start-up exchange (product request, data request).
    std::vector<iol::Frame_t> Written() const
    {
        const auto& all = link.Written();
        return std::vector<iol::Frame_t>(all.begin() + 2, all.end());
    }

    thr::Event_t abort{true, false};
    test::MemoryLink_t link;
    iog::Channel_t channel;
    Progress_t progress{0, ioa::PhaseStart};
};

TEST(ChannelMemory, AbortedDownloadTellsTheReceiverWithAnErrorPacket)
{
    test::TempFolder folder("picora-tva");
    MemoryReceiver r("A010");
    r.link.Queue(iol::Frame_t(91, Bytes_t{0, 0, 0, 0}));
    Bytes_t full(255, 'x'); // toggle 0 and a full packet: more is to come
    full[0] = 0;
    r.link.Queue(iol::Frame_t(90, full));
    r.link.QueueFailure([] { throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::ReceiverAborted); });
    const auto db = EmptyDatabase();
    EXPECT_THROW(r.channel.ReceiveDatabaseFile(*db, (folder / "work").string(), r.progress), iol::Abort_t);
    const auto written = r.Written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].GetId(), 89) << "the request";
    EXPECT_EQ(written[1], iol::Frame_t(92, Bytes_t{0, 0, 0})) << "code 0 and an empty text";
    EXPECT_FALSE(std::filesystem::exists(folder / "work")) << "no part of the file is left";
    EXPECT_TRUE(db->GetMaps().empty());

    // A cancel passes through without either packet.
    MemoryReceiver cancelled("A010");
    cancelled.link.Queue(iol::Frame_t(91, Bytes_t{0, 0, 0, 0}));
    cancelled.link.QueueFailure([&] {
        cancelled.abort.Set();
        throw glo::Terminate_t(__FILE__, __LINE__);
    });
    EXPECT_THROW(cancelled.channel.ReceiveDatabaseFile(*db, (folder / "work").string(), cancelled.progress),
                 glo::Terminate_t);
    EXPECT_EQ(cancelled.Written().size(), 1u);
}

// A protocol whose data types the list does not give: the list ends, or goes on with another
// protocol (the start-up exchange adds A001 at the end of every list), or names a data type
// the program does not know.
TEST(ChannelMemory, CapabilityListsThatBreakOff)
{
    struct Case {
        const char* protocols;
        int line; // in IOG_Channel; 0: ioa::DataTypeNotFound_t from the factory
        bool notFound;
    };
    const Case cases[] = {
        {"A010 A100", 73, false},
        {"A010 A400 A100 D100", 237, false},
        {"A010 A101 D121", 99, true},
        {"A010 A200 D201", 129, false},
        {"A010 A201 D201 D108", 167, false},
        {"A010 A301 D310", 216, false},
        {"A010 A300 D304", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocols);
        MemoryReceiver r(c.protocols);
        const auto db = EmptyDatabase();
        try {
            r.channel.ReceiveWaypoints(*db, r.progress);
            r.channel.ReceiveRoutes(*db, r.progress);
            r.channel.ReceiveTracks(*db, r.progress);
            ADD_FAILURE() << "no failure";
        } catch (const ioa::DataTypeNotFound_t& e) {
            EXPECT_TRUE(c.notFound);
            if (c.line != 0) {
                EXPECT_EQ(e.GetLine(), c.line);
            }
        } catch (const ioa::Exception_t& e) {
            EXPECT_FALSE(c.notFound);
            EXPECT_EQ(std::string(e.GetSourceFile()), "IOG_Channel");
            EXPECT_EQ(e.GetLine(), c.line);
        }
        EXPECT_TRUE(r.Written().empty()) << "nothing is asked for";
    }
}

TEST(ChannelMemory, WithoutTheCommandProtocolNothingMoves)
{
    MemoryReceiver r("A100 D100 A200 D200 D100 A300 D300");
    const auto db = EmptyDatabase();
    db->InsertWaypoint(WaypointKey("A"), gdb::Waypoint_t());
    EXPECT_THROW(r.channel.ReceiveWaypoints(*db, r.progress), ioa::Exception_t);
    EXPECT_THROW(r.channel.SendWaypoints(*db, r.progress), ioa::Exception_t);
    EXPECT_THROW(r.channel.ReceiveTracks(*db, r.progress), ioa::Exception_t);
    EXPECT_TRUE(r.Written().empty());

    // A kind the receiver does not list moves nothing and starts no phase.
    MemoryReceiver none("A010");
    none.channel.ReceiveWaypoints(*db, none.progress);
    none.channel.SendRoutes(*db, none.progress);
    none.channel.ReceiveTracks(*db, none.progress);
    EXPECT_TRUE(none.Written().empty());
    EXPECT_EQ(none.progress.GetPhase(), ioa::PhaseStart);
}

} // namespace
