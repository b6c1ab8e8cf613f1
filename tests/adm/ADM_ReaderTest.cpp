// The reader's particular cases: names that are taken, map points that make room, a route file
// read twice, records without points, track segments and names, widths and values of fields.

#include "adm/ADM_FileReader.h"
#include "gdb/GDB_Database.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/adm/ADM_TestRecords.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Sets the code page variable to 1252 during static initialisation, before the tests run, so names
// in these tests are compared under that code page; the bool only exists to run the lambda.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

using namespace admtest;

// Lookups in GetWaypoints match on both name and type, so each expected key sets both, with type 0
// by default.
gdb::WaypointId_t Key(const std::string& name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

// One database, image, progress and reader serve every Read in a test, so successive files add up
// in the same database and journal.
class Reader : public ::testing::Test {
protected:
    // Reads the bytes as a new file of the image with the fixture's reader.
    void Read(const std::string& bytes)
    {
        // Numbering the files F1.DAT, F2.DAT and so on keeps a later Put from overwriting a file
        // read earlier.
        const std::string name = "F" + std::to_string(++m_files) + ".DAT";
        image.Put(name, bytes);
        dsk::File_t file = image.Open(name, dsk::File_t::ModeRead);
        reader->Read(file, progress);
    }

    // Lists "name/type" in the map's order, not file order, which is why expected lists put CAMP
    // before HOME.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : db.GetWaypoints())
            names.push_back(entry.first.GetName().GetText() + "/" + std::to_string(entry.first.GetType()));
        return names;
    }

    // Looks up the route with number 0; a route that is not there yields no points, so a missing
    // route compares as an empty list.
    std::vector<std::string> PointsOf(const std::string& route) const
    {
        std::vector<std::string> names;
        const auto found = db.GetRoutes().find(gdb::RouteId_t(gdb::Name_t(route), 0));
        if (found != db.GetRoutes().end())
            for (const gdb::RouteWaypoint_t& point : found->second.GetPoints())
                names.push_back(point.GetWaypoint().GetName().GetText() + "/" + std::to_string(point.GetWaypoint().GetType()));
        return names;
    }

    gdb::Database_t db{gdb::Name_t("Test"), 10};
    admtest::Image image;
    thr::Progress_t progress;
    // db is declared above and so is built first, before the reader that is constructed from it.
    std::unique_ptr<adm::FileReader_t> reader = std::make_unique<adm::FileReader_t>(db);

private:
    int m_files = 0;
};

TEST_F(Reader, WaypointsAreInsertedInFileOrderWithTheirFields)
{
    // The trailing spaces of the name and comment are gone after reading ("HOME", "Door"); display
    // byte 5 becomes database mode 2, and the time 0x01020304 counts seconds from ReceiverEpoch.
    Wpt home{"HOME ", 0x1000, -0x2000, "Door  ", 18, 5, 0x01020304};
    Read(WaypointFile({home, {"CAMP", 7, 8}}));
    ASSERT_EQ(Names(), (std::vector<std::string>{"CAMP/0", "HOME/0"}));
    const gdb::Waypoint_t& stored = db.GetWaypoints().find(Key("HOME"))->second;
    // 0x1000 and -0x2000 show as 4096 and -8192, and '-' shows that no altitude was read.
    EXPECT_EQ(gdbtest::Show(stored.GetPosition()), "(4096,-8192,-)");
    EXPECT_EQ(stored.GetComment(), "Door");
    EXPECT_EQ(stored.GetDisplayMode(), 2u);
    EXPECT_EQ(stored.GetTime().Get().Seconds(), glo::Time_t::ReceiverEpoch + 0x01020304);
    EXPECT_FALSE(stored.GetDepth().IsSet());
    EXPECT_FALSE(db.GetWaypoints().find(Key("CAMP"))->second.GetTime().IsSet());
    // Progress counts one step per record, 2 of 2; the read also leaves the modified bits at 0 and
    // no transaction open.
    EXPECT_EQ(progress.GetDone(), 2u);
    EXPECT_EQ(progress.GetTotal(), 2u);
    EXPECT_EQ(db.GetModifiedBits(), 0u);
    EXPECT_FALSE(reader->GetJournal().IsInsideTransaction());
}

