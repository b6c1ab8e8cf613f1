// Names of the program's code page between a Pocket PC handheld and the GPS database: a receive
// stores each name as the handheld holds it, or cut to its valid start and given a free name
// when it is no text of the code page; a send writes each name whole and its receive gives it
// back. An image file named by a text of the page lies under its UTF-8 name, and a desktop folder
// named so is told as the text it is. The program runs these under each code page it is tried
// with.

#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"
#include "tests/gdx/GDX_PpdFixture.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/Room.h"
#include "win/WIN_Disk.h"
#include "win/WIN_SmartTempFile.h"

#include <map>

namespace {

using namespace ppdtest;

std::map<std::string, std::int32_t> WaypointNames(const gdb::Database_t& database)
{
    std::map<std::string, std::int32_t> names;
    for (const auto& [key, waypoint] : database.GetWaypoints())
        names[key.GetName().GetText()] = waypoint.GetPosition().GetLatitude();
    return names;
}

std::map<std::string, std::uint32_t> TrackNames(const gdb::Database_t& database)
{
    std::map<std::string, std::uint32_t> names;
    for (const auto& [key, track] : database.GetTracks())
        names[key.GetText()] = track.GetSummary().count;
    return names;
}

TEST_F(PpdTransfer, NamesOfTheCodePageAreReceivedAndSentWhole)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    // One waypoint and one track per row, numbered by the row; "Dock" holds the name a cut name
    // falls back to.
    std::string waypoints = "ident=Dock\tlat=100\tlon=100\n";
    std::string tracks = "track\t1\t4\tDock\npoint\t1\t1\t4294967295\t-\t-\t1\n";
    std::map<std::string, std::int32_t> expectedWaypoints = {{"Dock", 100}};
    std::map<std::string, std::uint32_t> expectedTracks = {{"Dock", 1}};
    std::int32_t number = 0;
    for (const test::CodePageText_t& row : rows) {
        ++number;
        waypoints += "ident=" + row.text + "\tlat=" + std::to_string(number) + "\tlon=0\n";
        tracks += "track\t1\t4\t" + row.text + "\n";
        for (std::int32_t i = 0; i <= number; ++i)
            tracks += "point\t" + std::to_string(i) + "\t0\t4294967295\t-\t-\t" + (i == 0 ? "1" : "0") + "\n";
        if (test::IsValid(row)) {
            expectedWaypoints[row.text] = number;
            expectedTracks[row.text] = static_cast<std::uint32_t>(number + 1);
        } else if (row.validPrefix.empty()) {
            // No rule can save the name: a generated one, and the unnamed track's text.
            expectedWaypoints["In001"] = number;
            expectedTracks[Text(7576)] = static_cast<std::uint32_t>(number + 1);
        } else {
            expectedWaypoints[row.validPrefix + "1"] = number;
            expectedTracks[row.validPrefix + " 001"] = static_cast<std::uint32_t>(number + 1);
        }
    }
    handheld.Put("waypoints", waypoints);
    handheld.Put("tracks", tracks);

    gdb::Database_t received(gdb::Name_t("In"), 15);
    ASSERT_EQ(RunDialog(1, received, {1, 3}), tui::IdOk);
    EXPECT_EQ(WaypointNames(received), expectedWaypoints);
    EXPECT_EQ(TrackNames(received), expectedTracks);
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());

    // What was received goes back whole, and comes back the same.
    handheld.Put("waypoints", "");
    handheld.Put("tracks", "");
    ASSERT_EQ(RunDialog(0, received, {5, 7}), tui::IdOk);
    const std::string sentWaypoints = handheld.Get("waypoints");
    const std::string sentTracks = handheld.Get("tracks");
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        EXPECT_NE(sentWaypoints.find("ident=" + row.text + "\t"), std::string::npos) << sentWaypoints;
        EXPECT_NE(sentTracks.find("\t" + row.text + "\n"), std::string::npos) << sentTracks;
    }
    gdb::Database_t again(gdb::Name_t("In"), 15);
    ASSERT_EQ(RunDialog(1, again, {1, 3}), tui::IdOk);
    EXPECT_EQ(WaypointNames(again), expectedWaypoints);
    EXPECT_EQ(TrackNames(again), expectedTracks);
}

// The map image is built in the image file before it is copied: named by a text of the code
// page, the file lies under the text's UTF-8 name and the handheld gets what was built there.
TEST_F(PpdTransfer, AnImageFileNamedByATextOfTheCodePageLiesUnderItsUtf8Name)
{
    gdb::Database_t database(gdb::Name_t("Maps"), 15);
    for (const test::CodePageText_t& row : test::CodePageTexts(glo::SystemLocale().CodePage().Number())) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        imagePath = folder.Path() / glo::TextPath(row.text);
        handheld.Put("loc/1/image", "previous");
        ASSERT_EQ(RunDialog(0, database, {23}, Location(1)), tui::IdOk);
        const std::string image = handheld.Get("loc/1/image");
        EXPECT_GT(image.size(), 512u);
        EXPECT_EQ(test::ReadHostFile(folder / row.utf8), image);
        fs::remove(folder / row.utf8);
        EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
    EXPECT_TRUE(seen.Boxes().empty()) << testing::PrintToString(seen.Boxes());
}

// A desktop without room for the map image is named in the message as the text of the code
// page it is.
TEST_F(PpdTransfer, ADesktopWithoutRoomIsToldAsTheTextOfTheCodePageItIs)
{
    const std::string desktop = glo::PathText(win::ApplicationTempFolder());
    ASSERT_NE(desktop.find(test::FolderText(glo::SystemLocale().CodePage().Number()).text), std::string::npos)
        << desktop;
    handheld.Put("loc/1/image", "previous");
    gdb::Database_t database(gdb::Name_t("Maps"), 15);
    test::Room_t room(0);
    const win::VolumesOverride_t seam(room);
    EXPECT_NE(RunDialog(0, database, {23}, Location(1)), tui::IdOk);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(5747, GLO_HERE).Format(desktop, GLO_HERE)});
    EXPECT_EQ(handheld.Get("loc/1/image"), "previous");
}

} // namespace
