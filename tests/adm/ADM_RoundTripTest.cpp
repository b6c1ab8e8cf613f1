// A database written to the four handheld files and read into a fresh database, on images in
// memory and in a host file: equal but for what the format has no field for.

#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "gdb/GDB_Database.h"
#include "geo/GEO_Course.h"
#include "mpl/MPL_FileMedia.h"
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

gdb::WaypointId_t Key(const std::string& name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

glo::Optional_t<glo::Time_t> At(std::int64_t receiverSeconds)
{
    return glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + receiverSeconds);
}

gdb::Waypoint_t Point(std::int32_t latitude, std::int32_t longitude, const std::string& comment)
{
    gdb::Waypoint_t waypoint;
    waypoint.SetPosition(geo::Position_t(latitude, longitude));
    waypoint.SetComment(comment);
    return waypoint;
}

// A route through the keys, each leg along the great circle, as the reader builds it.
gdb::Route_t RouteThrough(const gdb::Database_t& db, const std::vector<gdb::WaypointId_t>& keys)
{
    gdb::Route_t route;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        gdb::Path_t leg;
        if (i + 1 < keys.size())
            leg.SetPoints(geo::GreatCirclePoints(geo::Segment_t(db.GetWaypoints().find(keys[i])->second.GetPosition(),
                                                                db.GetWaypoints().find(keys[i + 1])->second.GetPosition())));
        route.GetPoints().emplace_back(keys[i], leg);
    }
    route.UpdateBounds();
    return route;
}

gdb::Track_t TrackOf(int count, bool display, gdb::Color_t color)
{
    gdb::Track_t track;
    track.SetDisplay(display);
    track.SetColor(color);
    for (int i = 0; i < count; ++i) {
        gdb::Trackpoint_t point(geo::Position_t(0x01000000 + i * 5000, -0x02000000 + i * 7000), At(1000000 + i * 3), {}, {});
        if (i % 7 == 0)
            point.SetTime({});
        if (i % 5 == 0)
            point.SetDepth(i * 0.5);
        if (i % 3 == 0)
            point.SetTemperature(20.25 - i);
        track.Append(point);
    }
    return track;
}

// Every kind of record the format carries in full.
void Fill(gdb::Database_t& db)
{
    gdb::Waypoint_t home = Point(0x10000000, 0x08000000, "Front door");
    home.SetDepth(12.5);
    home.SetTemperature(-3.25);
    home.SetTime(At(0x12345678));
    home.SetDisplayMode(2);
    db.InsertWaypoint(Key("HOME"), home);
    gdb::Waypoint_t camp = Point(-0x10000000, -0x08000000, "");
    camp.SetDisplayMode(0);
    camp.SetSymbol(563);
    db.InsertWaypoint(Key("Camp site"), camp);
    gdb::Waypoint_t alarm = Point(0x00100000, 0x00200000, "Shallows");
    alarm.SetProximityDistance(150.0);
    db.InsertWaypoint(Key("ALARM"), alarm);

    gdb::WaypointId_t fuel = Key("FUEL", 9);
    fuel.SetSubclassWord1(0x01020304);
    fuel.SetSubclassWord2(0x05060708);
    fuel.SetSubclassBytes({9, 10, 11, 12, 13, 14, 15, 16});
    fuel.SetSubclassCode(0x1234);
    gdb::Waypoint_t station = Point(0x00300000, 0x00400000, "Diesel");
    station.SetAddress("1 Quay Road");
    station.SetCrossRoad("Mill Lane");
    station.SetSubclassByte(7);
    station.SetProximityDistance(2500.0);
    station.SetSymbol(150);
    db.InsertWaypoint(fuel, station);

    gdb::WaypointId_t inn = Key("INN", 10);
    inn.SetSubclassBytes({0, 1, 2, 3, 4, 5, 6, 7});
    gdb::Waypoint_t innPoint = Point(0x00500000, 0x00600000, "Rooms");
    innPoint.SetAddress("High St");
    db.InsertWaypoint(inn, innPoint);
    gdb::WaypointId_t wreck = Key("WRECK", 3);
    wreck.SetSubclassWord1(77);
    gdb::Waypoint_t wreckPoint = Point(0x00700000, 0x00800000, "");
    wreckPoint.SetDepth(30.0);
    db.InsertWaypoint(wreck, wreckPoint);

    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("TRIP"), 0), RouteThrough(db, {Key("HOME"), inn, wreck, Key("Camp site")}));
    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("BACK"), 0), RouteThrough(db, {Key("Camp site"), Key("HOME")}));
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("LOG")), TrackOf(101, true, 1));
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("Morning run")), TrackOf(250, false, 17));
    db.EndTransaction();
}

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