TEST_F(Reader, AWaypointWhoseNameIsTakenIsDroppedAndProgressStillAdvances)
{
    // The stored "Home" takes the file's "HOME": the file's waypoint counts as the same name even
    // though the case differs.
    db.InsertWaypoint(Key("Home"), gdb::Waypoint_t());
    db.EndTransaction();
    const std::string before = gdbtest::ShowAll(db);
    const std::size_t recorded = reader->GetJournal().Size();
    Read(WaypointFile({{"HOME", 5, 5}}));
    // The dropped record changes neither the database dump nor the journal size, yet it still
    // advances progress.
    EXPECT_EQ(gdbtest::ShowAll(db), before);
    EXPECT_EQ(progress.GetDone(), 1u);
    EXPECT_EQ(progress.GetTotal(), 1u);
    EXPECT_EQ(reader->GetJournal().Size(), recorded);
}

TEST_F(Reader, EmptyIdentifiersTakeNoBytesAndTheSecondEmptyNameIsTaken)
{
    // With fields 20 and 21 of no bytes, both records read with an empty name; the second empty
    // name is taken and dropped, so the one left has latitude 1.
    const hh::Fields fields = {{0, 1}, {1, 4}, {2, 4}, {20, 0}, {21, 0}};
    Read(hh::File(0, hh::WaypointList(fields, {Bytes().u8(0).s32(1).s32(2).str(), Bytes().u8(0).s32(3).s32(4).str()})));
    ASSERT_EQ(Names(), (std::vector<std::string>{"/0"}));
    EXPECT_EQ(db.GetWaypoints().begin()->second.GetPosition().GetLatitude(), 1);
}

TEST_F(Reader, UnknownFieldsAreSkippedAndOddValuesReduced)
{
    // An unknown field of 7 bytes, display byte 7, class byte 200, version 199.
    const hh::Fields fields = {{20, 4}, {999, 7}, {23, 1}, {63, 1}, {1, 4}};
    // The 7 unknown bytes are skipped by their listed size; display byte 7 reduces to option 3,
    // which is database mode 1; class 200 lies beyond the table yet the record still reads, as
    // type 0.
    const std::string record = Bytes().raw("ABCD").raw("unknown").u8(7).u8(200).s32(-5).str();
    Read(hh::File(0, hh::WaypointList(fields, {record}), 199));
    ASSERT_EQ(Names(), (std::vector<std::string>{"ABCD/0"}));
    const gdb::Waypoint_t& stored = db.GetWaypoints().begin()->second;
    EXPECT_EQ(stored.GetDisplayMode(), 1u);
    EXPECT_EQ(stored.GetPosition().GetLatitude(), -5);
}

// Thousands of fields of no bytes change nothing that the records read: the comment read and
// then emptied stays empty.
TEST_F(Reader, FieldsOfNoBytesReadAsTheFileListsThem)
{
    // An 11-byte record (4 + 3 + 4) behind 10002 listed fields: the comment read as "xyz" is
    // emptied again by the zero-width 21 fields after it, and the second name "EFG\0" is cut at
    // the zero.
    hh::Fields fields = {{20, 4}};
    for (int i = 0; i < 5000; ++i)
        fields.push_back({static_cast<std::uint16_t>(1000 + i), 0});
    fields.push_back({21, 3});
    for (int i = 0; i < 5000; ++i)
        fields.push_back({21, 0});
    fields.push_back({1, 4});
    Read(hh::File(0, hh::WaypointList(fields, {Bytes().raw("ABCD").raw("xyz").s32(7).str(),
                                               Bytes().raw(std::string("EFG\0", 4)).raw("uvw").s32(9).str()})));
    ASSERT_EQ(Names(), (std::vector<std::string>{"ABCD/0", "EFG/0"}));
    const gdb::Waypoint_t& abcd = db.GetWaypoints().begin()->second;
    EXPECT_EQ(abcd.GetComment(), "");
    EXPECT_EQ(abcd.GetPosition().GetLatitude(), 7);
}

