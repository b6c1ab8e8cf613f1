// Each capability scenario over a pseudo-terminal and over the simulated USB layer: a receive into
// an empty database equals the database built here by hand from the receiver's records, and a send
// of that database, as the receiver decodes it, gives back the receiver's records field by field.

#include "IOG_ChannelKit.h"

#include "gdb/GDB_Registry.h"
#include "geo/GEO_Course.h"
#include "ioa/IOA_Time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace iog_test;
using test::Line_t;

// Receiver texts are upper-cased and trimmed under a single-byte code page: fixed before anything
// asks for it.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();
// Bound once before the tests run; the receptions write category names through the preferences.
const test::RegistryFolder& registry = Registry();

// Restores each category name to its default. SetUp runs it so that names received in one scenario
// do not show in the next.
void ResetCategories()
{
    for (auto* name : gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames())
        name->Set(name->GetDefault().Get());
}

// The current category names in order, so texts[0] is the first category.
std::vector<std::string> CategoryTexts()
{
    std::vector<std::string> texts;
    for (auto* name : gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames())
        texts.push_back(name->GetValue());
    return texts;
}

// ---- the receiver's records ----------------------------------------------------------------

// The plain fields of a user waypoint in each layout, with the values the program gives back for
// a user waypoint (user classes): whether it has a comment, then its proximity, symbol, display,
// colour and class (the record's defaults where the layout has no such field).
struct UserFields {
    std::uint16_t type;
    bool comment;
    float proximity;
    std::uint16_t symbol;
    std::uint8_t display, color, wptClass;
};

// The symbol of a default receiver record, used in the rows whose layout has no symbol field.
const std::uint16_t DefaultSymbol = sim::Waypoint_t().symbol;

// One row per layout type, whose values UserWaypoint copies into the record. A type missing from
// the table gives a record with only its ident and position.
const UserFields UserTable[] = {
    // type, comment, proximity, symbol, display, colour, class
    {100, true, 0.0f, DefaultSymbol, 0, 0, 0},
    {101, true, 120.5f, 8, 0, 0, 0},
    {102, true, 120.5f, 7680, 0, 0, 0},
    {103, true, 0.0f, 2, 1, 0, 0},
    {104, true, 60.0f, 7680, 5, 0, 0},
    {105, false, 0.0f, 8, 0, 0, 0},
    {106, false, 0.0f, 8, 0, 0, 0},
    {107, true, 75.0f, 2, 1, 2, 0},
    {108, true, 33.0f, 8, 2, 3, 0},
    {109, true, 33.0f, 8, 1, 3, 0},
    {110, true, 33.0f, 8, 1, 3, 0},
    {150, true, 0.0f, DefaultSymbol, 0, 0, 4},
    {151, true, 40.0f, DefaultSymbol, 0, 0, 2},
    {152, true, 40.0f, DefaultSymbol, 0, 0, 4},
    {154, true, 40.0f, 8, 0, 0, 4},
    {155, true, 40.0f, 8, 5, 0, 4},
    {400, true, 250.0f, DefaultSymbol, 0, 0, 0},
    {403, true, 75.0f, 2, 1, 0, 0},
};

// A user waypoint in the layout of the type, with a value in every field the layout carries
// (upper-case texts).
sim::Waypoint_t UserWaypoint(std::uint16_t type, const std::string& ident, std::int32_t lat, std::int32_t lon)
{
    sim::Waypoint_t w;
    w.ident = ident;
    w.lat = lat;
    w.lon = lon;
    const auto row = std::find_if(std::begin(UserTable), std::end(UserTable),
                                  [type](const UserFields& fields) { return fields.type == type; });
    if (row == std::end(UserTable))
        return w;
    if (row->comment)
        w.comment = "NOTE " + ident;
    w.proximity = row->proximity;
    w.symbol = row->symbol;
    w.display = row->display;
    w.color = row->color;
    w.wptClass = row->wptClass;
    // Only D108 to D110 carry attributes, altitude, depth, state and country. D110 gets no depth
    // (NoFloat), which Float turns into an absent value, but it gets a temperature, a time and a
    // category.
    if (type >= 108 && type <= 110) { // the rich layouts
        w.attributes = type == 108 ? 0x60 : type == 109 ? 0x70 : 0x80;
        w.altitude = 100.5f;
        w.depth = type == 110 ? sim::NoFloat : 12.25f;
        w.state = "KS";
        w.country = "US";
        if (type != 108)
            w.ete = 0;
        if (type == 110) {
            w.temperature = 21.5f;
            w.time = 0x20000000;
            w.category = 5;
        }
    }
    return w;
}

