// Received names under a double-byte system code page (932), over a pseudo-terminal and over USB:
// a name that is not valid text (it ends in a lead byte) is cut to its valid start before it
// reaches the database, and the names taken meanwhile push it to a free one; route waypoints that
// give the name as received refer to the stored waypoint; category names are cut without splitting
// a character.

#include "IOG_ChannelKit.h"

#include "gdb/GDB_Registry.h"
#include "glo/GLO_Locale.h"
#include "tests/support/SimDataReceiver.h"

#include <cstdlib>

namespace {

using namespace iog_test;
using test::Line_t;

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();
const test::RegistryFolder& registry = Registry();

const std::string Lead = "\x82";         // a lead byte without its trail byte
const std::string HiraganaA = "\x82\xA0"; // a whole double-byte character

// A D108 user waypoint.
const auto Rich = [](const std::string& ident, std::int32_t lat, std::int32_t lon = 0) {
    return test::SimWaypoint(ident, lat, lon);
};

std::vector<std::string> PointNames(const gdb::Database_t& db, const std::string& route)
{
    std::vector<std::string> names;
    const auto found = db.GetRoutes().Find(gdb::RouteId_t(gdb::Name_t(route), 0));
    if (found == db.GetRoutes().end())
        return {"no route " + route};
    for (const auto& p : found->second.GetPoints())
        names.push_back(p.GetWaypoint().GetName().GetText());
    return names;
}

class ChannelDoubleByte : public ::testing::TestWithParam<Line_t> {};

TEST_P(ChannelDoubleByte, InvalidNamesAreCutAndKeptApart)
{
    ASSERT_TRUE(codePageChosen);
    ASSERT_EQ(glo::SystemLocale().CodePage().Number(), 932u);
    sim::DataSetup_t data;
    data.protocols = "A010 A100 D108 A200 D202 D108 A301 D310 D300";
    data.waypoints = {Rich("AB", 1), Rich("AB" + Lead, 2), Rich("CD" + Lead, 3), Rich(HiraganaA + Lead, 4)};
    // The first route names the waypoints as the receiver gave them; the second brings a route
    // waypoint whose name is not valid text, twice.
    data.routes = {sim::Route_t{{0, "FIRST"}, {Rich("AB" + Lead, 2), Rich("CD" + Lead, 3)}, {}},
                   sim::Route_t{{0, "R" + Lead}, {Rich("EF" + Lead, 5), Rich("AB", 1), Rich("EF" + Lead, 5)}, {}}};
    sim::TrackPoint_t p;
    p.newTrack = 1;
    data.tracks = {sim::Track_t{{1, 0, "T" + Lead, 0}, {p}}};
    Session_t s(GetParam(), data);
    const auto db = EmptyDatabase();
    s.channel->ReceiveWaypoints(*db, s.progress);
    s.channel->ReceiveRoutes(*db, s.progress);
    s.channel->ReceiveTracks(*db, s.progress);

    std::vector<std::string> names;
    for (const auto& [key, waypoint] : db->GetWaypoints())
        names.push_back(key.GetName().GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"AB", "AB1", "CD", "EF", HiraganaA}));
    EXPECT_EQ(db->GetWaypoints().Find(WaypointKey("AB1"))->second.GetPosition().GetLatitude(), 2)
        << "the cut name was taken: a free one";
    const auto& renames = s.channel->GetRenameMap();
    EXPECT_EQ(renames.at("AB" + Lead).GetText(), "AB1");
    EXPECT_EQ(renames.at("EF" + Lead).GetText(), "EF") << "a route waypoint's cut name is noted too";

    EXPECT_EQ(PointNames(*db, "FIRST"), (std::vector<std::string>{"AB1", "CD"}));
    EXPECT_EQ(PointNames(*db, "R"), (std::vector<std::string>{"EF", "AB", "EF"}))
        << "the route's own name is cut too";
    EXPECT_TRUE(db->HasTrack(gdb::Name_t("T")));
}

TEST_P(ChannelDoubleByte, CategoryNamesAreCutWithoutSplittingACharacter)
{
    sim::DataSetup_t data;
    data.protocols = "A010 A101 D120";
    data.categories = {std::string(15, 'C') + HiraganaA, std::string(14, 'D') + HiraganaA + "X"};
    Session_t s(GetParam(), data);
    const auto db = EmptyDatabase();
    s.channel->ReceiveWaypoints(*db, s.progress);
    const auto& names = gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames();
    EXPECT_EQ(names[0]->GetValue(), std::string(15, 'C'));
    EXPECT_EQ(names[1]->GetValue(), std::string(14, 'D') + HiraganaA);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChannelDoubleByte, ::testing::Values(Line_t::Pty, Line_t::Usb),
                         [](const auto& info) { return std::string(test::LineName(info.param)); });

} // namespace
