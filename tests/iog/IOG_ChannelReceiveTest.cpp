// Receiving from the simulated receiver, over a pseudo-terminal and over USB: the cases the
// receptions must get right, the receiver's faults, a cancel in each wait, the categories and the
// stored data file.

#include "IOG_ChannelKit.h"

#include "gdb/GDB_Registry.h"
#include "ioa/IOA_Exception.h"
#include "iog/IOG_Exception.h"
#include "iol/IOL_Exception.h"
#include "tests/support/SimDataReceiver.h"
#include "tests/support/TempFolder.h"

#include <thread>

namespace {

using namespace iog_test;

// Appends the second byte vector to a copy of the first and returns it, so byte streams of the
// stored data file can be joined with + as in volumeFirst + firstMap. The left operand is taken by
// value, so neither argument changes.
sim::Bytes_t operator+(sim::Bytes_t first, const sim::Bytes_t& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
using test::Line_t;

// Bound once at namespace scope before any test runs; the category test searches registry.Hive()
// for the texts that the reception wrote.
const test::RegistryFolder& registry = Registry();

// A D108 user waypoint; D108 keeps the letter case of its identifier.
const auto Rich = [](const std::string& ident, std::int32_t lat, std::int32_t lon = 0) {
    return test::SimWaypoint(ident, lat, lon);
};

// Builds a track point at the given latitude with a fixed longitude and time. A nonzero newTrack
// marks the point where a track starts, and NoPosition as the latitude gives a point that the
// reception must leave out.
sim::TrackPoint_t TrackPoint(std::int32_t lat, std::uint8_t newTrack = 0)
{
    sim::TrackPoint_t p;
    p.lat = lat;
    p.lon = 0x100000;
    p.time = 1000;
    p.newTrack = newTrack;
    return p;
}

// Tests pass it as the latitude of waypoints and track points that must be dropped for lack of a
// position.
constexpr std::int32_t NoPosition = 0x7FFFFFFF; // a latitude beyond the pole

// Collects the waypoint names in the order the database's table yields them, so a test can compare
// the whole stored set against one list.
std::vector<std::string> WaypointNames(const gdb::Database_t& db)
{
    std::vector<std::string> names;
    for (const auto& [key, waypoint] : db.GetWaypoints())
        names.push_back(key.GetName().GetText());
    return names;
}

// The names of the route's waypoints, in the order the route visits them.
std::vector<std::string> PointNames(const gdb::Route_t& route)
{
    std::vector<std::string> names;
    for (const auto& p : route.GetPoints())
        names.push_back(p.GetWaypoint().GetName().GetText());
    return names;
}

// Pairs each stored track's name with the point count from its summary, e.g. {"Track 001", 4}.
std::vector<std::pair<std::string, std::uint32_t>> TrackSizes(const gdb::Database_t& db)
{
    std::vector<std::pair<std::string, std::uint32_t>> sizes;
    for (const auto& [key, track] : db.GetTracks())
        sizes.emplace_back(key.GetText(), track.GetSummary().count);
    return sizes;
}

// Runs the three receptions in this order on one session and one progress object. An exception in
// any of them skips the rest, which the fault tests rely on when they count what stayed.
void ReceiveAll(Session_t& s, gdb::Database_t& db)
{
    s.channel->ReceiveWaypoints(db, s.progress);
    s.channel->ReceiveRoutes(db, s.progress);
    s.channel->ReceiveTracks(db, s.progress);
}

// Each test runs once per line kind from the instantiation at the end, with a fresh empty database
// in db.
class ChannelReceive : public ::testing::TestWithParam<Line_t> {
protected:
    Line_t Line() const { return GetParam(); }
    std::unique_ptr<gdb::Database_t> db = EmptyDatabase();
};

// ---- waypoints ---------------------------------------------------------------------------

TEST_P(ChannelReceive, WaypointsKeepTheFirstOfANameAndLeaveOutThoseWithoutPosition)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A100 D108";
    // Four records arrive. "a" equals "A" but for case, so only the first (latitude 100) is kept.
    // LOST has no position and is dropped, which leaves A and B.
    data.waypoints = {Rich("A", 100), Rich("a", 200), Rich("LOST", NoPosition), Rich("B", 300)};
    Session_t s(Line(), data);
    s.channel->ReceiveWaypoints(*db, s.progress);
    EXPECT_EQ(WaypointNames(*db), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(db->GetWaypoints().Find(WaypointKey("A"))->second.GetPosition().GetLatitude(), 100)
        << "the first of two names equal but for case stays";
    EXPECT_EQ(s.progress.GetDone(), 4u) << "a waypoint left out still counts";
}

TEST_P(ChannelReceive, LockedWaypointEndsAWaypointReceptionButLeavesOnlyItsRoutePoint)
{
    sim::Waypoint_t locked;
    locked.ident = "LOCKED";
    locked.wptClass = 5; // D152: locked
    // The open waypoint copies every field of the locked one and differs only in ident and class,
    // so the class alone decides the outcome.
    sim::Waypoint_t open = locked;
    open.ident = "OPEN";
    open.wptClass = 4;
    {
        sim::DataSetup_t data;
        data.protocols = "A010 A100 D152";
        // The reception throws at the second record, so only the first OPEN is inserted and the
        // third record is never stored.
        data.waypoints = {open, locked, open};
        Session_t s(Line(), data);
        EXPECT_THROW(s.channel->ReceiveWaypoints(*db, s.progress), iog::WaypointLocked_t);
        EXPECT_EQ(WaypointNames(*db), std::vector<std::string>{"OPEN"}) << "what came before stays";
    }
    sim::DataSetup_t data;
    data.protocols = "A010 A200 D201 D152";
    open.ident = "FIRST";
    sim::Waypoint_t last = open;
    last.ident = "LAST";
    // In a route the same locked record does not end the reception: it is dropped, and the route
    // keeps FIRST and LAST.
    data.routes = {sim::Route_t{{1, "R"}, {open, locked, last}, {}}};
    Session_t s(Line(), data);
    // A separate database keeps the OPEN waypoint of the first block out of the route check.
    const auto routeDb = EmptyDatabase();
    s.channel->ReceiveRoutes(*routeDb, s.progress);
    ASSERT_EQ(routeDb->GetRoutes().size(), 1u);
    EXPECT_EQ(PointNames(routeDb->GetRoutes().begin()->second), (std::vector<std::string>{"FIRST", "LAST"}));
}

// ---- routes ------------------------------------------------------------------------------

TEST_P(ChannelReceive, ActiveRouteAlsoStoredOrNot)
{
    // Route 0 is the active route, and route 1 carries the same name with either the same points
    // (same) or others. EMPTY is a header with no points and is not stored. With same, route 1 and
    // the active route become one stored TRIP beside OTHER, and the single Rt0 entry has extra
    // byte 1. Otherwise TRIP is stored twice, three routes in all, and the extra byte is 0.
    for (const bool same : {true, false}) {
        sim::DataSetup_t data;
        data.protocols = "A010 A200 D201 D108";
        const sim::Waypoint_t p = Rich("P", 0x1000000), q = Rich("Q", 0x1100000), r = Rich("R", 0x1200000);
        data.routes = {sim::Route_t{{0, "TRIP"}, {p, q}, {}},
                       sim::Route_t{{1, "TRIP"}, same ? std::vector<sim::Waypoint_t>{p, q} : std::vector{q, r}, {}},
                       // A header right after a header: the first route has no points.
                       sim::Route_t{{2, "EMPTY"}, {}, {}}, sim::Route_t{{3, "OTHER"}, {r, p}, {}}};
        Session_t s(Line(), data);
        const auto routeDb = EmptyDatabase();
        s.channel->ReceiveRoutes(*routeDb, s.progress);
        std::vector<std::string> names;
        for (const auto& [key, route] : routeDb->GetRoutes())
            names.push_back(key.GetName().GetText());
        ASSERT_EQ(routeDb->GetRt0List().size(), 1u);
        const gdb::Rt0Entry_t& active = routeDb->GetRt0List().front();
        if (same) {
            EXPECT_EQ(names, (std::vector<std::string>{"OTHER", "TRIP"}));
            EXPECT_EQ(active.GetExtraByte(), 1) << "the active route is also stored";
        } else {
            EXPECT_EQ(names.size(), 3u) << "both routes named TRIP are stored";
            EXPECT_EQ(active.GetExtraByte(), 0);
        }
        // In both cases the Rt0 entry leads to a stored route that visits P and then Q, the active
        // route's points.
        EXPECT_EQ(PointNames(routeDb->GetRoutes().Find(active.GetRoute())->second),
                  (std::vector<std::string>{"P", "Q"}));
    }
}

TEST_P(ChannelReceive, TwoRoutesNumberedZero)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A200 D201 D108";
    // Both routes are numbered 0. Both are stored, but the Rt0 list keeps a single entry, and it
    // names the route that came last.
    data.routes = {sim::Route_t{{0, "FIRST"}, {Rich("P", 1), Rich("Q", 2)}, {}},
                   sim::Route_t{{0, "SECOND"}, {Rich("Q", 2), Rich("R", 3)}, {}}};
    Session_t s(Line(), data);
    s.channel->ReceiveRoutes(*db, s.progress);
    EXPECT_EQ(db->GetRoutes().size(), 2u);
    ASSERT_EQ(db->GetRt0List().size(), 1u);
    EXPECT_EQ(db->GetRt0List().front().GetRoute().GetName().GetText(), "SECOND") << "the last one to come";
}

TEST_P(ChannelReceive, RoutePointsWithoutPositionAndRoutesStartingAtASpecialPointAreLeftOut)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A201 D201 D108 D210";
    // The class and subclass bytes set here make MAP a special point. The route SPECIAL starts at
    // it and so is not stored.
    sim::Waypoint_t special = Rich("MAP", 0x100);
    special.subclassBytes = {0x1F, 0, 0, 0, 0, 0, 0, 0};
    special.wptClass = 128;
    sim::Link_t first, second, third;
    first.ident = "TO LOST";
    second.ident = "FROM LOST";
    third.ident = "TO END";
    // HOLE visits S, LOST and E with links TO LOST and FROM LOST. LOST is dropped together with
    // the link after it, so S keeps TO LOST as its leg on to E. LATE starts at BAD, which goes
    // together with FROM LOST, so T keeps TO END and the route is T, U.
    data.routes = {sim::Route_t{{0, "SPECIAL"}, {special, Rich("X", 0x200)}, {}},
                   sim::Route_t{{1, "HOLE"}, {Rich("S", 0x300), Rich("LOST", NoPosition), Rich("E", 0x400)},
                                {first, second}},
                   sim::Route_t{{2, "LATE"}, {Rich("BAD", NoPosition), Rich("T", 0x500), Rich("U", 0x600)},
                                {second, third}}};
    Session_t s(Line(), data);
    s.channel->ReceiveRoutes(*db, s.progress);
    EXPECT_FALSE(db->HasRoute(gdb::Name_t("SPECIAL"))) << "a route may not start at a special point";
    ASSERT_TRUE(db->HasRoute(gdb::Name_t("HOLE")));
    const gdb::Route_t& hole = db->GetRoutes().Find(gdb::RouteId_t(gdb::Name_t("HOLE"), 0))->second;
    EXPECT_EQ(PointNames(hole), (std::vector<std::string>{"S", "E"}));
    EXPECT_EQ(hole.GetPoints().front().GetLeg().GetIdent(), "TO LOST") << "the link after the lost point goes too";
    EXPECT_FALSE(hole.GetPoints().front().GetLeg().GetPoints().empty()) << "the leg reaches the next point kept";
    const gdb::Route_t& late = db->GetRoutes().Find(gdb::RouteId_t(gdb::Name_t("LATE"), 0))->second;
    EXPECT_EQ(PointNames(late), (std::vector<std::string>{"T", "U"}));
    EXPECT_EQ(late.GetPoints().front().GetLeg().GetIdent(), "TO END");
    EXPECT_FALSE(db->HasWaypoint(gdb::Name_t("LOST")));
}