// A second waypoint: a non-user waypoint with its place names where the layout has them.
sim::Waypoint_t OtherWaypoint(std::uint16_t type)
{
    // Starts from a user record named BRAVO, so every field the layout carries is filled. It then
    // changes only the class and place names, and for other layouts it stays a user waypoint.
    sim::Waypoint_t w = UserWaypoint(type, "BRAVO", -0x12345678, 0x0ABCDEF0);
    switch (type) {
    case 108:
    case 109:
    case 110:
        // Class 128 maps to database type 8 through TypeOf (128 − 120).
        w.wptClass = 128; // a map point: its subclass travels
        w.subclassCode = 41;
        w.subclassByte = 3;
        w.word1 = 7;
        w.word2 = 5;
        w.subclassBytes = {1, 2, 3, 4, 5, 6, 7, 8};
        w.facility = "TOWER";
        w.city = "WICHITA";
        w.address = "MAIN STREET";
        w.crossRoad = "ELM";
        break;
    case 150:
    case 151:
    case 152:
    case 154:
    case 155:
        // TypeOf maps class 0 to database type 1 in each of these layouts, and type 1 is the only
        // type for which ToDatabase keeps the altitude.
        w.wptClass = 0; // type 1: the place names stay
        // Only D150 keeps the comment. For the others it is emptied, and ToDatabase expects the
        // facility in its place.
        w.comment = type == 150 ? w.comment : "";
        w.facility = "TOWER";
        w.city = "WICHITA";
        w.state = "KS";
        w.country = "US";
        w.altitude16 = 250;
        break;
    default:
        break;
    }
    return w;
}

// ---- the same records as the database holds them, built here by hand ------------------------

std::uint32_t Symbol(std::uint16_t wire, std::uint16_t type)
{
    if (type == 103 || type == 107 || type == 403)
        return wire == 2 ? 8 : 18; // the D103 table
    return wire == 7680 ? 500 : wire;
}

// D104 and D155 use one table (5 to 2, 3 to 1, anything else 0), and the other layouts another (0
// to 1, 1 to 0, anything else 2). For example, D108's display 2 stays 2 and D103's 1 becomes 0.
gdb::DisplayMode_t Display(std::uint8_t wire, std::uint16_t type)
{
    if (type == 104 || type == 155)
        return wire == 5 ? 2 : wire == 3 ? 1 : 0;
    return wire == 0 ? 1 : wire == 1 ? 0 : 2;
}

// D107 maps colour 2 to 11 and anything else to 0. D108's 255 and D109's 31 give 0. Otherwise the
// database colour is one above the wire colour, so D108's 3 becomes 4.
gdb::Color_t Color(std::uint8_t wire, std::uint16_t type)
{
    if (type == 107)
        return wire == 2 ? 11 : 0;
    if ((type == 108 && wire == 255) || (type == 109 && wire == 31))
        return 0;
    return wire + 1u;
}

// NoFloat marks a field with no value and becomes an empty optional.
glo::Optional_t<double> Float(float value)
{
    return value == sim::NoFloat ? glo::Optional_t<double>() : glo::Optional_t<double>(double(value));
}

// The database type of an aviation class (D150 to D155) or a rich class (D106, D108 to D110).
gdb::WaypointId_t::Type_t TypeOf(std::uint16_t type, std::uint8_t c)
{
    switch (type) {
    case 150:
    case 152:
    case 154:
    case 155:
        return c == 4 ? 0 : c == 0 ? 1 : c;
    case 151:
        return c == 2 ? 0 : c == 0 ? 1 : 4;
    default:
        return c == 0 ? 0 : c >= 128 ? c - 120 : c - 63;
    }
}

