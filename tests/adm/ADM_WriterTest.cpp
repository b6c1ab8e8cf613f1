// The writers against bytes assembled by hand: the empty waypoint file, widened texts, each
// track point once, special route points, checks before the first byte and times outside the
// receiver's range.

#include "adm/ADM_FileWriter.h"
#include "adm/ADM_Route.h"
#include "adm/ADM_Track.h"
#include "adm/ADM_Waypoint.h"
#include "gdb/GDB_Database.h"
#include "geo/GEO_Course.h"
#include "glo/GLO_Exception.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/support/HandheldFiles.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets PICORA_CODEPAGE to "1252" before any test body runs, overwriting any value already there.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

namespace hh = test::handheld;
using test::Bytes;

gdb::WaypointId_t Key(const std::string& name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

gdb::Waypoint_t Point(std::int32_t latitude, std::int32_t longitude, const std::string& comment = "")
{
    gdb::Waypoint_t waypoint;
    waypoint.SetPosition(geo::Position_t(latitude, longitude));
    waypoint.SetComment(comment);
    return waypoint;
}

// Positions step 100 north and 100 west per point, and times are one second apart from firstTime.
gdb::Track_t TrackOf(int points, int firstTime = 1000)
{
    gdb::Track_t track;
    for (int i = 0; i < points; ++i)
        track.Append(gdb::Trackpoint_t(geo::Position_t(i * 100, -i * 100),
                                       glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + firstTime + i), {}, {}));
    return track;
}

class Writer : public ::testing::Test {
protected:
    // Runs one writer method on a file in the image, closes it and returns its bytes. The
    // fixture's db, image and progress are shared by the whole test.
    std::string Write(void (adm::FileWriter_t::*operation)(dsk::File_t&, thr::Progress_t&), const std::string& name = "OUT.DAT")
    {
        dsk::File_t file = image.Open(name, dsk::File_t::ModeWrite);
        adm::FileWriter_t writer(db);
        (writer.*operation)(file, progress);
        file.Close();
        return image.Get(name);
    }

    gdb::Database_t db{gdb::Name_t("Test"), 10};
    admtest::Image image;
    thr::Progress_t progress;
};

TEST_F(Writer, ADatabaseWithoutUserWaypointsGivesThe87ByteFile)
{
    // A map point of type 9 with no proximity distance has no place in the waypoint file, so the
    // list stays empty.
    db.InsertWaypoint(Key("MAP", 9), Point(1, 2));
    Bytes expected;
    // The file header is 15 bytes, kind 0 at byte 6 and the list at 15. The 77 at byte 2 is where
    // the footer starts: 15 + 22 + 40 = 77.
    expected.u16(0).u32(77).u8(0).u32(15).u32(100);                      // file header
    // The list size is 62, the header plus ten 4-byte descriptors. The table starts at 37, and the
    // zero records would start at 77.
    expected.u16(2).u32(22 + 40).u32(37).u32(10).u32(77).u32(0);          // list header
    // Text fields 20 and 21 have size 0, the longest name and comment in an empty list.
    expected.u16(0).u16(1).u16(1).u16(4).u16(2).u16(4).u16(20).u16(0).u16(21).u16(0);
    expected.u16(22).u16(2).u16(23).u16(1).u16(24).u16(4).u16(25).u16(4).u16(26).u16(4);
    expected.u16(1).u32(10).u32(568);                                     // footer: the byte sum
    EXPECT_EQ(Write(&adm::FileWriter_t::WriteWaypoints), expected.str());
    // The sizes add up as 15 + 22 + 40 + 10 = 87.
    EXPECT_EQ(expected.size(), 87u);
    EXPECT_EQ(progress.GetTotal(), 0u);
}