TEST_F(Reader, MapPointsTakeTheirNameAndSubclassFromTheirOwnFields)
{
    // Class 3 (type 10) with layout byte 2: fields 60 to 62; class 4 (type 11) with another layout
    // byte: the older block 45; class 6 (type 1): the identifier.
    const hh::Fields fields = {{0, 1}, {20, 2}, {40, 3}, {41, 2}, {43, 2}, {44, 1}, {45, 16}, {60, 4}, {61, 4}, {62, 8}, {63, 1}};
    // Bytes follow the field list: layout byte, identifier, map name, address, u16 0x0102 (shown
    // as code 258), subclass byte 0x33, block 45 (0xA1, 0xA2, eight 1s), fields 60 to 62 (0xB1,
    // 0xB2, eight 2s), then class.
    const auto record = [](std::uint8_t layout, const char* id, const char* mapId, std::uint8_t cls) {
        Bytes b;
        b.u8(layout).raw(id).raw(mapId).raw("AD").u16(0x0102).u8(0x33);
        b.u32(0xA1).u32(0xA2).raw({1, 1, 1, 1, 1, 1, 1, 1}).u32(0xB1).u32(0xB2).raw({2, 2, 2, 2, 2, 2, 2, 2}).u8(cls);
        return b.str();
    };
    Read(hh::File(0, hh::WaypointList(fields, {record(2, "I1", "MP1", 3), record(0, "I2", "MP2", 4), record(2, "I3", "MP3", 6)})));
    // MP1 (layout 2) shows 177, 178 and 02 bytes from fields 60 to 62; MP2 (layout 0) shows 161,
    // 162 and 01 bytes from block 45; I3 is class 6 and keeps its identifier as its name.
    ASSERT_EQ(Names(), (std::vector<std::string>{"I3/1", "MP1/10", "MP2/11"}));
    const auto mp1 = db.GetWaypoints().find(Key("MP1"));
    EXPECT_EQ(gdbtest::Show(mp1->first), "'MP1' type 10 cc '' w1 177 w2 178 bytes 0202020202020202 code 258 alt 4294967295");
    EXPECT_EQ(mp1->second.GetAddress(), "AD");
    EXPECT_EQ(mp1->second.GetSubclassByte(), 0x33);
    EXPECT_EQ(gdbtest::Show(db.GetWaypoints().find(Key("MP2"))->first),
              "'MP2' type 11 cc '' w1 161 w2 162 bytes 0101010101010101 code 258 alt 4294967295");
}

TEST_F(Reader, AUserWaypointMakesRoomByMovingAStoredMapPointThatTheRouteAlreadyPassed)
{
    // Class 2 is database type 9 by the class table, so the map point is stored as Dock/9.
    const RoutePoint dockMap{"Dock", 2, 100, 200, "map"};
    Read(RouteFile({{"OLD", {dockMap}}}));
    ASSERT_EQ(PointsOf("OLD"), (std::vector<std::string>{"Dock/9"}));

    const RoutePoint pier{"Pier", 0, 300, 400};
    const RoutePoint dockUser{"Dock", 0, 500, 600, "user"};
    // TRIP passes the stored map point twice and then a user waypoint also named Dock, which
    // forces the stored one to move.
    Read(RouteFile({{"TRIP", {dockMap, pier, dockMap, dockUser}}}));

    // The stored map point went to a free name; the route's points that named it and the stored
    // route follow it, the user waypoint has the name now.
    const std::vector<std::string> trip = PointsOf("TRIP");
    ASSERT_EQ(trip.size(), 4u);
    // Dropping the two-character "/9" suffix leaves the name the map point was moved to.
    const std::string moved = trip[0].substr(0, trip[0].size() - 2);
    EXPECT_NE(moved, "Dock");
    EXPECT_EQ(trip[0], moved + "/9");
    EXPECT_EQ(trip[1], "Pier/0");
    EXPECT_EQ(trip[2], moved + "/9");
    EXPECT_EQ(trip[3], "Dock/0");
    EXPECT_EQ(PointsOf("OLD"), (std::vector<std::string>{moved + "/9"}));
    EXPECT_EQ(db.GetWaypoints().find(Key(moved))->second.GetComment(), "map");
    EXPECT_EQ(db.GetWaypoints().find(Key("Dock"))->second.GetComment(), "user");

    // The leg into the user waypoint leaves from the moved map point.
    const gdb::Route_t& route = db.GetRoutes().find(gdb::RouteId_t(gdb::Name_t("TRIP"), 0))->second;
    // The third point's leg runs from latitude 100 (the moved map point) to 500 (the user Dock),
    // the first leg ends at Pier's 300, and the last point has no leg.
    const gdb::Path_t& third = std::next(route.GetPoints().begin(), 2)->GetLeg();
    ASSERT_GE(third.GetPoints().size(), 2u);
    EXPECT_EQ(third.GetPoints().front().GetLatitude(), 100);
    EXPECT_EQ(third.GetPoints().back().GetLatitude(), 500);
    EXPECT_EQ(route.GetPoints().front().GetLeg().GetPoints().back().GetLatitude(), 300);
    EXPECT_TRUE(route.GetPoints().back().GetLeg().GetPoints().empty());

    // A later map point of that name is no longer the stored one: it gets a name of its own.
    Read(RouteFile({{"MORE", {dockUser, dockMap}}}));
    // The user Dock resolves to the stored Dock/0, but the map Dock matches neither the moved
    // point nor Dock/9, so it gets a new name.
    const std::vector<std::string> more = PointsOf("MORE");
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0], "Dock/0");
    EXPECT_NE(more[1], moved + "/9");
    EXPECT_NE(more[1], "Dock/9");
}