// Builds the key and record the program must store for one receiver record of the given layout,
// following which fields each layout carries. Both outputs are overwritten on every call, and the
// caller reads both.
void ToDatabase(std::uint16_t type, bool a904, const sim::Waypoint_t& w, gdb::WaypointId_t& key,
                gdb::Waypoint_t& waypoint)
{
    key = WaypointKey(w.ident);
    waypoint = gdb::Waypoint_t();
    waypoint.SetPosition(geo::Position_t(w.lat, w.lon));
    // Not called for D100, D103, D105 or D106, whose records have no proximity field.
    auto proximity = [&] { waypoint.SetProximityDistance(double(w.proximity)); };
    switch (type) {
    case 100:
    case 101:
    case 102:
    case 104:
    case 400:
        waypoint.SetComment(w.comment);
        if (type != 100)
            proximity();
        if (type == 101 || type == 102 || type == 104)
            waypoint.SetSymbol(Symbol(w.symbol, type));
        if (type == 104)
            waypoint.SetDisplayMode(Display(w.display, type));
        break;
    case 103:
    case 107:
    case 403:
        waypoint.SetComment(w.comment);
        waypoint.SetSymbol(Symbol(w.symbol, type));
        waypoint.SetDisplayMode(Display(w.display, type));
        if (type != 103)
            proximity();
        if (type == 107)
            waypoint.SetColor(Color(w.color, type));
        break;
    case 105:
    case 106:
        waypoint.SetSymbol(Symbol(w.symbol, type));
        break;
    case 108:
    case 109:
    case 110: {
        key.SetType(TypeOf(type, w.wptClass));
        waypoint.SetColor(Color(w.color, type));
        waypoint.SetDisplayMode(Display(w.display, type));
        waypoint.SetSymbol(Symbol(w.symbol, type));
        key.SetSubclassCode(w.subclassCode);
        waypoint.SetSubclassByte(w.subclassByte);
        key.SetSubclassWord1(w.word1);
        key.SetSubclassBytes(std::vector<std::uint8_t>(w.subclassBytes.begin(), w.subclassBytes.end()));
        // D110, or D109 under A904, stores word2 in the key's alternate slot; D108, and D109
        // without A904, use the plain slot.
        if (type == 110 || a904)
            key.SetAlternateSubclassWord2(w.word2);
        else
            key.SetSubclassWord2(w.word2);
        // Replaces the plain position set above, so the altitude travels with it.
        waypoint.SetPosition(geo::Position_t(w.lat, w.lon, Float(w.altitude)));
        waypoint.SetDepth(Float(w.depth));
        waypoint.SetProximityDistance(Float(w.proximity));
        waypoint.SetState(w.state);
        key.SetCountryCode(w.country);
        waypoint.SetComment(w.comment);
        waypoint.SetFacility(w.facility);
        waypoint.SetCity(w.city);
        waypoint.SetAddress(w.address);
        waypoint.SetCrossRoad(w.crossRoad);
        if (type == 110) {
            waypoint.SetTemperature(Float(w.temperature));
            waypoint.SetTime(ioa::ToOptionalTime(w.time));
            waypoint.SetCategories(w.category);
        }
        break;
    }
    default: { // 150 to 155: the fixtures keep the place names only for type 1
        const auto t = TypeOf(type, w.wptClass);
        key.SetType(t);
        key.SetCountryCode(w.country);
        // An empty comment falls back to the facility, except under D150.
        waypoint.SetComment(w.comment.empty() && type != 150 ? w.facility : w.comment);
        waypoint.SetFacility(w.facility);
        waypoint.SetCity(w.city);
        waypoint.SetState(w.state);
        if (t == 1)
            waypoint.SetPosition(geo::Position_t(w.lat, w.lon, double(w.altitude16)));
        if (type != 150)
            proximity();
        if (type >= 154)
            waypoint.SetSymbol(Symbol(w.symbol, type));
        if (type == 155)
            waypoint.SetDisplayMode(Display(w.display, type));
        break;
    }
    }
}

// Copies every link field into a leg; the caller adds the great-circle points.
gdb::Path_t Leg(const sim::Link_t& link)
{
    gdb::Path_t leg;
    leg.SetType(link.linkClass);
    leg.SetDirection(link.direction);
    leg.SetLinkCode(link.code);
    leg.SetLinkWord1(link.word1);
    leg.SetLinkWord2(link.word2);
    leg.SetSubclassBytes(std::vector<std::uint8_t>(link.subclass.begin(), link.subclass.end()));
    leg.SetIdent(link.ident);
    return leg;
}