TEST_F(Writer, OneUserWaypointWidensTheIdentifierAndCommentToItsTexts)
{
    gdb::Waypoint_t home = Point(0x10000000, -0x20000000, "X");
    home.SetDisplayMode(2);
    home.SetDepth(12.5);
    home.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x01020304));
    db.InsertWaypoint(Key("HOME"), home);

    Bytes record;
    // "HOME" and "X" are written at their own lengths, with no padding, because the fields are
    // widened to exactly the longest text.
    record.u8(0).s32(0x10000000).s32(-0x20000000).raw("HOME").raw("X").u16(18).u8(5).raw(hh::F32(12.5f));
    record.raw(hh::NoValue()).u32(0x01020304);
    const std::string expected =
        hh::File(0, hh::WaypointList(hh::WithSize(hh::WithSize(hh::WaypointFields(), 20, 4), 21, 1), {record.str()}));
    EXPECT_EQ(Write(&adm::FileWriter_t::WriteWaypoints), expected);
    EXPECT_EQ(progress.GetDone(), 1u);
    EXPECT_EQ(progress.GetTotal(), 1u);
}

TEST_F(Writer, ProximityWaypointsOfEveryTypeCarryTheirSubclassAndDistance)
{
    gdb::WaypointId_t key = Key("FUEL", 9);
    key.SetSubclassWord1(0x11111111);
    key.SetSubclassWord2(0x22222222);
    key.SetSubclassBytes({1, 2, 3, 4, 5, 6, 7, 8});
    key.SetSubclassCode(0x3344);
    gdb::Waypoint_t fuel = Point(5, 6, "C");
    fuel.SetAddress("ADDR");
    fuel.SetCrossRoad("XR");
    fuel.SetSubclassByte(0x55);
    fuel.SetProximityDistance(250.0);
    db.InsertWaypoint(key, fuel);
    // PLAIN is in the database but must not reach the proximity file.
    db.InsertWaypoint(Key("PLAIN"), Point(7, 8)); // no distance: not written

    Bytes record;
    record.u8(2).s32(5).s32(6).raw("FUEL").raw("C").u16(18).u8(3).raw(hh::NoValue());
    record.raw("FUEL").raw("ADDR").raw("XR").u16(0x3344).u8(0x55).u32(0x11111111).u32(0x22222222);
    record.raw({1, 2, 3, 4, 5, 6, 7, 8}).u8(2).raw(hh::F32(250.0f)).raw(hh::NoValue()).u32(0xFFFFFFFF);
    hh::Fields fields = hh::ProximityFields();
    // The widths follow the texts: 4 for FUEL, 1 for C, 4 for the repeated name, 4 for ADDR and 2
    // for XR.
    fields = hh::WithSize(hh::WithSize(hh::WithSize(fields, 20, 4), 21, 1), 40, 4);
    fields = hh::WithSize(hh::WithSize(fields, 41, 4), 42, 2);
    EXPECT_EQ(Write(&adm::FileWriter_t::WriteProximityWaypoints), hh::File(1, hh::WaypointList(fields, {record.str()})));
}

TEST_F(Writer, RoutesLeaveSpecialPointsOutAndPointAtTheirFirstPoint)
{
    db.InsertWaypoint(Key("A"), Point(10, 20));
    gdb::WaypointId_t special = Key("S", 9);
    // A first subclass byte of 0x21 makes S a point the route file leaves out, so the header count
    // below is 2, not 3.
    special.SetSubclassBytes({0x21, 0, 0, 0, 0, 0, 0, 0});
    db.InsertWaypoint(special, Point(30, 40));
    db.InsertWaypoint(Key("B"), Point(50, 60));
    gdb::Route_t route;
    for (const gdb::WaypointId_t& key : {Key("A"), special, Key("B")})
        route.AppendWaypoint(key, gdb::Path_t());
    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("TRIP"), 0), route);

    const auto point = [](const std::string& name, std::int32_t lat, std::int32_t lon) {
        Bytes p;
        p.u8(0).s32(lat).s32(lon).raw(name).u16(18).u8(3).raw(hh::NoValue()).raw(name).u16(0).u8(0);
        p.u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0).raw(hh::NoValue()).u32(0xFFFFFFFF);
        return p.str();
    };
    // Name fields are 1 byte wide because A and B are the longest names written.
    hh::Fields pointFields = hh::WithSize(hh::RoutePointFields(), 20, 1);
    pointFields = hh::WithSize(pointFields, 40, 1);
    const hh::Fields headerFields = hh::WithSize(hh::RouteHeaderFields(), 200, 4);
    const std::string expected = hh::File(
        2, hh::TwoTableList(headerFields, pointFields,
                            {{[](std::uint32_t first) { return Bytes().raw("TRIP").u32(2).u32(first).str(); },
                              {point("A", 10, 20), point("B", 50, 60)}}}));
    EXPECT_EQ(Write(&adm::FileWriter_t::WriteRoutes), expected);
    EXPECT_EQ(progress.GetDone(), 1u);
}

