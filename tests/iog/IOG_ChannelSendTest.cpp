// Sending to the simulated receiver, over a pseudo-terminal and over USB: golden frame sequences
// written here byte by byte from the layouts, the routes and tracks that go out or not, and the
// send limits.

#include "IOG_ChannelKit.h"

#include "glo/GLO_StringResource.h"
#include "iog/IOG_Exception.h"

#include <cstring>

namespace {

using namespace iog_test;
using test::Line_t;
using Bytes = std::vector<std::uint8_t>;

const test::RegistryFolder& registry = Registry();

// ---- bytes, written from the layouts ------------------------------------------------------

Bytes Le(std::uint32_t value, int width)
{
    Bytes b;
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return b;
}

Bytes Fixed(const std::string& text, std::size_t width)
{
    Bytes b(text.begin(), text.end());
    b.resize(width, ' ');
    return b;
}

Bytes CStr(const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes NoFloat = Le(0x69045951, 4);

struct Frame {
    std::uint16_t id;
    Bytes data;
};

std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<std::string> Text(const std::vector<Frame>& frames)
{
    std::vector<std::string> text;
    for (const Frame& f : frames)
        text.push_back(std::to_string(f.id) + ": " + Hex(f.data));
    return text;
}

std::vector<std::string> Text(const std::vector<sim::Frame_t>& frames)
{
    std::vector<std::string> text;
    for (const sim::Frame_t& f : frames)
        text.push_back(std::to_string(f.id) + ": " + Hex(f.data));
    return text;
}

Frame Count(std::uint16_t n)
{
    return {27, Le(n, 2)};
}

Frame Done(std::uint16_t command)
{
    return {12, Le(command, 2)};
}

// D100 route waypoint of a database waypoint with a comment and no other field.
Frame D100(const std::string& name, std::int32_t lat, std::int32_t lon)
{
    return {30, Fixed(name, 6) + Le(lat, 4) + Le(lon, 4) + Le(0, 4) + Fixed("", 40)};
}

// D201 header: the number and the name, upper case, 20 wide.
Frame D201(std::uint8_t number, const std::string& name)
{
    return {29, Bytes{number} + Fixed(name, 20)};
}

// ---- the databases ----------------------------------------------------------------------

void AddWaypoint(gdb::Database_t& db, const gdb::WaypointId_t& key, std::int32_t lat, std::int32_t lon,
                 const std::string& extraText1 = {})
{
    gdb::Waypoint_t w;
    w.SetPosition(geo::Position_t(lat, lon));
    w.SetExtraText1(extraText1);
    db.InsertWaypoint(key, w);
}

gdb::Route_t Route(const std::vector<gdb::WaypointId_t>& keys, const std::vector<gdb::Path_t>& legs = {})
{
    gdb::Route_t route;
    for (std::size_t i = 0; i < keys.size(); ++i)
        route.AppendWaypoint(keys[i], i > 0 && i - 1 < legs.size() ? legs[i - 1] : gdb::Path_t());
    return route;
}

class ChannelSend : public ::testing::TestWithParam<Line_t> {
protected:
    Line_t Line() const { return GetParam(); }

    // Sends with a receiver that announces the protocols; returns what it took.
    std::vector<sim::Frame_t> Sent(const char* protocols, const std::function<void(Session_t&)>& send,
                                   std::size_t completions)
    {
        sim::DataSetup_t data;
        data.protocols = protocols;
        Session_t s(Line(), data);
        send(s);
        EXPECT_TRUE(s.receiver.Data().WaitCompletions(completions, 5000));
        std::vector<sim::Frame_t> frames = s.receiver.Data().Taken();
        return frames;
    }

    std::unique_ptr<gdb::Database_t> db = EmptyDatabase();
};

// ---- golden sequences ---------------------------------------------------------------------

// A200: the active route goes first as route 0; when it is also one of the numbered routes
// (extra byte 1) it goes again among them.
TEST_P(ChannelSend, A200ActiveRouteGolden)
{
    AddWaypoint(*db, WaypointKey("A"), 0x100, 0x200);
    AddWaypoint(*db, WaypointKey("B"), 0x300, 0x400);
    AddWaypoint(*db, WaypointKey("C"), 0x500, 0x600);
    db->InsertRoute(gdb::RouteId_t(gdb::Name_t("Route a"), 0), Route({WaypointKey("A"), WaypointKey("B")}));
    db->InsertRoute(gdb::RouteId_t(gdb::Name_t("Route b"), 0), Route({WaypointKey("B"), WaypointKey("C")}));
    const Frame a = D100("A", 0x100, 0x200), b = D100("B", 0x300, 0x400), c = D100("C", 0x500, 0x600);
    for (const std::uint8_t extra : {0, 1}) {
        SCOPED_TRACE("extra byte " + std::to_string(extra));
        db->EraseRt0();
        db->InsertRt0(gdb::Rt0Entry_t(gdb::RouteId_t(gdb::Name_t("Route a"), 0), extra));
        const auto frames = Sent(
            "A010 A200 D201 D100", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1);
        std::vector<Frame> want;
        if (extra == 0)
            want = {Count(6), D201(0, "ROUTE A"), a, b, D201(1, "ROUTE B"), b, c, Done(4)};
        else
            want = {Count(9), D201(0, "ROUTE A"), a, b, D201(1, "ROUTE A"), a, b, D201(2, "ROUTE B"), b, c, Done(4)};
        EXPECT_EQ(Text(frames), Text(want));
    }
}

// Clearing the routes, or the waypoints and with them the routes, takes the active route along:
// the next send numbers the routes from 1, and a route of the old name can be made active again.
TEST_P(ChannelSend, A200AfterTheActiveRouteWasClearedAway)
{
    const gdb::RouteId_t trip(gdb::Name_t("Trip"), 0);
    const Frame a = D100("A", 0x100, 0x200), b = D100("B", 0x300, 0x400);
    const auto fill = [&](const char* route) {
        AddWaypoint(*db, WaypointKey("A"), 0x100, 0x200);
        AddWaypoint(*db, WaypointKey("B"), 0x300, 0x400);
        db->InsertRoute(gdb::RouteId_t(gdb::Name_t(route), 0), Route({WaypointKey("A"), WaypointKey("B")}));
    };
    fill("Trip");
    db->InsertRt0(gdb::Rt0Entry_t(trip, 0));
    db->ClearWaypoints();
    EXPECT_TRUE(db->GetRt0List().empty());
    fill("Other");
    EXPECT_EQ(Text(Sent("A010 A200 D201 D100", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1)),
              Text(std::vector<Frame>{Count(3), D201(1, "OTHER"), a, b, Done(4)}));

    db->InsertRoute(trip, Route({WaypointKey("B"), WaypointKey("A")}));
    db->InsertRt0(gdb::Rt0Entry_t(trip, 0));
    db->ClearRoutes();
    EXPECT_TRUE(db->GetRt0List().empty());
    db->InsertRoute(trip, Route({WaypointKey("A"), WaypointKey("B")}));
    db->InsertRt0(gdb::Rt0Entry_t(trip, 0));
    EXPECT_EQ(Text(Sent("A010 A200 D201 D100", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1)),
              Text(std::vector<Frame>{Count(3), D201(0, "TRIP"), a, b, Done(4)}));
}

// A201: special route points (map features). Without A904 one whose waypoint has no extra text 1
// is left out, and one that goes out loses its subclass and is followed by a default link; no link
// follows the last point sent, though the route's last point (left out) comes after it. With A904
// they all go as they are.
TEST_P(ChannelSend, A201SpecialPointsGolden)
{
    const Bytes feature = {0x1F, 1, 2, 3, 4, 5, 6, 7};
    auto special = [&](const std::string& name) {
        gdb::WaypointId_t key = WaypointKey(name, 8);
        key.SetSubclassBytes(feature);
        return key;
    };
    AddWaypoint(*db, WaypointKey("A"), 0x100, 0x200);
    AddWaypoint(*db, special("S"), 0x300, 0x400);
    AddWaypoint(*db, special("M"), 0x500, 0x600, "placed");
    AddWaypoint(*db, WaypointKey("B"), 0x700, 0x800);
    AddWaypoint(*db, special("Z"), 0x900, 0xA00);
    gdb::Path_t road;
    road.SetType(1);
    road.SetDirection(2);
    road.SetLinkCode(7);
    road.SetIdent("ROAD");
    db->InsertRoute(gdb::RouteId_t(gdb::Name_t("Trip"), 0),
                    Route({WaypointKey("A"), special("S"), special("M"), WaypointKey("B"), special("Z")},
                          {road, road, road, road}));

    // D108 of a user waypoint (class 0) and of a type 8 point (class 128; its comment, place names
    // and address emptied, its subclass kept).
    auto d108 = [](const std::string& name, std::uint8_t wireClass, const Bytes& subclass, std::int32_t lat,
                   std::int32_t lon) {
        return Frame{30, Bytes{wireClass, 0xFF, 0x00, 0x60} + Le(18, 2) + Bytes{0, 0} + Le(0, 4) +
                             Le(0xFFFFFFFF, 4) + subclass + Le(lat, 4) + Le(lon, 4) + NoFloat + NoFloat + NoFloat +
                             Fixed("", 2) + Fixed("", 2) + CStr(name) + CStr("") + CStr("") + CStr("") + CStr("") +
                             CStr("")};
    };
    const Bytes plain(8, 0xFF);
    const Frame roadLink{98, Le(1, 2) + Bytes{2, 7} + Le(0, 4) + Le(0xFFFFFFFF, 4) + plain + CStr("ROAD")};
    const Frame defaultLink{98, Le(3, 2) + Bytes{0, 0} + Le(0, 4) + Le(0xFFFFFFFF, 4) + plain + CStr("")};
    const Frame header{29, CStr("TRIP")};
    const Frame a = d108("A", 0, plain, 0x100, 0x200), b = d108("B", 0, plain, 0x700, 0x800);

    const auto without = Sent(
        "A010 A201 D202 D108 D210", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1);
    EXPECT_EQ(Text(without), Text(std::vector<Frame>{Count(6), header, a, roadLink, d108("M", 128, plain, 0x500, 0x600),
                                                     defaultLink, b, Done(4)}));

    const auto with = Sent(
        "A010 A201 D202 D108 D210 A904", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1);
    EXPECT_EQ(Text(with), Text(std::vector<Frame>{Count(10), header, a, roadLink,
                                                  d108("S", 128, feature, 0x300, 0x400), roadLink,
                                                  d108("M", 128, feature, 0x500, 0x600), roadLink, b, roadLink,
                                                  d108("Z", 128, feature, 0x900, 0xA00), Done(4)}));
}

// One track of 250 points (three blocks in the database) goes out as 250 point records, each
// once, the first with the new-track flag.
TEST_P(ChannelSend, LongTrackGolden)
{
    gdb::Track_t track;
    for (std::uint32_t i = 0; i < 250; ++i)
        track.Append(gdb::Trackpoint_t(geo::Position_t(std::int32_t(i * 16), -std::int32_t(i)),
                                       glo::Time_t::FromReceiverTime(1000 + i), {}, {}));
    db->InsertTrack(gdb::TrackId_t(gdb::Name_t("Long")), track);

    std::vector<Frame> d300{Count(250)}, d301{Count(251), Frame{99, Bytes{1, 0xFF} + CStr("Long")}};
    for (std::uint32_t i = 0; i < 250; ++i) {
        const Bytes start = Le(i * 16, 4) + Le(std::uint32_t(-std::int32_t(i)), 4) + Le(1000 + i, 4);
        const Bytes flag{std::uint8_t(i == 0 ? 1 : 0)};
        d300.push_back({34, start + flag});
        d301.push_back({34, start + NoFloat + NoFloat + flag});
    }
    d300.push_back(Done(6));
    d301.push_back(Done(6));
    auto send = [&](Session_t& s) { s.channel->SendTracks(*db, s.progress); };
    EXPECT_EQ(Text(Sent("A010 A300 D300", send, 1)), Text(d300));
    EXPECT_EQ(Text(Sent("A010 A301 D310 D301", send, 1)), Text(d301));
}

// ---- what goes out and what does not ------------------------------------------------------

TEST_P(ChannelSend, OnlyUserWaypointsGoAndOnlyThoseWithADistanceAsProximityWaypoints)
{
    gdb::Waypoint_t near;
    near.SetProximityDistance(50.0);
    db->InsertWaypoint(WaypointKey("MAPNEAR", 9), near);
    db->InsertWaypoint(WaypointKey("USER"), gdb::Waypoint_t());
    const auto frames = Sent(
        "A010 A100 D100 A400 D400", [&](Session_t& s) { s.channel->SendWaypoints(*db, s.progress); }, 1);
    EXPECT_EQ(Text(frames), Text(std::vector<Frame>{
                                Count(1), Frame{35, Fixed("USER", 6) + Bytes(12, 0) + Fixed("", 40)}, Done(7)}))
        << "no proximity record: the waypoint with a distance is not a user waypoint";
}

TEST_P(ChannelSend, EmptyTracksAndReceiversThatTakeNoTracks)
{
    gdb::Track_t three;
    for (int i = 1; i <= 3; ++i)
        three.Append(gdb::Trackpoint_t(geo::Position_t(i, i), {}, {}, {}));
    db->InsertTrack(gdb::TrackId_t(gdb::Name_t("A")), three);
    db->InsertTrack(gdb::TrackId_t(gdb::Name_t("B")), gdb::Track_t());
    const auto frames = Sent(
        "A010 A301 D311 D300", [&](Session_t& s) { s.channel->SendTracks(*db, s.progress); }, 1);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(Text({frames.front(), frames[5], frames.back()}),
              Text(std::vector<Frame>{Count(5), Frame{99, Le(0, 2)}, Done(6)}))
        << "the empty track's header goes, no point after it";

    sim::DataSetup_t data;
    data.protocols = "A010 A302 D310 D300";
    Session_t s(Line(), data);
    s.channel->SendTracks(*db, s.progress);
    EXPECT_TRUE(s.receiver.Data().Taken().empty()) << "A302 is never used for sending";
}

// Route numbers are one byte. Under A200 routes beyond 255 are left out and not announced; under
// A201, where every route is numbered, such a database is refused before anything goes out.
TEST_P(ChannelSend, RouteNumbersBeyondAByte)
{
    AddWaypoint(*db, WaypointKey("A"), 1, 1);
    char name[16];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof name, "R%03d", i);
        db->InsertRoute(gdb::RouteId_t(gdb::Name_t(name), 0), Route({WaypointKey("A")}));
    }
    const auto frames = Sent(
        "A010 A200 D201 D100", [&](Session_t& s) { s.channel->SendRoutes(*db, s.progress); }, 1);
    std::size_t headers = 0;
    for (const auto& f : frames)
        headers += f.id == 29 ? 1 : 0;
    EXPECT_EQ(headers, 255u);
    EXPECT_EQ(Text({frames.front()}), Text(std::vector<Frame>{Count(510)})) << "only the routes that go out";
    EXPECT_EQ(Text({frames[frames.size() - 3]}), Text(std::vector<Frame>{D201(255, "R254")}));