// D300 points have no altitude, only D301 and D302 carry depth, and only D302 carries temperature.
gdb::Trackpoint_t Point(std::uint16_t type, const sim::TrackPoint_t& p)
{
    return gdb::Trackpoint_t(geo::Position_t(p.lat, p.lon, type == 300 ? glo::Optional_t<double>() : Float(p.altitude)),
                             ioa::ToOptionalTime(p.time),
                             type == 301 || type == 302 ? Float(p.depth) : glo::Optional_t<double>(),
                             type == 302 ? Float(p.temperature) : glo::Optional_t<double>());
}

// ---- scenarios -----------------------------------------------------------------------------

struct Scenario {
    const char* name;
    const char* protocols;
};

// Lets gtest print a scenario as its name followed by its protocols.
void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name << " (" << s.protocols << ")";
}

// One entry per waypoint layout and per proximity, category, route and track combination; each
// name becomes part of a test name.
const Scenario Scenarios[] = {
    {"D100", "A010 A100 D100"},
    {"D101", "A010 A100 D101"},
    {"D102", "A010 A100 D102"},
    {"D103", "A010 A100 D103"},
    {"D104", "A010 A100 D104"},
    {"D105", "A010 A100 D105"},
    {"D106", "A010 A100 D106"},
    {"D107", "A010 A100 D107"},
    {"D108", "A010 A100 D108"},
    {"D109", "A010 A100 D109"},
    {"D109_A904", "A010 A100 D109 A904"},
    {"D110", "A010 A100 D110"},
    {"D150", "A010 A100 D150"},
    {"D151", "A010 A100 D151"},
    {"D152", "A010 A100 D152"},
    {"D154", "A010 A100 D154"},
    {"D155", "A010 A100 D155"},
    {"A400_D400", "A010 A100 D101 A400 D400"},
    {"A400_D403", "A010 A100 D103 A400 D403"},
    {"A101_D120", "A010 A100 D110 A101 D120"},
    {"A200_D200", "A010 A200 D200 D100"},
    {"A200_D201", "A010 A200 D201 D108"},
    {"A200_D202", "A010 A200 D202 D110"},
    {"A201_D200", "A010 A201 D200 D106 D210"},
    {"A201_D201", "A010 A201 D201 D109 D210"},
    {"A201_D202", "A010 A201 D202 D110 D210"},
    {"A300_D300", "A010 A300 D300"},
    {"A300_D301", "A010 A300 D301"},
    {"A300_D302", "A010 A300 D302"},
    {"A300_D303", "A010 A300 D303"},
    {"A301_D310", "A010 A301 D310 D301"},
    {"A301_D311", "A010 A301 D311 D300"},
    {"A301_D312", "A010 A301 D312 D302"},
    {"A302_D310", "A010 A302 D310 D303"},
    {"A302_D312", "A010 A302 D312 D301"},
};

