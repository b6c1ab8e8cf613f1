// Names under a double-byte code page: valid ones are stored as they are, a name that is no text
// of the code page (a lead byte without its trail byte) is cut to its valid start and given a
// free name where the rules of received names say so.

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_StringResource.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/adm/ADM_TestRecords.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

using namespace admtest;

void Read(gdb::Database_t& db, const std::string& bytes)
{
    admtest::Image image(nullptr, 64);
    image.Put("F.DAT", bytes);
    dsk::File_t file = image.Open("F.DAT", dsk::File_t::ModeRead);
    thr::Progress_t progress;
    adm::FileReader_t(db).Read(file, progress);
}

TEST(DoubleByteNames, NamesThatAreNoTextOfTheCodePageAreCutAndGivenFreeNames)
{
    const std::string a = "\x82\xa0"; // one two-byte character
    gdb::Database_t db(gdb::Name_t("Test"), 10);
    // A waypoint whose cut name is taken, or left empty, gets a free name; a valid name the file
    // holds whole keeps its place whatever comes before it.
    Read(db, WaypointFile({{"Dock\x82", 2, 2}, {"\x82", 3, 3}, {a + "1", 4, 4}, {"Dock", 1, 1}}));
    std::map<std::string, std::int32_t> waypoints;
    for (const auto& [key, waypoint] : db.GetWaypoints())
        waypoints[key.GetName().GetText()] = waypoint.GetPosition().GetLatitude();
    EXPECT_EQ(waypoints, (std::map<std::string, std::int32_t>{{"Dock", 1}, {"Dock1", 2}, {"Test001", 3}, {a + "1", 4}}));

    // Routes: a cut name, and one no rule can save, which is named from its end points; a cut
    // point name left empty gets a free name.
    Read(db, RouteFile({{"Trip\x82", {{"P", 0, 5, 5}, {"\x82", 0, 6, 6}}}, {"\x82", {{"P", 0, 5, 5}, {"Q", 0, 7, 7}}}}));
    std::vector<std::string> routes;
    for (const auto& [key, route] : db.GetRoutes())
        routes.push_back(key.GetName().GetText() + ":" + std::to_string(route.GetPoints().size()));
    ASSERT_EQ(routes.size(), 2u);
    const auto trip = std::find(routes.begin(), routes.end(), "Trip:2");
    ASSERT_NE(trip, routes.end());
    const std::string& automatic = routes[trip == routes.begin() ? 1 : 0];
    EXPECT_NE(automatic.find("P"), std::string::npos) << automatic;
    EXPECT_NE(automatic.find("Q"), std::string::npos) << automatic;
    EXPECT_TRUE(db.HasWaypoint(gdb::Name_t("Test002")));

    // Tracks: a cut name, and one left empty, which takes the name of an unnamed track.
    Read(db, TrackFile({Steps("Log\x82", 2), Steps("\x82", 2), Steps(a, 2)}));
    std::vector<std::string> tracks;
    for (const auto& [key, track] : db.GetTracks())
        tracks.push_back(key.GetText());
    std::sort(tracks.begin(), tracks.end());
    std::vector<std::string> expected = {"Log", glo::StringResource_t(7576, GLO_HERE).GetText(), a};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tracks, expected);
}

} // namespace
