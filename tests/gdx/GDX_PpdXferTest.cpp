// The Pocket PC transfers behind their dialog against the simulated handheld process: a receive
// of the data file, waypoints, categories and tracks; a send of the map image, the user
// waypoints, the categories and the tracks, each checked against what the handheld then holds;
// records left out and counted; a receive of nothing; a cancel during the image copy; the
// handheld's failures as messages.

#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_SizeMessage.h"
#include "sim/handheld/SIM_Handheld.h"
#include "tests/gdx/GDX_PpdFixture.h"
#include "win/WIN_SmartTempFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace ppdtest;

TEST_F(PpdTransfer, AReceiveBringsTheDataFileWaypointsCategoriesAndTracks)
{
    // The data file goes under location 1, the same location the dialog is given below.
    handheld.Put("loc/1/data", DataFile("TVA_maps_volume_products.TVA"));
    // Of these five records, "home" counts as a duplicate of HOME, BAD does not decode, and GONE
    // is refused by the line below. That leaves HOME and PIER, and makes the count of 2 in the
    // message.
    handheld.Put("waypoints", "ident=HOME\tlat=536870912\tlon=-536870912\tcmt=first\n"
                              "ident=home\tlat=1\tlon=2\tcmt=second of the name\n"
                              "ident=BAD\tdtype=2\n"
                              "ident=PIER\tlat=-1000\tlon=2000\n"
                              "ident=GONE\n");
    // The fifth GetWaypoint call, the one for GONE, is answered with size 0.
    handheld.Config("answer-size GetWaypoint 0 5\n");
    // The second name has 17 characters and arrives cut to 16. The handheld sends only two names,
    // so the third keeps the fixture's Cat3.
    handheld.Put("categories", "Home\n" + std::string(17, 'Q') + "\n");
    std::string tracks = "track\t1\t4\tRIDGE\n";
    // 1200 points with new-track flags at 0 and 700. They split into a track of 700 points (0 to
    // 699) and one of 500. The EMPTY track has no points and adds no database track.
    for (int i = 0; i < 1200; ++i)
        tracks += "point\t" + std::to_string(i) + "\t" + std::to_string(-i) + "\t4294967295\t-\t-\t" +
                  (i == 0 || i == 700 ? "1" : "0") + "\n";
    tracks += "track\t1\t255\tEMPTY\n";
    handheld.Put("tracks", tracks);

    // No panel: the receive of the data file needs the location the dialog is given.
    auto database = std::make_unique<gdb::Database_t>(gdb::Name_t("In"), 15);
    // Direction 1 is a receive. Map type 23 is asked for together with waypoints and tracks.
    ASSERT_EQ(RunDialog(1, *database, {1, 3, 23}, Location(1)), tui::IdOk);
    EXPECT_EQ(database->GetMaps().size(), 2u);
    ASSERT_EQ(database->GetWaypoints().size(), 2u);
    EXPECT_EQ(database->GetWaypoints().begin()->second.GetComment(), "first") << "the first of equal names wins";
    auto names = gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames();
    EXPECT_EQ(names[0]->GetValue(), "Home");
    EXPECT_EQ(names[1]->GetValue(), std::string(16, 'Q'));
    EXPECT_EQ(names[2]->GetValue(), "Cat3");
    // A new-track flag inside the handheld's track starts a second database track.
    ASSERT_EQ(database->GetTracks().size(), 2u);
    std::uint32_t points = 0;
    for (const auto& entry : database->GetTracks())
        points += entry.second.GetSummary().count;
    EXPECT_EQ(points, 1200u);
    // The first database track ends just before the flag at index 700.
    EXPECT_EQ(database->GetTracks().begin()->second.GetSummary().count, 700u);
    // The record that did not decode and the one the handheld refused are told of.
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(8221, GLO_HERE).Format(
                                std::vector<std::string>{"Simulated handheld", "2", "0", "0"}, GLO_HERE)});
    // The title is formatted with the handheld's own description, and the done phase is still
    // reached despite the records left out.
    EXPECT_TRUE(seen.Has("title " + glo::StringResource_t(5782, GLO_HERE).Format("Simulated handheld", GLO_HERE)));
    EXPECT_TRUE(seen.Has("done"));
}

