// Names of the program's code page written to the four handheld files and read back: every text
// of the page comes back byte for byte, and a name that is no text of the page (which only a
// table of one can hold) reads back as the rules of received names make it, never as a damaged
// file. The program links this with the code page it is run under.

#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/support/CodePageTexts.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using admtest::Key;
using admtest::Point;
using admtest::RouteThrough;
using admtest::TrackOf;

// Written as the data-card send writes them, read as its receive reads them.
std::unique_ptr<gdb::Database_t> WriteThenRead(const gdb::Database_t& db)
{
    admtest::Image image;
    adm::FileWriter_t writer(db);
    const struct {
        const char* name;
        void (adm::FileWriter_t::*operation)(dsk::File_t&, thr::Progress_t&);
    } files[] = {{"USERDATA.PRX", &adm::FileWriter_t::WriteProximityWaypoints},
                 {"USERDATA.WPT", &adm::FileWriter_t::WriteWaypoints},
                 {"USERDATA.RTE", &adm::FileWriter_t::WriteRoutes},
                 {"USERDATA.TRK", &adm::FileWriter_t::WriteTracks}};
    for (const auto& file : files) {
        dsk::File_t handle(file.name, image.Root(), dsk::File_t::ModeWrite);
        thr::Progress_t progress;
        (writer.*file.operation)(handle, progress);
        handle.Close();
    }
    image.Reopen();
    auto fresh = std::make_unique<gdb::Database_t>(gdb::Name_t("Fresh"), 10);
    adm::FileReader_t reader(*fresh);
    for (const auto& file : files) {
        dsk::File_t handle(file.name, image.Root(), dsk::File_t::ModeRead);
        thr::Progress_t progress;
        reader.Read(handle, progress);
    }
    return fresh;
}

TEST(HandheldFileNames, TextsOfTheCodePageComeBackByteForByte)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    ASSERT_FALSE(rows.empty());
    for (const test::CodePageText_t& row : rows) {
        if (!test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        gdb::Database_t db(gdb::Name_t("Unit"), 20);
        db.InsertWaypoint(Key(row.text), Point(0x01000000, 0x02000000, row.text));
        db.InsertWaypoint(Key("ZZ"), Point(0x01100000, 0x02100000, ""));
        // A map point with a proximity alarm carries its texts in the proximity file.
        gdb::WaypointId_t mapPoint = Key(row.text + "M", 9);
        gdb::Waypoint_t shop = Point(0x01200000, 0x02200000, "");
        shop.SetAddress(row.text);
        shop.SetCrossRoad(row.text);
        shop.SetProximityDistance(50.0);
        db.InsertWaypoint(mapPoint, shop);
        db.InsertRoute(gdb::RouteId_t(gdb::Name_t(row.text), 0), RouteThrough(db, {Key(row.text), Key("ZZ")}));
        db.InsertTrack(gdb::TrackId_t(gdb::Name_t(row.text)), TrackOf(3, true, 1));
        db.EndTransaction();

        const std::unique_ptr<gdb::Database_t> back = WriteThenRead(db);
        ASSERT_EQ(back->GetWaypoints().size(), 3u);
        const auto waypoint = back->GetWaypoints().find(Key(row.text));
        ASSERT_NE(waypoint, back->GetWaypoints().end());
        EXPECT_EQ(waypoint->first.GetName().GetText(), row.text);
        EXPECT_EQ(waypoint->second.GetComment(), row.text);
        const auto shopBack = back->GetWaypoints().find(mapPoint);
        ASSERT_NE(shopBack, back->GetWaypoints().end());
        EXPECT_EQ(shopBack->first.GetName().GetText(), row.text + "M");
        EXPECT_EQ(shopBack->second.GetAddress(), row.text);
        EXPECT_EQ(shopBack->second.GetCrossRoad(), row.text);

        ASSERT_EQ(back->GetRoutes().size(), 1u);
        const auto& [routeKey, route] = *back->GetRoutes().begin();
        EXPECT_EQ(routeKey.GetName().GetText(), row.text);
        ASSERT_EQ(route.GetPoints().size(), 2u);
        EXPECT_EQ(route.GetPoints().front().GetWaypoint().GetName().GetText(), row.text);
        ASSERT_EQ(back->GetTracks().size(), 1u);
        EXPECT_EQ(back->GetTracks().begin()->first.GetText(), row.text);
    }
}

TEST(HandheldFileNames, ANameNoTextOfTheCodePageReadsBackAsTheReceivedNameRulesMakeIt)
{
    const auto rows = test::CodePageTexts(glo::SystemLocale().CodePage().Number());
    for (const test::CodePageText_t& row : rows) {
        if (test::IsValid(row))
            continue;
        SCOPED_TRACE(row.name);
        // A name the tables cannot compare stands only in a table of one.
        gdb::Database_t db(gdb::Name_t("Unit"), 20);
        db.InsertWaypoint(Key(row.text), Point(0x01000000, 0x02000000, ""));
        db.InsertTrack(gdb::TrackId_t(gdb::Name_t(row.text)), TrackOf(3, true, 1));
        db.EndTransaction();

        const std::unique_ptr<gdb::Database_t> back = WriteThenRead(db);
        ASSERT_EQ(back->GetWaypoints().size(), 1u);
        const std::string expectedWaypoint = row.validPrefix.empty() ? "Fresh001" : row.validPrefix;
        EXPECT_EQ(back->GetWaypoints().begin()->first.GetName().GetText(), expectedWaypoint);
        ASSERT_EQ(back->GetTracks().size(), 1u);
        const std::string expectedTrack =
            row.validPrefix.empty() ? glo::StringResource_t(7576, GLO_HERE).GetText() : row.validPrefix;
        EXPECT_EQ(back->GetTracks().begin()->first.GetText(), expectedTrack);
    }
}

} // namespace