TEST_F(Reader, ARouteFileReadTwiceReusesEveryWaypointAndTakesAFreeRouteName)
{
    // M has class 1, which is type 8, as the expected "M/8" below shows.
    const std::string file = RouteFile({{"R1", {{"A", 0, 10, 10}, {"M", 1, 20, 20}, {"B", 0, 30, 30}}}});
    Read(file);
    const std::vector<std::string> waypoints = Names();
    // The second read adds no waypoints because each one matches what is stored; the name R1 is
    // taken, so the copy is stored as "R1 1" with the same points.
    Read(file);
    EXPECT_EQ(Names(), waypoints);
    ASSERT_EQ(db.GetRoutes().size(), 2u);
    EXPECT_EQ(PointsOf("R1 1"), PointsOf("R1"));
    EXPECT_EQ(PointsOf("R1"), (std::vector<std::string>{"A/0", "M/8", "B/0"}));
}

// Each point is merged on its own against the name the file gives it.
TEST_F(Reader, ARoutePointThatDiffersFromTheStoredWaypointGetsAFreeName)
{
    // The stored A has latitude 1, and the route's A at latitude 2 differs from it.
    Read(WaypointFile({{"A", 1, 1}}));
    Read(RouteFile({{"R", {{"A", 0, 2, 2}, {"B", 0, 3, 3}, {"A", 0, 2, 2}}}}));
    const std::vector<std::string> points = PointsOf("R");
    ASSERT_EQ(points.size(), 3u);
    // Both route A points get free names that differ from each other, because each is compared
    // with the stored A and not with the earlier renamed point; that makes four waypoints: A, two
    // renamed ones and B.
    EXPECT_NE(points[0], "A/0");
    EXPECT_NE(points[2], "A/0");
    EXPECT_NE(points[2], points[0]);
    EXPECT_EQ(db.GetWaypoints().size(), 4u);
    EXPECT_EQ(db.GetWaypoints().find(Key("A"))->second.GetPosition().GetLatitude(), 1);
}

TEST_F(Reader, RoutesAndTracksWithoutPointsAreNotStored)
{
    // EMPTY is not stored but still counts, so done is 2.
    Read(RouteFile({{"EMPTY", {}}, {"ONE", {{"A", 0, 1, 1}}}}));
    EXPECT_EQ(progress.GetDone(), 2u);
    Read(TrackFile({{"NONE", {}}, Steps("LOG", 2)}));
    EXPECT_EQ(db.GetRoutes().size(), 1u);
    ASSERT_EQ(db.GetTracks().size(), 1u);
    EXPECT_EQ(db.GetTracks().begin()->first.GetText(), "LOG");
    // After the track file, done is 2 again rather than 4, so each read counts only its own file's
    // records.
    EXPECT_EQ(progress.GetDone(), 2u);
}

TEST_F(Reader, NewSegmentsSplitATrackButTheFirstPointsFlagAlone)
{
    // The flag on point 1 starts no new track, while the flag on point 40 does: LOG keeps 39
    // points and LOG 001 takes the other 21; ONE, with only the first flag, stays whole at 5.
    Read(TrackFile({Steps("LOG", 60, {1, 40}), Steps("ONE", 5, {1})}));
    ASSERT_EQ(db.GetTracks().size(), 3u);
    const auto log = db.GetTracks().find(gdb::TrackId_t(gdb::Name_t("LOG")));
    const auto rest = db.GetTracks().find(gdb::TrackId_t(gdb::Name_t("LOG 001")));
    ASSERT_NE(log, db.GetTracks().end());
    ASSERT_NE(rest, db.GetTracks().end());
    EXPECT_EQ(log->second.GetSummary().count, 39u);
    EXPECT_EQ(rest->second.GetSummary().count, 21u);
    EXPECT_EQ(rest->second.GetSummary().firstPoint.Get().GetPosition().GetLatitude(), 40000);
    EXPECT_EQ(db.GetTracks().find(gdb::TrackId_t(gdb::Name_t("ONE")))->second.GetSummary().count, 5u);
}