TEST_P(ChannelReceive, LinkRightAfterAHeaderIsPassedOver)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A201 D201 D108 D210";
    sim::Link_t link;
    link.ident = "ROAD";
    data.routes = {sim::Route_t{{0, "R"}, {Rich("P", 0x100), Rich("Q", 0x200)}, {link}}};
    // The receiver sends a link frame right after the route header, before any waypoint. The
    // reception passes it over, and the route's one real link still lands on P.
    data.faults.linkAfterHeader = true;
    Session_t s(Line(), data);
    s.channel->ReceiveRoutes(*db, s.progress);
    ASSERT_EQ(db->GetRoutes().size(), 1u);
    const gdb::Route_t& route = db->GetRoutes().begin()->second;
    EXPECT_EQ(PointNames(route), (std::vector<std::string>{"P", "Q"}));
    EXPECT_EQ(route.GetPoints().front().GetLeg().GetIdent(), "ROAD");
}

// A map point stored by one route makes room for a user waypoint of its name that a later route
// brings; the route received first (not yet inserted under A200) keeps the map point.
TEST_P(ChannelReceive, HeldRoutesFollowAStoredWaypointThatTakesAFreeName)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A200 D201 D108";
    sim::Waypoint_t mapPoint = Rich("X", 0x2000);
    mapPoint.wptClass = 129; // type 9
    // MAPS arrives first and stores the map point under X, which the test expects to have database
    // type 9. When USER brings a user waypoint X, the user waypoint takes the name X and the map
    // point moves to a free name, with MAPS's last point following it.
    data.routes = {sim::Route_t{{1, "MAPS"}, {Rich("A", 0x100), mapPoint}, {}},
                   sim::Route_t{{2, "USER"}, {Rich("X", 0x3000), Rich("B", 0x200)}, {}}};
    Session_t s(Line(), data);
    s.channel->ReceiveRoutes(*db, s.progress);
    const auto& waypoints = db->GetWaypoints();
    ASSERT_EQ(waypoints.Find(WaypointKey("X"))->first.GetType(), 0) << "the user waypoint has the name";
    const gdb::Route_t& maps = db->GetRoutes().Find(gdb::RouteId_t(gdb::Name_t("MAPS"), 0))->second;
    const gdb::WaypointId_t& moved = maps.GetPoints().back().GetWaypoint();
    EXPECT_NE(moved.GetName().GetText(), "X");
    EXPECT_EQ(waypoints.Find(moved)->first.GetType(), 9) << "the first route still visits the map point";
    const gdb::Route_t& user = db->GetRoutes().Find(gdb::RouteId_t(gdb::Name_t("USER"), 0))->second;
    EXPECT_EQ(PointNames(user).front(), "X");
}