TEST_F(PpdTransfer, ABlockOfTrackPointsTheHandheldFailsIsLeftOutAndTheRestStillCome)
{
    // One track of 1200 points comes in blocks of 500, 500 and 200; the point's latitude is its
    // index on the handheld.
    std::string tracks = "track\t1\t4\tRIDGE\n";
    for (int i = 0; i < 1200; ++i)
        tracks += "point\t" + std::to_string(i) + "\t" + std::to_string(-i) + "\t4294967295\t-\t-\t" +
                  (i == 0 ? "1" : "0") + "\n";
    struct Case {
        int failingCall; // the GetTrackPoints call answered short
        std::vector<std::pair<int, int>> kept; // runs of handheld points [first, end) received
    };
    // Worked case: when call 2 is answered short, the block [500, 1000) is lost. Points 0 to 499
    // and 1000 to 1199 remain, 700 in all, and the message's last count is 1.
    const Case cases[] = {
        {1, {{500, 1200}}},
        {2, {{0, 500}, {1000, 1200}}},
        {3, {{0, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        handheld.Put("tracks", tracks);
        handheld.Config("answer-size GetTrackPoints 0 " + std::to_string(c.failingCall) + "\n");
        seen.Clear();
        gdb::Database_t database(gdb::Name_t("In"), 15);
        // A lost block still ends the dialog with IdOk. It is reported only through the counts.
        EXPECT_EQ(RunDialog(1, database, {3}), tui::IdOk);
        std::vector<std::int32_t> expected;
        for (const auto& [first, end] : c.kept)
            for (int i = first; i < end; ++i)
                expected.push_back(i);
        std::vector<std::int32_t> latitudes;
        // Each point's latitude is its handheld index, so joining every track's points in order
        // must give exactly the kept runs.
        for (const auto& entry : database.GetTracks())
            gdb::ForEachAppendedPoint(entry.second, [&](const gdb::Trackpoint_t& point) {
                latitudes.push_back(point.GetPosition().GetLatitude());
            });
        EXPECT_EQ(latitudes.size(), expected.size());
        EXPECT_EQ(latitudes, expected);
        EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(8221, GLO_HERE).Format(
                                    std::vector<std::string>{"Simulated handheld", "0", "0", "1"}, GLO_HERE)})
            << "one block left out";
        EXPECT_TRUE(seen.Has("done"));
    }
}

TEST_F(PpdTransfer, AReceiveOfNothingNamesWhatWasAskedFor)
{
    gdx::PocketPD_t device("Trail Pilot");
    // The handheld holds nothing, so the receive throws and one message is formatted with texts
    // 5767 and 5769 for what was asked for.
    EXPECT_THROW(device.Receive({1, 3}), gdx::IncompleteTransfer_t);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(5763, GLO_HERE).Format(
                                std::vector<std::string>{Text(5767), Text(5769)}, GLO_HERE)});
    EXPECT_FALSE(seen.Has("done")) << "closed before the done phase";
    // Nothing to move at all: the dialog closes quietly.
    seen.Clear();
    // Types 8 and 9 move nothing at all, so the throw comes with no message.
    EXPECT_THROW(device.Receive({8, 9}), gdx::IncompleteTransfer_t);
    EXPECT_TRUE(seen.Boxes().empty());
}