TEST_F(Reader, ATrackInThreeSegmentsBecomesThreeNumberedTracks)
{
    // Flags on points 4 and 7 cut 9 points into three runs of 3, named with the suffixes " 001"
    // and " 002".
    Read(TrackFile({Steps("Log", 9, {4, 7})}));
    std::vector<std::string> names;
    for (const auto& entry : db.GetTracks())
        names.push_back(entry.first.GetText() + ":" + std::to_string(entry.second.GetSummary().count));
    EXPECT_EQ(names, (std::vector<std::string>{"Log:3", "Log 001:3", "Log 002:3"}));
}

TEST_F(Reader, ATrackWithoutANameIsNamedByTheLanguageModule)
{
    // A track with an empty name is named "Track"; display 0 reads as not displayed, and colour 5
    // reads as database colour 6.
    Trk unnamed = Steps("", 3);
    unnamed.display = 0;
    unnamed.color = 5;
    Read(TrackFile({unnamed}));
    ASSERT_EQ(db.GetTracks().size(), 1u);
    EXPECT_EQ(db.GetTracks().begin()->first.GetText(), "Track");
    EXPECT_FALSE(db.GetTracks().begin()->second.GetDisplay());
    EXPECT_EQ(db.GetTracks().begin()->second.GetColor(), 6u);
}

// Symbols and colours in the receiver's numbering; values without a row become symbol 18 and
// colour 0 (the database's colour 1).
TEST_F(Reader, SymbolsAndColoursGoThroughTheReceiversTables)
{
    // Symbol 21 reads as 20 and 7680 as 500, while 20 and 0xFFFF have no row and become 18.
    Read(WaypointFile({{"A", 1, 1, "", 21}, {"B", 2, 2, "", 7680}, {"C", 3, 3, "", 20}, {"D", 4, 4, "", 0xFFFF}}));
    std::vector<gdb::Symbol_t> symbols;
    for (const auto& entry : db.GetWaypoints())
        symbols.push_back(entry.second.GetSymbol());
    EXPECT_EQ(symbols, (std::vector<gdb::Symbol_t>{20, 500, 18, 18}));

    // Colour 0 and colour 17, which has no row, both end up as database colour 1.
    Trk black = Steps("BLACK", 1);
    black.color = 0;
    Trk other = Steps("OTHER", 1);
    other.color = 17;
    Read(TrackFile({black, other}));
    EXPECT_EQ(db.GetTracks().find(gdb::TrackId_t(gdb::Name_t("BLACK")))->second.GetColor(), 1u);
    EXPECT_EQ(db.GetTracks().find(gdb::TrackId_t(gdb::Name_t("OTHER")))->second.GetColor(), 1u);
}

TEST_F(Reader, TrackPointTimesOfNoneAndFloatsOfNone)
{
    // Times 0, 0x7FFFFFFF and 0xFFFFFFFF all read as no time; only the fourth point keeps its
    // time, 5004 seconds after ReceiverEpoch.
    Trk track = Steps("T", 4);
    track.points[0].time = 0;
    track.points[1].time = 0x7FFFFFFF;
    track.points[2].time = 0xFFFFFFFF;
    Read(TrackFile({track}));
    const gdb::Track_t& stored = db.GetTracks().begin()->second;
    const std::vector<gdb::Trackpoint_t>& points = stored.GetBlocks().front().points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FALSE(points[0].GetTime().IsSet());
    EXPECT_FALSE(points[1].GetTime().IsSet());
    EXPECT_FALSE(points[2].GetTime().IsSet());
    EXPECT_EQ(points[3].GetTime().Get().Seconds(), glo::Time_t::ReceiverEpoch + 5004);
    EXPECT_FALSE(points[3].GetDepth().IsSet());
    EXPECT_FALSE(points[3].GetTemperature().IsSet());
}

TEST_F(Reader, AKindAboveThreeReadsNothingAndAFileCanBeOpenAlready)
{
    // The kind is set to 4 and Resum recomputes the checks, so the kind is the only thing wrong
    // with the file; the reader reads nothing from it and leaves the file it was given open.
    std::string other = WaypointFile({{"A", 1, 1}});
    other[6] = 4;
    image.Put("OTHER.DAT", hh::Resum(other));
    dsk::File_t file = image.Open("OTHER.DAT", dsk::File_t::ModeRead);
    reader->Read(file, progress);
    EXPECT_TRUE(db.GetWaypoints().empty());
    EXPECT_TRUE(file.IsOpen());
}

} // namespace