TEST_F(Writer, EveryTrackPointGoesOutOnceWithTheFirstStartingASegment)
{
    // Each count is written to its own new file through the fixture's one progress. 100 and 101
    // sit on either side of a hundred points, and 250 runs well past it.
    for (const int count : {1, 100, 101, 250}) {
        SCOPED_TRACE(count);
        gdb::Database_t tracks(gdb::Name_t("Test"), 10);
        tracks.InsertTrack(gdb::TrackId_t(gdb::Name_t("LOG")), TrackOf(count));
        std::vector<std::string> points;
        for (int i = 0; i < count; ++i)
            points.push_back(Bytes().s32(i * 100).s32(-i * 100).u32(1000 + i).raw(hh::NoValue()).u8(i == 0 ? 1 : 0)
                                 .raw(hh::NoValue()).str());
        const std::string expected = hh::File(
            3, hh::TwoTableList(
                   hh::WithSize(hh::TrackHeaderFields(), 300, 3), hh::TrackPointFields(),
                   {{[count](std::uint32_t first) {
                         // The header is the name at its own width (3 for LOG), the 16-bit count,
                         // display 1, colour 0 and the first-point offset.
                         return Bytes().raw("LOG").u16(static_cast<std::uint16_t>(count)).u8(1).u8(0).u32(first).str();
                     },
                     points}}));
        const std::string name = "T" + std::to_string(count) + ".TRK";
        dsk::File_t file = image.Open(name, dsk::File_t::ModeWrite);
        adm::FileWriter_t(tracks).WriteTracks(file, progress);
        file.Close();
        EXPECT_EQ(image.Get(name), expected);
    }
}

TEST_F(Writer, TimesOutsideTheReceiverRangeAreWrittenAsNone)
{
    gdb::Waypoint_t early = Point(1, 1);
    early.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch - 1));
    gdb::Waypoint_t late = Point(2, 2);
    late.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x100000000LL));
    gdb::Waypoint_t last = Point(3, 3);
    last.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0xFFFFFFFELL));
    // A second before the epoch and 2^32 seconds after it are both out of the 32-bit range, so
    // each becomes 0xFFFFFFFF. 0xFFFFFFFE is the last time that is written as itself.
    EXPECT_EQ(adm::Waypoint_t(Key("E"), early).time, 0xFFFFFFFFu);
    EXPECT_EQ(adm::Waypoint_t(Key("L"), late).time, 0xFFFFFFFFu);
    EXPECT_EQ(adm::Waypoint_t(Key("Z"), last).time, 0xFFFFFFFEu);

    gdb::Trackpoint_t point(geo::Position_t(0, 0), glo::Time_t::FromSeconds(0), {}, {});
    // A track point's time out of range becomes 0 rather than 0xFFFFFFFF.
    EXPECT_EQ(adm::Trackpoint_t(point, false).time, 0u);
    point.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 0x100000000LL));
    EXPECT_EQ(adm::Trackpoint_t(point, false).time, 0u);
    point.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 5));
    EXPECT_EQ(adm::Trackpoint_t(point, true).time, 5u);
}