TEST_F(PpdTransfer, ASendPutsTheUserWaypointsCategoriesAndTracksOnTheHandheld)
{
    for (const std::uint32_t version : {100u, 110u}) {
        SCOPED_TRACE(version);
        // The same send runs against both versions; only the categories differ between them.
        handheld.Config("version " + std::to_string(version) + "\n");
        handheld.Put("waypoints", "");
        handheld.Put("tracks", "");
        handheld.Put("categories", "");
        gdb::Database_t database(gdb::Name_t("Out"), 15);
        database.InsertWaypoint(Key("HOME"), Waypoint(536870912, -536870912, "door"));
        // Type 1 marks this waypoint as not the user's, so only HOME and PIER reach the handheld.
        database.InsertWaypoint(Key("KSEA", 1), Waypoint(100, 200, "an airport is not the user's"));
        database.InsertWaypoint(Key("PIER"), Waypoint(-1000, 2000, ""));
        // Point i of LONG lies at latitude 5000 + i and longitude -5000.
        database.InsertTrack(gdb::TrackId_t(gdb::Name_t("LONG")), Track(250, 5000));
        database.InsertTrack(gdb::TrackId_t(gdb::Name_t("NONE")), gdb::Track_t());
        ASSERT_EQ(RunDialog(0, database, {5, 7}), tui::IdOk);

        const auto waypoints = Lines(handheld.Get("waypoints"));
        ASSERT_EQ(waypoints.size(), 2u);
        EXPECT_NE(waypoints[0].find("ident=HOME\tlat=536870912\tlon=-536870912\t"), std::string::npos) << waypoints[0];
        EXPECT_NE(waypoints[0].find("cmt=door\t"), std::string::npos);
        EXPECT_NE(waypoints[1].find("ident=PIER\t"), std::string::npos);
        const auto categories = Lines(handheld.Get("categories"));
        if (version == 100) {
            EXPECT_TRUE(categories.empty()) << "version 100 keeps no categories";
        } else {
            ASSERT_EQ(categories.size(), 16u);
            EXPECT_EQ(categories[15], "Cat16");
        }
        // Each point once, the first with the new-track flag; the empty track announced too.
        const auto tracks = Lines(handheld.Get("tracks"));
        // 252 lines: one header for LONG, 250 points, and one header for the empty NONE track.
        ASSERT_EQ(tracks.size(), 252u);
        EXPECT_EQ(tracks[0], "track\t1\t255\tLONG");
        EXPECT_EQ(tracks[1].substr(0, 16), "point\t5000\t-5000");
        EXPECT_EQ(tracks[1].back(), '1');
        EXPECT_EQ(tracks[101].substr(0, 16), "point\t5100\t-5000") << "no copy where the database's block begins";
        EXPECT_EQ(tracks[250].back(), '0');
        EXPECT_EQ(tracks[251], "track\t1\t255\tNONE");
        EXPECT_TRUE(seen.Boxes().empty());
    }
}

TEST_F(PpdTransfer, WhatTheHandheldRefusesIsCountedAndTheSendIsNotDone)
{
    // The handheld refuses its first waypoint and its first track.
    handheld.Config("refuse-waypoint 1\nrefuse-track 1\n");
    gdb::Database_t database(gdb::Name_t("Out"), 15);
    database.InsertWaypoint(Key("A"), Waypoint(1, 1, ""));
    database.InsertWaypoint(Key("B"), Waypoint(2, 2, ""));
    database.InsertTrack(gdb::TrackId_t(gdb::Name_t("T1")), Track(3, 10));
    database.InsertTrack(gdb::TrackId_t(gdb::Name_t("T2")), Track(3, 20));
    EXPECT_NE(RunDialog(0, database, {1, 3}), tui::IdOk);
    // B remains. The tracks keep one header plus three points, which makes four lines.
    EXPECT_EQ(Lines(handheld.Get("waypoints")).size(), 1u) << "the rest still goes over";
    EXPECT_EQ(Lines(handheld.Get("tracks")).size(), 4u);
    // One waypoint and one track were refused, so the counts are 1, 1 and 0, and the dialog does
    // not end with IdOk.
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{glo::StringResource_t(8221, GLO_HERE).Format(
                                std::vector<std::string>{"Simulated handheld", "1", "1", "0"}, GLO_HERE)});
    EXPECT_FALSE(seen.Has("done"));
}

TEST_F(PpdTransfer, WithoutUserWaypointsTheCategoriesStillGo)
{
    gdb::Database_t database(gdb::Name_t("Out"), 15);
    // Only a type 1 waypoint is in the database, so no waypoint line is written, but all 16
    // category names are.
    database.InsertWaypoint(Key("KSEA", 1), Waypoint(100, 200, ""));
    ASSERT_EQ(RunDialog(0, database, {1}), tui::IdOk);
    EXPECT_TRUE(handheld.Get("waypoints").empty());
    EXPECT_EQ(Lines(handheld.Get("categories")).size(), 16u);
}