// ---- tracks ------------------------------------------------------------------------------

TEST_P(ChannelReceive, A300TracksStartAtEachNewTrackFlag)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A300 D301";
    sim::Track_t points;
    for (int i = 1; i <= 8; ++i)
        points.points.push_back(TrackPoint(i * 0x1000, i == 1 || i == 5));
    points.points.insert(points.points.begin() + 2, TrackPoint(NoPosition)); // left out, the rest goes on
    data.tracks = {points};
    Session_t s(Line(), data);
    s.channel->ReceiveTracks(*db, s.progress);
    EXPECT_EQ(TrackSizes(*db), (std::vector<std::pair<std::string, std::uint32_t>>{{"Track 001", 4}, {"Track 002", 4}}));
}

TEST_P(ChannelReceive, PointsWithoutPositionEndTracksWithTheirFlag)
{
    // A300 with D303: a point without a fix is left out, its new-track flag still counts.
    {
        sim::DataSetup_t data;
        data.protocols = "A010 A300 D303";
        // The first track gets 0x100 and 0x200. The flagged point without a position starts the
        // second track, which gets only 0x300. The last point is dropped and adds nothing.
        data.tracks = {sim::Track_t{{}, {TrackPoint(0x100, 1), TrackPoint(0x200), TrackPoint(NoPosition, 1),
                                         TrackPoint(0x300), TrackPoint(NoPosition)}}};
        Session_t s(Line(), data);
        s.channel->ReceiveTracks(*db, s.progress);
        EXPECT_EQ(TrackSizes(*db),
                  (std::vector<std::pair<std::string, std::uint32_t>>{{"Track 001", 2}, {"Track 002", 1}}));
    }
    // A301: such a point right after a header leaves nothing for the empty track.
    sim::DataSetup_t data;
    data.protocols = "A010 A301 D310 D303";
    // EMPTY's only point has no position, so no track EMPTY is stored, and FULL keeps both of its
    // points.
    data.tracks = {sim::Track_t{{1, 0, "EMPTY", 0}, {TrackPoint(NoPosition, 1)}},
                   sim::Track_t{{1, 0, "FULL", 0}, {TrackPoint(0x100, 1), TrackPoint(0x200)}}};
    Session_t s(Line(), data);
    const auto trackDb = EmptyDatabase();
    s.channel->ReceiveTracks(*trackDb, s.progress);
    EXPECT_EQ(TrackSizes(*trackDb), (std::vector<std::pair<std::string, std::uint32_t>>{{"FULL", 2}}));
}