    sim::DataSetup_t data;
    data.protocols = "A010 A201 D201 D100 D210";
    Session_t s(Line(), data);
    try {
        s.channel->SendRoutes(*db, s.progress);
        ADD_FAILURE() << "no failure";
    } catch (const iog::SendLimitExceeded_t& e) {
        EXPECT_EQ(e.GetMessage(), glo::StringResource_t(7595, GLO_HERE).GetText());
        EXPECT_EQ(e.GetMessage().find("65535"), std::string::npos) << "the text names no number";
    }
    EXPECT_TRUE(s.receiver.Data().Taken().empty());
}

TEST_P(ChannelSend, MoreThan65535WaypointsAreRefusedBeforeTheCount)
{
    static const auto many = [] {
        auto big = EmptyDatabase();
        char name[16];
        for (int i = 0; i < 70000; ++i) {
            std::snprintf(name, sizeof name, "W%06d", i);
            big->InsertWaypoint(WaypointKey(name), gdb::Waypoint_t());
        }
        big->EndTransaction();
        return big;
    }();
    sim::DataSetup_t data;
    data.protocols = "A010 A100 D100";
    Session_t s(Line(), data);
    try {
        s.channel->SendWaypoints(*many, s.progress);
        ADD_FAILURE() << "no failure";
    } catch (const iog::SendLimitExceeded_t& e) {
        EXPECT_EQ(e.GetMessage(), glo::StringResource_t(7593, GLO_HERE).GetText());
    }
    EXPECT_TRUE(s.receiver.Data().Taken().empty()) << "no packet 27";
}