TEST_F(PpdTransfer, TheMapImageGoesIntoTheChosenLocation)
{
    handheld.Put("loc/1/image", "previous");
    gdb::Database_t database(gdb::Name_t("Maps"), 15);
    ASSERT_EQ(RunDialog(0, database, {23}, Location(1)), tui::IdOk);
    const std::string image = handheld.Get("loc/1/image");
    EXPECT_GT(image.size(), 512u);
    // The file built at the fixture's imagePath is what the handheld ends up holding.
    EXPECT_EQ(image, test::ReadHostFile(imagePath)) << "the handheld holds the image as built";
    EXPECT_TRUE(seen.Boxes().empty());

    // A location too small for the maps: told before anything is built or written.
    seen.Clear();
    fs::remove(imagePath);
    handheld.Put("loc/0/image", "previous");
    // Room of 10 and 0 is below any image, so the send stops at the size check.
    const ppd::OrbyStorageLocation_t tiny(0, 1, 10, 0, L"Main Memory", L"\\Main");
    EXPECT_NE(RunDialog(0, database, {0}, tiny), tui::IdOk);
    // The whole image against the location's room.
    const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
    const std::uint32_t full = gdx::MapBuilder_t::EstimateImageSize(database, dataFile.GetName(), true);
    EXPECT_EQ(seen.Boxes(), std::vector<std::string>{gdx::FormatSizeMessage(full, 10)});
    // Neither the image file nor the handheld's previous image was touched.
    EXPECT_FALSE(fs::exists(imagePath));
    EXPECT_EQ(handheld.Get("loc/0/image"), "previous");
}

TEST_F(PpdTransfer, ACancelDuringTheImageCopyLeavesThePreviousFile)
{
    handheld.Put("loc/1/image", "previous");
    // The handheld takes its time to open the file, so the Cancel comes while the copy begins.
    handheld.Config("delay OpenLocationForWrite 300\n");
    // The cancelling view presses Cancel when the status text of resource 5718 shows.
    g_cancelAt = 5718;
    gdb::Database_t database(gdb::Name_t("Maps"), 15);
    EXPECT_NE(RunDialog(0, database, {0}, Location(1)), tui::IdOk);
    EXPECT_EQ(handheld.Get("loc/1/image"), "previous");
    EXPECT_TRUE(seen.Boxes().empty()) << "a cancel says nothing";
}

TEST_F(PpdTransfer, TheHandheldsFailuresAreTold)
{
    struct Case {
        const char* config;
        std::string message;
    };
    // Each case has a handheld setting and the one message it must produce. The last three are
    // different faults in the waypoint count or fetch, and all end in the same text naming the
    // device.
    const Case cases[] = {
        {"connect refuse\n", glo::StringResource_t(8214, GLO_HERE).Format(Text(8220), GLO_HERE)},
        {"version 120\ndescription Trail Pilot\n",
         glo::StringResource_t(8215, GLO_HERE).Format(std::vector<std::string>{"Trail Pilot", "Picora"}, GLO_HERE)},
        {"description Trail Pilot\nfail GetWaypointCount 1064\n",
         glo::StringResource_t(8216, GLO_HERE).Format("Trail Pilot", GLO_HERE)},
        {"description Trail Pilot\nraw GetWaypointCount FFFFFFFF\n",
         glo::StringResource_t(8216, GLO_HERE).Format("Trail Pilot", GLO_HERE)},
        {"description Trail Pilot\nhangup GetWaypoint\nraw GetWaypointCount 03000000\n",
         glo::StringResource_t(8216, GLO_HERE).Format("Trail Pilot", GLO_HERE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        handheld.Config(c.config);
        seen.Clear();
        gdb::Database_t database(gdb::Name_t("In"), 15);
        // The same one-type receive runs for every case, and none of them ends with IdOk.
        EXPECT_NE(RunDialog(1, database, {1}), tui::IdOk);
        EXPECT_EQ(seen.Boxes(), std::vector<std::string>{c.message});
    }
}

} // namespace