// A D311 track whose points restart is stored in pieces: the first under the index, the later
// ones numbered, under A301 and A302 alike.
TEST_P(ChannelReceive, RestartedTracksArePiecesWithFreeNames)
{
    for (const char* protocols : {"A010 A301 D311 D300", "A010 A302 D311 D300"}) {
        sim::DataSetup_t data;
        data.protocols = protocols;
        // One D311 track with index 5 has the new-track flag on its first, third and fifth points.
        // This gives pieces of 2, 2 and 1 points, stored as 5, 5 001 and 5 002.
        data.tracks = {sim::Track_t{{0, 0, "", 5},
                                    {TrackPoint(0x100, 1), TrackPoint(0x200), TrackPoint(0x300, 1), TrackPoint(0x400),
                                     TrackPoint(0x500, 1)}}};
        Session_t s(Line(), data);
        const auto trackDb = EmptyDatabase();
        s.channel->ReceiveTracks(*trackDb, s.progress);
        EXPECT_EQ(TrackSizes(*trackDb),
                  (std::vector<std::pair<std::string, std::uint32_t>>{{"5", 2}, {"5 001", 2}, {"5 002", 1}}))
            << protocols;
    }
}

// Names equal but for letter case are one name in the track table: under A302 the later track
// takes a free name, and the tracks after it still arrive.
TEST_P(ChannelReceive, A302TracksWhoseNamesDifferOnlyInCase)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A302 D310 D300";
    // RUN is stored as sent. run and Run collide with it and get the suffixes 001 and 002 in
    // arrival order, and NEXT still arrives after them.
    data.tracks = {sim::Track_t{{1, 0, "RUN", 0}, {TrackPoint(0x100, 1), TrackPoint(0x200)}},
                   sim::Track_t{{1, 0, "run", 0}, {TrackPoint(0x300, 1)}},
                   sim::Track_t{{1, 0, "Run", 0}, {TrackPoint(0x400, 1), TrackPoint(0x500), TrackPoint(0x600)}},
                   sim::Track_t{{1, 0, "NEXT", 0}, {TrackPoint(0x700, 1)}}};
    Session_t s(Line(), data);
    const auto trackDb = EmptyDatabase();
    s.channel->ReceiveTracks(*trackDb, s.progress);
    EXPECT_EQ(TrackSizes(*trackDb), (std::vector<std::pair<std::string, std::uint32_t>>{
                                        {"NEXT", 1}, {"RUN", 2}, {"run 001", 1}, {"Run 002", 3}}));
}