// Each case leaves a list the writer must refuse; the file written before stays as it was.
TEST_F(Writer, ARefusedListLeavesTheFileAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(gdb::Database_t&)> fill;
        void (adm::FileWriter_t::*operation)(dsk::File_t&, thr::Progress_t&);
        const char* source;
        int line;
    };
    // 65536 bytes is one more than a 16-bit length can hold.
    const std::string longText(65536, 'L');
    const Case cases[] = {
        {"a comment of 65536 bytes", [&](gdb::Database_t& d) { d.InsertWaypoint(Key("A"), Point(1, 1, longText)); },
         &adm::FileWriter_t::WriteWaypoints, "ADM_Waypoint", 517},
        {"an identifier of 65536 bytes", [&](gdb::Database_t& d) { d.InsertWaypoint(Key(longText), Point(1, 1)); },
         &adm::FileWriter_t::WriteWaypoints, "ADM_Waypoint", 508},
        {"an address of 65536 bytes",
         [&](gdb::Database_t& d) {
             gdb::Waypoint_t w = Point(1, 1);
             w.SetAddress(longText);
             w.SetProximityDistance(5.0);
             d.InsertWaypoint(Key("A", 3), w);
         },
         &adm::FileWriter_t::WriteProximityWaypoints, "ADM_Waypoint", 535},
        {"a route name of 65536 bytes",
         [&](gdb::Database_t& d) {
             d.InsertWaypoint(Key("A"), Point(1, 1));
             gdb::Route_t route;
             route.AppendWaypoint(Key("A"), gdb::Path_t());
             d.InsertRoute(gdb::RouteId_t(gdb::Name_t(longText), 0), route);
         },
         &adm::FileWriter_t::WriteRoutes, "ADM_Route", 175},
        {"a track name of 65536 bytes",
         [&](gdb::Database_t& d) { d.InsertTrack(gdb::TrackId_t(gdb::Name_t(longText)), TrackOf(2)); },
         &adm::FileWriter_t::WriteTracks, "ADM_Track", 253},
        {"a symbol without a wire value",
         [&](gdb::Database_t& d) {
             gdb::Waypoint_t w = Point(1, 1);
             w.SetSymbol(300);
             d.InsertWaypoint(Key("A"), Point(2, 2));
             d.InsertWaypoint(Key("B"), w);
         },
         &adm::FileWriter_t::WriteWaypoints, "IOG_Smbl102", 355},
        {"a track of 65536 points, after a good one",
         [&](gdb::Database_t& d) {
             // The good track A comes first, so B's refusal must also keep A's bytes out of the
             // file.
             d.InsertTrack(gdb::TrackId_t(gdb::Name_t("A")), TrackOf(3));
             d.InsertTrack(gdb::TrackId_t(gdb::Name_t("B")), TrackOf(65536));
         },
         &adm::FileWriter_t::WriteTracks, "ADM_Track", 196},
    };
    const std::string before = "whatever the file held before";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gdb::Database_t refused(gdb::Name_t("Test"), 10);
        c.fill(refused);
        // The index of the case in cases gives each one its own file name.
        const std::string name = std::string("R") + std::to_string(&c - cases) + ".DAT";
        // The file already holds known bytes before the writer opens it. Finding them unchanged
        // after a throw shows the refusal came before any byte was written.
        image.Put(name, before);
        dsk::File_t file = image.Open(name, dsk::File_t::ModeWrite);
        try {
            (adm::FileWriter_t(refused).*c.operation)(file, progress);
            ADD_FAILURE() << "written";
        } catch (const glo::Exception_t& e) {
            // Either exception class is accepted. The source file and line then pin down which
            // check refused.
            EXPECT_TRUE(dynamic_cast<const glo::OutOfRange_t*>(&e) != nullptr ||
                        dynamic_cast<const glo::Assert_t*>(&e) != nullptr);
            EXPECT_STREQ(e.GetSourceFile(), c.source);
            EXPECT_EQ(e.GetLine(), c.line);
        }
        file.Close();
        EXPECT_EQ(image.Get(name), before);
    }
}

TEST_F(Writer, ALongerOldFileKeepsItsTailBehindTheFooter)
{
    // 200 bytes of 0x5A, longer than the 87-byte file written over them.
    const std::string old(200, '\x5A');
    image.Put("OLD.WPT", old);
    const std::string written = Write(&adm::FileWriter_t::WriteWaypoints, "OLD.WPT");
    ASSERT_EQ(written.size(), 200u);
    // Bytes from 87 on are the old ones, because the file does not shrink.
    EXPECT_EQ(written.substr(87), old.substr(87));
    // The header's footer offset, 77, tells a reader where the file's own bytes end, whatever the
    // file's size.
    EXPECT_EQ(written.substr(2, 4), Bytes().u32(77).str());
}

} // namespace