sim::DataSetup_t Fixture(const std::string& protocols)
{
    sim::DataSetup_t s;
    s.protocols = protocols;
    // TypesOf gives the layout number of each data kind the protocol list names, and 0 where a
    // kind is absent.
    const sim::DataTypes_t t = sim::Data_t::TypesOf(protocols);
    if (t.waypoint != 0) {
        s.waypoints.push_back(UserWaypoint(t.waypoint, "ALPHA", 0x10000000, -0x20000000));
        s.waypoints.push_back(OtherWaypoint(t.waypoint));
    }
    if (t.proximity != 0)
        s.proximity.push_back(UserWaypoint(t.proximity, "PRXONE", 0x01000000, 0x02000000));
    if (t.category != 0) {
        // Sixteen categories with only the second and third named. The empty first one leaves the
        // stored default, as the test checks after the receive.
        s.categories.assign(16, "");
        s.categories[1] = "HOME";
        s.categories[2] = "WORK";
    }
    if (t.routeProtocol != 0) {
        const std::uint16_t w = t.routeWaypoint;
        const sim::Waypoint_t p1 = UserWaypoint(w, "RP1", 0x08000000, 0x01000000);
        const sim::Waypoint_t p2 = UserWaypoint(w, "RP2", 0x08100000, 0x01200000);
        const sim::Waypoint_t p3 = UserWaypoint(w, "RP3", 0x08200000, 0x01100000);
        sim::Link_t l1;
        l1.linkClass = 1;
        l1.direction = 2;
        l1.code = 5;
        l1.word1 = 11;
        l1.word2 = 12;
        l1.subclass = {9, 8, 7, 6, 5, 4, 3, 2};
        l1.ident = "HIGHWAY 1";
        sim::Link_t l2;
        l2.linkClass = 2;
        l2.ident = "LANE";
        // Two routes that share RP2, each with two points and so one link; ROUTE A is numbered 0,
        // the active route.
        s.routes.push_back(sim::Route_t{{0, "ROUTE A"}, {p1, p2}, {l1}});
        s.routes.push_back(sim::Route_t{{1, "ROUTE B"}, {p2, p3}, {l2}});
    }
    if (t.trackProtocol != 0) {
        // TRACK ONE has three points 0x1000 apart in latitude and 60 apart in time. TRACK TWO has
        // two points with time 0 that differ in longitude.
        sim::TrackPoint_t p{0x04000000, 0x05000000, 0x21000000, 10.5f, 2.5f, 18.0f, 0, 1};
        std::vector<sim::TrackPoint_t> one{p};
        for (int i = 1; i < 3; ++i) {
            p.lat += 0x1000;
            p.time += 60;
            p.newTrack = 0;
            one.push_back(p);
        }
        p.time = 0; // no time
        p.newTrack = 1;
        std::vector<sim::TrackPoint_t> two{p};
        p.lon -= 0x2000;
        p.newTrack = 0;
        two.push_back(p);
        s.tracks.push_back(sim::Track_t{{1, 3, "TRACK ONE", 3}, one});
        s.tracks.push_back(sim::Track_t{{0, 9, "TRACK TWO", 7}, two});
    }
    return s;
}

// The fixture's records as the program must store them.
std::unique_ptr<gdb::Database_t> Expected(const sim::DataSetup_t& s)
{
    const sim::DataTypes_t t = sim::Data_t::TypesOf(s.protocols);
    const bool a904 = s.protocols.find("A904") != std::string::npos;
    auto result = EmptyDatabase();
    gdb::Database_t& db = *result;
    gdb::WaypointId_t key;
    gdb::Waypoint_t waypoint;
    // Only the first waypoint of a name is inserted, as the reception keeps the first. key and
    // waypoint keep the last converted record even when it is not inserted, and the route loop
    // reads its position.
    auto insert = [&](std::uint16_t type, const sim::Waypoint_t& w) {
        ToDatabase(type, a904, w, key, waypoint);
        if (!db.HasWaypoint(key.GetName()))
            db.InsertWaypoint(key, waypoint);
    };
    // Proximity waypoints go in first, so a waypoint of the same name in the waypoint list is not
    // inserted again.
    for (const auto& w : s.proximity)
        insert(t.proximity, w);
    for (const auto& w : s.waypoints)
        insert(t.waypoint, w);
    for (const auto& r : s.routes) {
        gdb::Route_t route;
        glo::Optional_t<geo::Position_t> last;
        for (std::size_t i = 0; i < r.points.size(); ++i) {
            insert(t.routeWaypoint, r.points[i]);
            // Under A201 the point at index i > 0 comes with the link before it. The leg also gets
            // the great-circle points from the previous position to this one.
            gdb::Path_t leg = t.routeProtocol == 201 && i > 0 ? Leg(r.links[i - 1]) : gdb::Path_t();
            if (last.IsSet())
                leg.SetPoints(geo::GreatCirclePoints(geo::Segment_t(last.Get(), waypoint.GetPosition())));
            route.AppendWaypoint(key, leg);
            last = waypoint.GetPosition();
        }
        // Under D200 the route goes in under a default id; other headers give the header's ident
        // with number 0.
        const gdb::RouteId_t key = t.routeHeader == 200 ? gdb::RouteId_t() : gdb::RouteId_t(gdb::Name_t(r.header.ident), 0);
        const auto inserted = db.InsertRoute(key, route);
        // Only A200 routes numbered 0 whose header is not D202 get an Rt0 entry, with extra byte
        // 0.
        if (t.routeProtocol == 200 && t.routeHeader != 202 && r.header.number == 0)
            db.InsertRt0(gdb::Rt0Entry_t(inserted->first, 0));
    }
    unsigned a300 = 0;
    for (const auto& tr : s.tracks) {
        gdb::Track_t track;
        std::string name;
        // A300 has no track headers, so tracks take the names Track 001, Track 002 in order. D311
        // tracks use their index, and the other headers give the ident, display flag and colour.
        if (t.trackProtocol == 300) {
            name = "Track 00" + std::to_string(++a300);
        } else if (t.trackHeader == 311) {
            name = std::to_string(tr.header.index);
        } else {
            name = tr.header.ident;
            track.SetDisplay(tr.header.display != 0);
            track.SetColor(tr.header.color + 1u); // both colour tables start at database colour 1
        }
        for (const auto& p : tr.points)
            track.Append(Point(t.trackPoint, p));
        db.InsertTrack(gdb::TrackId_t(gdb::Name_t(name)), track);
    }
    return result;
}