// ---- the receiver's faults ---------------------------------------------------------------

TEST_P(ChannelReceive, ForeignFramesBetweenRecordsArePassedOver)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A100 D108 A200 D201 D108 A301 D312 D301";
    data.waypoints = {Rich("A", 1), Rich("B", 2)};
    data.routes = {sim::Route_t{{1, "R"}, {Rich("A", 1), Rich("C", 3)}, {}}};
    data.tracks = {sim::Track_t{{1, 0, "T", 0}, {TrackPoint(0x100, 1), TrackPoint(0x200)}}};
    // The receiver slips frames of other kinds between the records of each reception. All three
    // receptions still store everything, with C coming from the route.
    data.faults.foreignFrames = true;
    Session_t s(Line(), data);
    ReceiveAll(s, *db);
    EXPECT_EQ(WaypointNames(*db), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(db->GetRoutes().size(), 1u);
    EXPECT_EQ(TrackSizes(*db), (std::vector<std::pair<std::string, std::uint32_t>>{{"T", 2}}));
}

// Each fault ends the reception with the link's or the protocol's failure; the waypoints inserted
// before it stay.
TEST_P(ChannelReceive, FaultsEndTheReceptionKeepingWhatCameBefore)
{
    enum Failure_t { Timeout, Protocol, BadFrame };
    struct Case {
        const char* name;
        const char* protocols;
        std::function<void(sim::DataFaults_t&)> fault;
        Failure_t failure;
        std::size_t kept; // waypoints in the database afterwards
    };
    // Each case sets one fault, the kind of exception that must end ReceiveAll, and the number of
    // waypoints that remain. shortRecord and refusedValue take the frame id of the record to
    // spoil; the test below uses 35 for a waypoint and 30 for a route waypoint. Silence after 3
    // frames lets the count and two records through, so 2 waypoints remain. Cases without A100
    // keep only route waypoints: the short link case keeps P, which was inserted before its link
    // arrived.
    const Case cases[] = {
        {"wrong completion", "A010 A100 D108", [](auto& f) { f.wrongCompletion = 9; }, Protocol, 3},
        {"too few records", "A010 A100 D108", [](auto& f) { f.missingRecords = 1; }, Timeout, 3},
        {"silence part way", "A010 A100 D108", [](auto& f) { f.silentAfter = 3; }, Timeout, 2},
        // D103 ends in fixed fields: a byte short is a missing field.
        {"short record", "A010 A100 D103", [](auto& f) { f.shortRecord = 35; }, BadFrame, 0},
        {"class out of range", "A010 A100 D108", [](auto& f) { f.refusedValue = 35; }, BadFrame, 0},
        {"short route waypoint", "A010 A201 D201 D103 D210", [](auto& f) { f.shortRecord = 30; }, BadFrame, 0},
        {"short link", "A010 A201 D201 D108 D210", [](auto& f) { f.shortRecord = 98; }, BadFrame, 1},
        {"link class out of range", "A010 A201 D201 D108 D210", [](auto& f) { f.refusedValue = 98; }, BadFrame, 1},
        {"track colour out of range", "A010 A301 D310 D301", [](auto& f) { f.refusedValue = 99; }, BadFrame, 0},
        {"short track point", "A010 A300 D301", [](auto& f) { f.shortRecord = 34; }, BadFrame, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DataSetup_t data;
        data.protocols = c.protocols;
        data.waypoints = {Rich("A", 1), Rich("B", 2), Rich("C", 3)};
        data.routes = {sim::Route_t{{1, "R"}, {Rich("P", 1), Rich("Q", 2)}, {}}};
        data.tracks = {sim::Track_t{{1, 0, "T", 0}, {TrackPoint(0x100, 1), TrackPoint(0x200)}}};
        c.fault(data.faults);
        Session_t s(Line(), data);
        s.link->SetDefaultTimeout(1500); // the time-outs come sooner; still far beyond a record's time
        const auto faulty = EmptyDatabase();
        // Each exception type maps to one failure kind. Any other exception escapes and fails the
        // test, and a reception that throws nothing is reported by ADD_FAILURE.
        try {
            ReceiveAll(s, *faulty);
            ADD_FAILURE() << "no failure";
        } catch (const glo::Timeout_t&) {
            EXPECT_EQ(c.failure, Timeout);
        } catch (const ioa::Exception_t&) {
            EXPECT_EQ(c.failure, Protocol);
        } catch (const iol::BadFrame_t&) {
            EXPECT_EQ(c.failure, BadFrame);
        }
        // Checked whatever was thrown, so the waypoints inserted before the fault must stay.
        EXPECT_EQ(faulty->GetWaypoints().size(), c.kept);
    }
}

// D106 and D108 to D110 end in free texts, which the end of the data ends as a NUL would: a
// receiver that leaves out the last NUL of a record has sent all of it.
TEST_P(ChannelReceive, ARecordWithoutItsLastNulIsWhole)
{
    for (const char* protocols : {"A010 A100 D108 A201 D201 D108 D210", "A010 A100 D106 A201 D201 D106 D210"}) {
        // The waypoint record (35) and the route waypoint record (30) are each sent without their
        // last NUL. They must still decode whole, giving all five waypoints and the route P, Q.
        for (const std::uint16_t id : {35, 30}) {
            SCOPED_TRACE(std::string(protocols) + (id == 35 ? ", a waypoint" : ", a route waypoint"));
            sim::DataSetup_t data;
            data.protocols = protocols;
            data.waypoints = {Rich("A", 1), Rich("B", 2), Rich("C", 3)};
            data.routes = {sim::Route_t{{1, "R"}, {Rich("P", 1), Rich("Q", 2)}, {}}};
            data.faults.shortRecord = id;
            Session_t s(Line(), data);
            const auto whole = EmptyDatabase();
            s.channel->ReceiveWaypoints(*whole, s.progress);
            s.channel->ReceiveRoutes(*whole, s.progress);
            EXPECT_EQ(WaypointNames(*whole), (std::vector<std::string>{"A", "B", "C", "P", "Q"}));
            ASSERT_EQ(whole->GetRoutes().size(), 1u);
            EXPECT_EQ(PointNames(whole->GetRoutes().begin()->second), (std::vector<std::string>{"P", "Q"}));
        }
    }
}

// ---- cancel --------------------------------------------------------------------------------

// A cancel in each wait of a reception: the wait for the record count, for a record and for the
// transfer-complete. The receiver falls silent there; the cancel sends it command 0 and the
// reception ends with the stop request.
TEST_P(ChannelReceive, CancelInEachWaitSendsCommandZero)
{
    // command is the request the canceller must see before it cancels. records is the number of
    // data records in the receiver's answer, e.g. 4 for A201: the header, two points and the link
    // between them.
    struct Case {
        const char* protocols;
        std::uint16_t command;
        std::size_t records; // in the receiver's answer
    };
    const Case cases[] = {
        {"A010 A400 D400", 3, 2},           {"A010 A100 D100", 7, 2},      {"A010 A101 D120", 121, 2},
        {"A010 A200 D200 D100", 4, 3},     {"A010 A201 D200 D100 D210", 4, 4},
        {"A010 A300 D300", 6, 2},          {"A010 A301 D310 D300", 6, 3},
    };
    for (const Case& c : cases) {
        sim::DataSetup_t data;
        data.protocols = c.protocols;
        sim::Waypoint_t w;
        w.ident = "W";
        data.waypoints = {w, w};
        data.proximity = {w, w};
        data.categories = {"ONE", "TWO"};
        data.routes = {sim::Route_t{{0, ""}, {w, w}, {}}};
        data.tracks = {sim::Track_t{{1, 0, "T", 0}, {TrackPoint(0x100, 1), TrackPoint(0x200)}}};
        // The frames before the silence: none (the count), the count (a record), all but the
        // completion.
        for (const std::size_t before : {std::size_t{0}, std::size_t{1}, c.records + 1}) {
            SCOPED_TRACE(std::string(c.protocols) + ", frames before the silence: " + std::to_string(before));
            data.faults.silentAfter = before;
            Session_t s(Line(), data);
            // Frames the receiver delivered while the session was set up, so the canceller waits
            // only for the frames that this reception takes.
            const std::size_t delivered = s.receiver.Delivered();
            // The canceller waits until the request has reached the receiver and the frames before
            // the silence have been taken. Only then does it set abort, so the cancel falls in the
            // chosen wait.
            std::thread canceller([&] {
                EXPECT_TRUE(s.receiver.Data().WaitCommand(c.command, 5000));
                EXPECT_TRUE(s.receiver.WaitAllTaken(delivered + before, 5000));
                s.abort.Set();
            });
            const auto target = EmptyDatabase();
            EXPECT_THROW(ReceiveAll(s, *target), glo::Terminate_t);
            // Joined before the checks, so the canceller's expectations have finished and the
            // session it captured by reference outlives the thread.
            canceller.join();
            EXPECT_TRUE(s.receiver.Data().WaitCommand(0, 5000)) << "command 0 reached the receiver";
            EXPECT_FALSE(s.abort.IsSet()) << "the abort event is reset for command 0";
        }
    }
}

// ---- categories ----------------------------------------------------------------------------

TEST_P(ChannelReceive, SixteenOfTwentyCategoriesAreStoredAsValidTextsOfSixteenBytes)
{
    // Every category name is reset to its default first, since the preferences are a shared
    // instance that other tests may have written.
    auto& preferences = gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance());
    for (auto* name : preferences.GetCategoryNames())
        name->Set(name->GetDefault().Get());
    sim::DataSetup_t data;
    data.protocols = "A010 A101 D120";
    // Twenty names arrive, the sixteenth empty and the first longer than sixteen bytes. Only the
    // first sixteen are used: the long one is cut to 16 bytes, the empty one leaves the default,
    // GROUP 17 to 20 are not stored, and the progress total is 16.
    for (int i = 1; i <= 20; ++i)
        data.categories.push_back(i == 16 ? "" : "GROUP " + std::to_string(i));
    data.categories[0] = "A NAME LONGER THAN SIXTEEN";
    Session_t s(Line(), data);
    s.channel->ReceiveWaypoints(*db, s.progress);
    const auto& names = preferences.GetCategoryNames();
    EXPECT_EQ(names[0]->GetValue(), "A NAME LONGER TH");
    EXPECT_EQ(names[14]->GetValue(), "GROUP 15");
    EXPECT_EQ(names[15]->GetValue(), names[15]->GetDefault().Get()) << "an empty name leaves the stored one";
    EXPECT_EQ(s.progress.GetTotal(), 16u);
    EXPECT_EQ(registry.Hive().find("GROUP 17"), std::string::npos) << "the four beyond 16 are passed over";
    EXPECT_NE(registry.Hive().find("GROUP 15"), std::string::npos) << "written to the registry at once";
}