// The track limit counts records, points and headers alike: three tracks of 30,000 points are
// few tracks but too many records, and the message says so.
TEST_P(ChannelSend, TrackRecordsBeyondTheLimitAreRefusedAsPoints)
{
    static const auto many = [] {
        auto big = EmptyDatabase();
        for (const char* name : {"A", "B", "C"}) {
            gdb::Track_t track;
            for (int i = 0; i < 30000; ++i)
                track.Append(gdb::Trackpoint_t(geo::Position_t(i, -i), {}, {}, {}));
            big->InsertTrack(gdb::TrackId_t(gdb::Name_t(name)), track);
        }
        big->EndTransaction();
        return big;
    }();
    for (const char* protocols : {"A010 A300 D300", "A010 A301 D311 D300"}) {
        SCOPED_TRACE(protocols);
        sim::DataSetup_t data;
        data.protocols = protocols;
        Session_t s(Line(), data);
        try {
            s.channel->SendTracks(*many, s.progress);
            ADD_FAILURE() << "no failure";
        } catch (const iog::SendLimitExceeded_t& e) {
            EXPECT_EQ(e.GetMessage(), "The tracks hold too many points to send to the receiver (at most 65535 "
                                      "track points and track headers in all).");
        }
        EXPECT_TRUE(s.receiver.Data().Taken().empty()) << "no packet 27";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ChannelSend, ::testing::Values(Line_t::Pty, Line_t::Usb),
                         [](const auto& info) { return std::string(test::LineName(info.param)); });

} // namespace