// What the receiver decodes of a record it was sent: the fields the layout carries.
sim::Waypoint_t AsSent(std::uint16_t type, const sim::Waypoint_t& w)
{
    // Encodes with the receiver's layout and decodes the result back, so fields the layout lacks
    // come back as the decoder leaves them.
    return *sim::DecodeWaypoint(type, sim::EncodeWaypoint(type, w));
}

// Whether a record is a user waypoint, judged by its class in this layout; layouts without a class
// count every record as one.
bool UserType(std::uint16_t type, const sim::Waypoint_t& w)
{
    switch (type) {
    case 106:
    case 108:
    case 109:
    case 110:
        return w.wptClass == 0;
    case 150:
    case 152:
    case 154:
    case 155:
        return w.wptClass == 4;
    case 151:
        return w.wptClass == 2;
    default:
        return true;
    }
}

class ChannelScenario : public ::testing::TestWithParam<std::tuple<Line_t, Scenario>> {
protected:
    // Fails the test if the code page could not be set, then resets the category names.
    void SetUp() override
    {
        ASSERT_TRUE(codePageChosen);
        ResetCategories();
    }
    Line_t Line() const { return std::get<0>(GetParam()); }
    const Scenario& Case() const { return std::get<1>(GetParam()); }
};

TEST_P(ChannelScenario, ReceiveEqualsTheRecordsAndSendGivesThemBack)
{
    const sim::DataSetup_t fixture = Fixture(Case().protocols);
    const sim::DataTypes_t t = sim::Data_t::TypesOf(fixture.protocols);
    const auto expectedDb = Expected(fixture);
    const gdb::Database_t& expected = *expectedDb;
    const auto receivedDb = EmptyDatabase();
    gdb::Database_t& received = *receivedDb;
    {
        Session_t session(Line(), fixture);
        session.channel->ReceiveWaypoints(received, session.progress);
        session.channel->ReceiveRoutes(received, session.progress);
        session.channel->ReceiveTracks(received, session.progress);
        // Each reception counts all of its records, so done must reach total.
        EXPECT_EQ(session.progress.GetDone(), session.progress.GetTotal());
    }
    EXPECT_EQ(Dump(received), Dump(expected));
    if (t.category != 0) {
        std::vector<std::string> texts = CategoryTexts();
        EXPECT_EQ(texts[0], "Category 1") << "an empty name leaves the stored one";
        EXPECT_EQ(texts[1], "HOME");
        EXPECT_EQ(texts[2], "WORK");
    }

    sim::DataSetup_t empty;
    empty.protocols = fixture.protocols;
    // A second session with no data, so the receiver holds only what the channel sends.
    Session_t session(Line(), empty);
    session.channel->SendWaypoints(expected, session.progress);
    session.channel->SendRoutes(expected, session.progress);
    session.channel->SendTracks(expected, session.progress);
    // The number of completions to wait for, one per kind sent: proximity, waypoints, categories,
    // routes, and tracks except under A302.
    const std::size_t kinds = (fixture.proximity.empty() ? 0 : 1) + (t.waypoint != 0 ? 1 : 0) +
                              (t.category != 0 ? 1 : 0) + (fixture.routes.empty() ? 0 : 1) +
                              (fixture.tracks.empty() || t.trackProtocol == 302 ? 0 : 1);
    ASSERT_TRUE(session.receiver.Data().WaitCompletions(kinds, 5000));
    const sim::DataUpload_t upload = session.receiver.Data().Upload();
    EXPECT_TRUE(upload.undecodable.empty());

    // Waypoints: the user waypoints in name order; as proximity waypoints those with a distance.
    std::vector<std::pair<sim::Waypoint_t, bool>> users; // the record, whether it has a distance
    // Every proximity record counts as having a distance. A user waypoint counts as one when its
    // encoded proximity is nonzero. Non-user waypoints are not expected back.
    for (const auto& w : fixture.proximity)
        users.emplace_back(w, true);
    for (const auto& w : fixture.waypoints)
        if (UserType(t.waypoint, w))
            users.emplace_back(w, AsSent(t.waypoint, w).proximity != 0);
    // The upload is expected in name order, so the expectation is sorted by ident.
    std::sort(users.begin(), users.end(), [](const auto& a, const auto& b) { return a.first.ident < b.first.ident; });
    std::vector<sim::Waypoint_t> wantWaypoints, wantProximity;
    for (const auto& [w, distance] : users) {
        if (t.waypoint != 0)
            wantWaypoints.push_back(AsSent(t.waypoint, w));
        if (t.proximity != 0 && distance)
            wantProximity.push_back(AsSent(t.proximity, w));
    }
    if (t.waypoint != 0) {
        EXPECT_EQ(upload.waypoints, wantWaypoints);
    }
    EXPECT_EQ(upload.proximity, wantProximity);
    if (t.category != 0) {
        EXPECT_EQ(upload.categories, fixture.categories);
    }

    std::vector<sim::Route_t> wantRoutes;
    for (const auto& r : fixture.routes) {
        sim::Route_t want;
        // The header as the layout carries it; D202 headers are expected with number 0.
        want.header = *sim::DecodeRouteHeader(t.routeHeader, sim::EncodeRouteHeader(t.routeHeader, r.header));
        if (t.routeHeader == 202)
            want.header.number = 0;
        for (const auto& p : r.points)
            want.points.push_back(AsSent(t.routeWaypoint, p));
        // Links are expected only under A201; otherwise the expected route has none.
        if (t.routeProtocol == 201)
            want.links = r.links;
        wantRoutes.push_back(want);
    }
    EXPECT_EQ(upload.routes.size(), wantRoutes.size());
    for (std::size_t i = 0; i < std::min(upload.routes.size(), wantRoutes.size()); ++i) {
        EXPECT_EQ(upload.routes[i].header, wantRoutes[i].header) << "route " << i;
        EXPECT_EQ(upload.routes[i].points, wantRoutes[i].points) << "route " << i;
        EXPECT_EQ(upload.routes[i].links, wantRoutes[i].links) << "route " << i;
    }

    std::vector<sim::Track_t> wantTracks;
    for (const auto& tr : fixture.tracks) {
        sim::Track_t want;
        // A300 tracks have no header, so their expected header stays default.
        if (t.trackProtocol != 300) {
            want.header = *sim::DecodeTrackHeader(t.trackHeader, sim::EncodeTrackHeader(t.trackHeader, tr.header));
            if (t.trackHeader == 311)
                want.header.index = 0; // the program's D311 header always carries index 0
        }
        for (const auto& p : tr.points)
            want.points.push_back(*sim::DecodeTrackPoint(t.trackPoint, sim::EncodeTrackPoint(t.trackPoint, p)));
        wantTracks.push_back(want);
    }
    if (t.trackProtocol == 302)
        wantTracks.clear(); // A302 is never used for sending
    EXPECT_EQ(upload.tracks, wantTracks);
}

// Every scenario runs over both lines, and each test name joins the line name and the scenario
// name.
INSTANTIATE_TEST_SUITE_P(Lines, ChannelScenario,
                         ::testing::Combine(::testing::Values(Line_t::Pty, Line_t::Usb),
                                            ::testing::ValuesIn(Scenarios)),
                         [](const auto& info) {
                             return std::string(test::LineName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