// ---- the stored data file ------------------------------------------------------------------

sim::DataFile_t TwoMaps()
{
    // Two maps, one product and a volume name; the loading test expects both maps and that volume
    // name.
    sim::DataFile_t file;
    file.maps = {sim::DataFileMap_t{7, 100, "City", "CITY MAP", "", {1, 2}}, sim::DataFileMap_t{7, 101, "Land", "LAND", "", {}}};
    file.products = {sim::DataFileProduct_t{7, "Roads"}};
    file.volume = "My maps";
    return file;
}

TEST_P(ChannelReceive, DataFileIsFetchedAndLoaded)
{
    test::TempFolder folder("picora-tva");
    sim::FilesSetup_t files;
    // The receiver serves the file under this name, and the single request recorded below must
    // carry it.
    files.files["TROVISTA.TVA"] = sim::WriteDataFile(TwoMaps());
    sim::DataSetup_t data;
    data.protocols = "A010";
    Session_t s(Line(), data, files);
    s.channel->ReceiveDatabaseFile(*db, (folder / "work").string(), s.progress);
    EXPECT_EQ(db->GetMaps().size(), 2u);
    EXPECT_EQ(db->GetVolume().GetName(), "My maps");
    EXPECT_EQ(s.progress.GetPhase(), ioa::PhaseFileData);
    EXPECT_EQ(s.progress.GetDone(), 2u);
    const auto requests = s.receiver.Files().Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    // The receiver must have seen exactly one request, and its second, third and name fields are
    // checked as the channel sent them.
    EXPECT_EQ(request.second, 0);
    EXPECT_EQ(request.third, 10);
    EXPECT_EQ(request.name, "TROVISTA.TVA");
}

