// A database written to the four handheld files and read into a fresh database, on images in
// memory and in a host file: equal but for what the format has no field for.

#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "gdb/GDB_Database.h"
#include "geo/GEO_Course.h"
#include "mpl/MPL_FileMedia.h"
#include "tests/adm/ADM_TestDatabase.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

const char* const Files[] = {"USERDATA.PRX", "USERDATA.WPT", "USERDATA.RTE", "USERDATA.TRK"};

using admtest::At;
using admtest::Fill;
using admtest::Key;
using admtest::Point;
using admtest::RouteThrough;
using admtest::TrackOf;

void WriteAll(const gdb::Database_t& db, dsk::Directory_t& root)
{
    adm::FileWriter_t writer(db);
    thr::Progress_t progress;
    const struct {
        const char* name;
        void (adm::FileWriter_t::*operation)(dsk::File_t&, thr::Progress_t&);
    } files[] = {{Files[0], &adm::FileWriter_t::WriteProximityWaypoints},
                 {Files[1], &adm::FileWriter_t::WriteWaypoints},
                 {Files[2], &adm::FileWriter_t::WriteRoutes},
                 {Files[3], &adm::FileWriter_t::WriteTracks}};
    for (const auto& file : files) {
        dsk::File_t handle(file.name, root, dsk::File_t::ModeWrite);
        (writer.*file.operation)(handle, progress);
        handle.Close();
        EXPECT_EQ(progress.GetDone(), progress.GetTotal()) << file.name;
    }
}

std::unique_ptr<gdb::Database_t> ReadAll(dsk::Directory_t& root)
{
    auto db = std::make_unique<gdb::Database_t>(gdb::Name_t("Fresh"), 10);
    adm::FileReader_t reader(*db);
    for (const char* name : Files) {
        dsk::File_t handle(name, root, dsk::File_t::ModeRead);
        thr::Progress_t progress;
        reader.Read(handle, progress);
        EXPECT_EQ(progress.GetDone(), progress.GetTotal()) << name;
    }
    return db;
}

TEST(RoundTrip, TheFourFilesOnAnImageInMemoryGiveTheDatabaseBackTwice)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    admtest::Image first;
    WriteAll(original, first.Root());
    first.Reopen();
    const std::unique_ptr<gdb::Database_t> once = ReadAll(first.Root());
    EXPECT_EQ(gdbtest::ShowAll(*once), gdbtest::ShowAll(original));

    admtest::Image second;
    WriteAll(*once, second.Root());
    const std::unique_ptr<gdb::Database_t> twice = ReadAll(second.Root());
    EXPECT_EQ(gdbtest::ShowAll(*twice), gdbtest::ShowAll(original));
    EXPECT_EQ(twice->GetTracks().find(gdb::TrackId_t(gdb::Name_t("LOG")))->second.GetSummary().count, 101u);
    EXPECT_EQ(twice->GetTracks().find(gdb::TrackId_t(gdb::Name_t("Morning run")))->second.GetSummary().count, 250u);
    for (const char* name : Files)
        EXPECT_EQ(second.Get(name), first.Get(name)) << name;
}

TEST(RoundTrip, TheFourFilesInAMapImageOnAHostFile)
{
    test::TempFolder folder("picora-adm");
    const std::string path = (folder / "card.img").string();
    const thr::Event_t abort(true, false);
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    Fill(original);
    {
        mpl::FileMedia_t media(path, false, "", nullptr, abort);
        admtest::Image image(&media);
        WriteAll(original, image.Root());
        image.Reopen();
    }
    mpl::FileMedia_t media(path, true, "", nullptr, abort);
    dsk::Disk_t* disk = new dsk::Disk_t(media, 8);
    const glo::SmartPtr_t<dsk::Disk_t> held(disk);
    const std::unique_ptr<gdb::Database_t> read = ReadAll(disk->GetPartition(0).GetRootDirectory());
    EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(original));
}

TEST(RoundTrip, WhatTheFormatHasNoFieldForIsLost)
{
    gdb::Database_t original(gdb::Name_t("Original"), 10);
    gdb::WaypointId_t key = Key("RICH", 4);
    key.SetCountryCode("GB");
    key.SetAlternateSubclassWord2(99);
    gdb::Waypoint_t rich = Point(1000, 2000, "c");
    rich.SetPosition(geo::Position_t(1000, 2000, 55.0));
    rich.SetCity("City");
    rich.SetState("State");
    rich.SetFacility("Facility");
    rich.SetColor(3);
    rich.SetEstimatedTimeEnRoute(60.0);
    rich.SetExtraText1("one");
    rich.SetExtraText2("two");
    rich.SetCategories(0x5);
    rich.SetProximityDistance(10.0);
    original.InsertWaypoint(key, rich);
    gdb::Track_t track;
    track.SetColor(3);
    track.Append(gdb::Trackpoint_t(geo::Position_t(1, 1, 12.0), At(5), {}, {}));
    original.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), track);

    admtest::Image image;
    WriteAll(original, image.Root());
    const std::unique_ptr<gdb::Database_t> read = ReadAll(image.Root());

    gdb::Database_t expected(gdb::Name_t("Expected"), 10);
    gdb::WaypointId_t plainKey = Key("RICH", 4);
    gdb::Waypoint_t plain = Point(1000, 2000, "c");
    plain.SetProximityDistance(10.0);
    expected.InsertWaypoint(plainKey, plain);
    gdb::Track_t flat;
    flat.SetColor(3);
    flat.Append(gdb::Trackpoint_t(geo::Position_t(1, 1), At(5), {}, {}));
    expected.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), flat);
    EXPECT_EQ(gdbtest::ShowAll(*read), gdbtest::ShowAll(expected));
}

} // namespace