TEST_P(ChannelReceive, NoDataFileLeavesTheDatabaseUntouched)
{
    test::TempFolder folder("picora-tva");
    // A waypoint is inserted so that an unchanged dump shows that a missing file leaves existing
    // data alone.
    db->InsertWaypoint(WaypointKey("KEEP"), gdb::Waypoint_t());
    const std::string before = Dump(*db);
    sim::DataSetup_t data;
    data.protocols = "A010";
    // With no files set up, the receiver has no such file. The reception completes with progress 2
    // of 2 and changes nothing.
    Session_t s(Line(), data);
    s.channel->ReceiveDatabaseFile(*db, (folder / "work").string(), s.progress);
    EXPECT_EQ(Dump(*db), before);
    EXPECT_EQ(s.progress.GetDone(), 2u);
    EXPECT_EQ(s.progress.GetTotal(), 2u);

    sim::FilesSetup_t refusing;
    // A refusal with another code is not treated as a missing file, so ReceiveDatabaseFile throws.
    refusing.missingCode = 3;
    Session_t other(Line(), data, refusing);
    EXPECT_THROW(other.channel->ReceiveDatabaseFile(*db, (folder / "work").string(), other.progress),
                 ioa::ZftpTransferError_t)
        << "other refusals reach the caller";
}

// A damaged file, and one whose records the database refuses (a map twice), lose their maps and
// keep the rest.
TEST_P(ChannelReceive, DamagedDataFileLosesOnlyItsMaps)
{
    const sim::Bytes_t good = sim::WriteDataFile(TwoMaps());
    // Cuts the first record from the good file: a type byte, a length in bytes 1 and 2 (low byte
    // first), then that many bytes. For example, good[1] = 40 and good[2] = 0 give 43 bytes.
    const sim::Bytes_t firstMap(good.begin(), good.begin() + 3 + good[1] + good[2] * 256);
    // A volume record placed first, so the volume name Kept is loaded before the records that
    // fail.
    sim::Bytes_t volumeFirst = sim::OldRecord('V', {'K', 'e', 'p', 't', 0, 0});
    sim::Bytes_t duplicate = volumeFirst + firstMap;
    // duplicate holds the first record twice, which the database refuses. damaged ends in an L
    // record that declares 40 bytes but is followed by only three.
    duplicate.insert(duplicate.end(), firstMap.begin(), firstMap.end());
    sim::Bytes_t damaged = volumeFirst + firstMap;
    damaged.insert(damaged.end(), {'L', 40, 0, 1, 2, 3});
    for (const auto& [name, bytes] : {std::pair{"damaged", damaged}, std::pair{"duplicate map", duplicate}}) {
        SCOPED_TRACE(name);
        test::TempFolder folder("picora-tva");
        sim::FilesSetup_t files;
        files.files["TROVISTA.TVA"] = bytes;
        sim::DataSetup_t data;
        data.protocols = "A010";
        Session_t s(Line(), data, files);
        const auto loaded = EmptyDatabase();
        s.channel->ReceiveDatabaseFile(*loaded, (folder / "work").string(), s.progress);
        // Either way no map is loaded, while the volume name read before the failure stays and the
        // progress still reaches 2.
        EXPECT_TRUE(loaded->GetMaps().empty());
        EXPECT_EQ(loaded->GetVolume().GetName(), "Kept");
        EXPECT_EQ(s.progress.GetDone(), 2u);
    }
}

// Runs every test once over the pseudo-terminal and once over USB, and names each run after its
// line.
INSTANTIATE_TEST_SUITE_P(Lines, ChannelReceive, ::testing::Values(Line_t::Pty, Line_t::Usb),
                         [](const auto& info) { return std::string(test::LineName(info.param)); });

} // namespace
