// The two loaders: "TROVISTA.TVA" through the journalled operations, and handheld record files
// merged straight into the tables, with their repairs of names.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "gdb/GDB_Actions.h"
#include "glo/GLO_Exception.h"
#include "jnl/JNL_Journal.h"
#include "tests/gdb/GDB_DatabaseFixture.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/support/LittleEndianBytes.h"

namespace {

// Runs during static initialisation, before any test, and records whether setenv returned 0 so a
// test can assert the code page was chosen.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

using gdbtest::DataFile;
using gdbtest::Show;
using gdbtest::ShowAll;
using test::Bytes;
using test::NewRecord;
using test::OldRecord;

// ---- Bodies assembled by hand (data version 108, format version 102 unless said) ------------

// A waypoint key with default subclass data; the waypoint body with every optional absent.
std::string WaypointBody(const std::string& name, std::int32_t type = 0, std::uint16_t dataVersion = 108)
{
    // Builds the waypoint record body as the given data version lays it out. Version 0 pads absent
    // fields, version 100 and earlier writes a one-byte subclass code, and later fields come only
    // from versions 102, 103 and 106.
    Bytes b;
    b.text(name).s32(type).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8);
    // Up to version 100 the subclass code is one byte; from 101 it is two bytes.
    if (dataVersion <= 100)
        b.u8(0);
    else
        b.u16(0);
    // The alternate subclass word exists only from version 103, so an older key ends at the
    // subclass code.
    if (dataVersion >= 103)
        b.u32(0xFFFFFFFF);
    // Only version 0 pads. There an absent field is a zero flag followed by zero bytes of its
    // width, for example 1 + 8 bytes. Other versions write the flag alone.
    const bool padded = dataVersion == 0;
    const auto absent = [&](Bytes& bytes, int width) {
        bytes.u8(0);
        if (padded)
            bytes.fill(0, width);
    };
    // Stores 1000 and 2000 here; the dumps show the first as "lat 1000".
    b.s32(1000).s32(2000);
    absent(b, 8);
    b.text("note");
    absent(b, 8);
    // The 18 written here comes back in the dumps as "symbol 18".
    b.u32(1).u32(0).u32(18).text("").text("").text("").u8(0);
    absent(b, 8);
    b.text("").text("");
    if (dataVersion >= 102)
        b.u32(0).text("");
    if (dataVersion >= 106) {
        b.text("").u16(0);
        absent(b, 8);
        absent(b, 4);
    }
    return b;
}

// A waypoint key as it stands at the start of a route point (layout 103 and later).
std::string PointKey(const std::string& name, std::int32_t type = 0)
{
    // Matches the key prefix of WaypointBody at version 108, so a body's size minus this size is
    // where the waypoint data after the key starts.
    return Bytes().text(name).s32(type).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u16(0).u32(0xFFFFFFFF);
}

// The leg after each route point. It uses the same one- or two-byte code split as the waypoint,
// and from version 108 it ends with eight 0xFF bytes.
std::string DefaultLeg(std::uint16_t dataVersion = 108)
{
    Bytes b;
    b.text("").u32(3).u32(0xFFFFFFFF).u32(0);
    if (dataVersion <= 100)
        b.u8(0);
    else
        b.u16(0);
    b.u32(0).u32(0).u8(1);
    if (dataVersion >= 108)
        b.fill(0xFF, 8);
    return b;
}

// An 'R' body whose points name these waypoint keys (each given as its bytes).
std::string RouteBody(const std::string& name, std::uint8_t automaticName, const std::vector<std::string>& pointKeys)
{
    Bytes b;
    // The point count is taken from pointKeys, so an empty list gives a route with a count of 0.
    b.text(name).u8(automaticName).u8(1).u32(static_cast<std::uint32_t>(pointKeys.size()));
    for (const std::string& key : pointKeys)
        b.raw(key).raw(DefaultLeg());
    b.text("");
    return b;
}

std::string TrackBody(const std::string& name)
{
    // The dumps show this body as "points 1", which matches the u32(1) written after the 3.
    return Bytes().text(name).u8(1).u32(3).u32(1).s32(5).s32(6).u8(0).u8(0).u8(0).u8(0).text("");
}

std::string MapBody(std::uint32_t product, std::uint32_t number, const std::string& name)
{
    // The product key comes before the map number, so MapBody(1, 2, "Lake") dumps as "M 1/2 Lake".
    return Bytes().u32(product).u32(number).text("").text(name).text("").u32(0);
}

std::string VolumeBody(const std::string& name, std::uint8_t automaticName)
{
    return Bytes().text(name).u8(automaticName);
}

std::string Rt0Body(const std::string& route)
{
    return Bytes().text(route).u8(0).u8(0);
}

// ---- "TROVISTA.TVA" --------------------------------------------------------------------------

void ReadOld(gdb::Database_t& db, const std::string& bytes)
{
    bin::stringstream in(bytes);
    db.ReadOldRecords(in);
}

// The fixture's product records leave nothing behind, and the volume, whose automatic name flag is
// 1, takes its name from the two maps.
TEST(ReadOldRecords, MapsAndVolumeFromTheDataFileLeaveNoTraceOfProducts)
{
    ASSERT_TRUE(codePageChosen);
    gdb::Database_t db("Unit", 15);
    ReadOld(db, DataFile("TVA_maps_volume_products.TVA"));
    EXPECT_EQ(ShowAll(db), "L 7/9 'North' 'Coast west' 'N3' ids 101 102\n"
                           "L 7/10 'South' 'Coast east' '' ids\n"
                           "V 'North, South' auto 1\n");
}

// Pairs a fixture that must fail with the ShowAll text of what the records before the failure left
// behind.
struct FailingFile {
    const char* name;
    const char* file;
    // What the records before the failure left behind.
    const char* left;
};

class ReadOldRecordsFails : public testing::TestWithParam<FailingFile> {};

TEST_P(ReadOldRecordsFails, WithBadStream)
{
    gdb::Database_t db("Unit", 15);
    // Even an empty file or one with only products is refused. The default volume "V '' auto 1"
    // still shows afterwards.
    EXPECT_THROW(ReadOld(db, DataFile(GetParam().file)), gdb::BadStream_t);
    EXPECT_EQ(ShowAll(db), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOldRecordsFails,
    testing::Values(FailingFile{"ProductsOnly", "TVA_products_only.TVA", "V '' auto 1\n"},
                    FailingFile{"Empty", "TVA_empty.TVA", "V '' auto 1\n"},
                    FailingFile{"LastRecordCut", "TVA_last_record_cut.TVA",
                                "L 7/9 'North' 'Coast west' 'N3' ids 101 102\nL 7/10 'South' 'Coast east' '' ids\n"
                                "V 'North, South' auto 1\n"}),
    [](const testing::TestParamInfo<FailingFile>& info) { return std::string(info.param.name); });

// A refusal test must not pass on the empty text of a fixture that is not there.
TEST(ReadOldRecords, AMissingFixtureFailsTheTest)
{
    // DataFile throws for a missing fixture but returns "" for an empty one. This keeps the
    // empty-file refusal above from passing on a fixture that was not found.
    EXPECT_THROW(DataFile("TVA_not_kept.TVA"), std::runtime_error);
    EXPECT_EQ(DataFile("TVA_empty.TVA"), "") << "an empty fixture is still a fixture";
}

TEST(ReadOldRecords, EveryCutOfTheDataFileFailsUnlessItEndsARecord)
{
    const std::string file = DataFile("TVA_maps_volume_products.TVA");
    // The fixed size ties the record ends listed below to this fixture; changing the fixture means
    // recounting them.
    ASSERT_EQ(file.size(), 117u);
    // Ends of the records 'L', 'L', 'V', 'F', 'F'.
    const std::set<std::size_t> ends{43, 72, 77, 99, 117};
    // Cut 0 is the empty file and must fail. Cuts 43 and 72 end after whole map records and must
    // load. The full length of 117 is never reached, so only proper prefixes are tried.
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        gdb::Database_t db("Unit", 15);
        if (ends.count(cut) != 0)
            EXPECT_NO_THROW(ReadOld(db, file.substr(0, cut)));
        else
            EXPECT_THROW(ReadOld(db, file.substr(0, cut)), gdb::BadStream_t);
    }
}

TEST(ReadOldRecords, EveryKindGoesThroughTheJournalledOperations)
{
    gdb::Database_t db("Unit", 15);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    gdbtest::LogListener_t listener(true);
    db.GetBroadcaster().AddListener(&listener);
    // The route points use the oldest key layout, with a one-byte code and no alternate word, and
    // DefaultLeg(0). The unknown 'Q' record is skipped rather than refused.
    const std::string file = OldRecord('W', WaypointBody("HOME", 0, 0)) + OldRecord('W', WaypointBody("CAMP", 3, 0)) +
                             OldRecord('R', Bytes().text("TRIP").u8(0).u8(1).u32(2)
                                                .raw(Bytes().text("HOME").s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0))
                                                .raw(DefaultLeg(0))
                                                .raw(Bytes().text("CAMP").s32(3).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0))
                                                .raw(DefaultLeg(0))) +
                             OldRecord('T', Bytes().text("LOG").u8(1).u32(0).u32(1).s32(5).s32(6).u8(0).fill(0, 8).u8(0).fill(0, 4).u8(0).fill(0, 8)) +
                             OldRecord('0', Rt0Body("TRIP")) + OldRecord('V', VolumeBody("Mine", 0)) +
                             OldRecord('L', MapBody(1, 2, "Lake")) + OldRecord('Q', "unknown types are skipped");
    ReadOld(db, file);
    EXPECT_EQ(gdbtest::Dump(db), "W CAMP type 3 lat 1000 'note' symbol 18 time none\n"
                                 "W HOME type 0 lat 1000 'note' symbol 18 time none\n"
                                 "R TRIP auto 0 '': HOME/0 CAMP/3\n"
                                 "T LOG points 1\n"
                                 "M 1/2 Lake\n"
                                 "0 TRIP 0\n"
                                 "V 'Mine' auto 0\n");
    EXPECT_NE(std::find(listener.log.begin(), listener.log.end(), "WaypointInserted HOME"), listener.log.end());
    // A successful load through the operations sets 0x3F here, while the merge test below expects
    // 0x1F.
    EXPECT_EQ(db.GetModifiedBits(), 0x3Fu);
    // A load is not undoable.
    EXPECT_TRUE(journal.IsEmpty());
    // The listener is a local destroyed before db, so it is removed first to leave no pointer to
    // it in the broadcaster.
    db.GetBroadcaster().RemoveListener(&listener);
}

struct OldFailure {
    const char* name;
    std::string file;
    std::function<void(gdb::Database_t&)> load;
    // The database afterwards: what loaded before the failure stays.
    const char* left;
};

class ReadOldRecordsRefuses : public testing::TestWithParam<OldFailure> {};

TEST_P(ReadOldRecordsRefuses, KeepsWhatLoadedBefore)
{
    gdb::Database_t db("Unit", 15);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    GetParam().load(db);
    EXPECT_EQ(gdbtest::Dump(db), GetParam().left);
    // The failure leaves the journal as it was: the loaded records can be undone.
    EXPECT_FALSE(journal.IsEmpty());
}

// Takes the file by value into the lambda, so the EXPECT_THROW runs later, when the test calls
// load, and not when the case list is built.
template <class Failure>
std::function<void(gdb::Database_t&)> Raises(std::string file)
{
    return [file](gdb::Database_t& db) { EXPECT_THROW(ReadOld(db, file), Failure); };
}

// In each refusal case this map record loads first, which is why every expected dump keeps "M 1/2
// Lake" and a volume named from it.
const std::string lake = OldRecord('L', MapBody(1, 2, "Lake"));

// A duplicate map key raises KeyExists_t. A route point or active route naming something not
// loaded raises KeyNotFound_t. An undecodable body raises BadStream_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOldRecordsRefuses,
    testing::Values(
        OldFailure{"SameMapTwice", "", Raises<gdb::KeyExists_t>(lake + lake), "M 1/2 Lake\nV 'Lake' auto 1\n"},
        OldFailure{"BodyDoesNotDecode", "", Raises<gdb::BadStream_t>(lake + OldRecord('V', Bytes().text("x"))),
                   "M 1/2 Lake\nV 'Lake' auto 1\n"},
        OldFailure{"RouteToNothing", "",
                   Raises<gdb::KeyNotFound_t>(lake + OldRecord('R', Bytes().text("R").u8(0).u8(1).u32(1)
                                                                        .raw(Bytes().text("NONE").s32(0).text("").u32(0).u32(0).fill(0xFF, 8).u8(0))
                                                                        .raw(DefaultLeg(0)))),
                   "M 1/2 Lake\nV 'Lake' auto 1\n"},
        OldFailure{"SecondActiveRoute", "",
                   Raises<gdb::KeyNotFound_t>(lake + OldRecord('0', Rt0Body("NOWHERE"))),
                   "M 1/2 Lake\nV 'Lake' auto 1\n"}),
    [](const testing::TestParamInfo<OldFailure>& info) { return std::string(info.param.name); });

// ---- Handheld record files -------------------------------------------------------------------

std::string HandheldFile(const std::string& records, std::uint16_t dataVersion = 108, std::uint16_t format = 102)
{
    bin::stringstream out;
    // Starts from the current header and overrides only the data and format versions, so older
    // layouts can be written with their own numbers.
    doc::FileHeader_t header = doc::CurrentFileHeader();
    header.SetDataVersion(dataVersion);
    header.SetFormatVersion(format);
    doc::WriteFileHeader(out, header);
    return out.str() + records;
}

TEST(MergeRecords, ADatabaseOfEveryKindComesBackTableByTable)
{
    gdb::Database_t original("Unit", 15);
    gdbtest::FillEveryKind(original, {"HOME", "Camp site", "PEAK", "Trip", "Log", "North"});
    gdb::Database_t merged("Unit", 15);
    jnl::Journal_t journal;
    merged.SetJournal(&journal);
    gdbtest::LogListener_t listener(true);
    merged.GetBroadcaster().AddListener(&listener);
    // A record file written from one database and merged into an empty one must give the same
    // tables with no key renamed.
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(merged, gdbtest::RecordFile(original));
    EXPECT_EQ(ShowAll(merged), ShowAll(original));
    EXPECT_TRUE(changes.empty());
    // No transaction, action or notice; the kinds of data read are marked.
    EXPECT_TRUE(journal.IsEmpty());
    EXPECT_TRUE(listener.log.empty());
    // A merge writes tables directly, so only these modified bits show it, with no journal entry
    // or notice.
    EXPECT_EQ(merged.GetModifiedBits(), 0x1Fu);
    merged.GetBroadcaster().RemoveListener(&listener);
    // The route uses were kept: the waypoints a route names stay.
    EXPECT_EQ(merged.EraseWaypoint(gdbtest::Key("PEAK", 12)), 0u);
}

TEST(MergeRecords, ClashingWaypointNamesGetFreeNamesAndRoutesFollow)
{
    gdb::Database_t db("Unit", 15);
    // HOME/0 and HOME/3 share a table name but not a full key, so the second is renamed. home/5
    // cannot take home1 because HOME1 already holds it regardless of case, so it becomes home2.
    const std::string file = HandheldFile(
        NewRecord('W', WaypointBody("HOME", 0)) + NewRecord('W', WaypointBody("HOME", 3)) +
        NewRecord('R', RouteBody("TO HOME", 0, {PointKey("HOME", 3), PointKey("HOME", 0)})) +
        // Waits after the route placed the others: placed as well, the map grows.
        NewRecord('W', WaypointBody("home", 5)) +
        NewRecord('R', RouteBody("BACK", 0, {PointKey("HOME", 5), PointKey("HOME", 3)})));
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(db, file);
    // Names are free without regard to case: HOME1 takes home1 too.
    EXPECT_EQ(gdbtest::Dump(db), "W HOME type 0 lat 1000 'note' symbol 18 time none\n"
                                 "W HOME1 type 3 lat 1000 'note' symbol 18 time none\n"
                                 "W home2 type 5 lat 1000 'note' symbol 18 time none\n"
                                 "R BACK auto 0 '': home2/5 HOME1/3\n"
                                 "R TO HOME auto 0 '': HOME1/3 HOME/0\n"
                                 "V '' auto 1\n");
    // Only renamed keys appear in the changes, mapped from the file's key to the stored one;
    // HOME/0 kept its name.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.at(gdbtest::Key("HOME", 3)).GetName().GetText(), "HOME1");
    EXPECT_EQ(changes.at(gdbtest::Key("home", 5)).GetName().GetText(), "home2");
}

// Bytes 1252 leaves unassigned are characters (U+0081, U+0090): such names are kept whole.
TEST(MergeRecords, NamesWithTheUnassignedBytesOf1252AreKeptWhole)
{
    // Under 1252 the bytes 0x81 and 0x90 count as whole characters, so no name is cut or renamed
    // and no change is reported.
    gdb::Database_t db("Unit", 15);
    const std::string file = HandheldFile(
        NewRecord('W', WaypointBody("CAMP")) + NewRecord('W', WaypointBody("CAMP\x81X")) +
        NewRecord('W', WaypointBody("\x81")) + NewRecord('R', RouteBody("Trip", 0, {PointKey("CAMP\x81X")})) +
        NewRecord('R', RouteBody("Trip\x81", 0, {PointKey("\x81"), PointKey("CAMP")})) +
        NewRecord('T', TrackBody("Log")) + NewRecord('T', TrackBody("Log\x90")) + NewRecord('T', TrackBody("Day\x90")));
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(db, file);
    EXPECT_EQ(gdbtest::Dump(db), "W \x81 type 0 lat 1000 'note' symbol 18 time none\n"
                                 "W CAMP type 0 lat 1000 'note' symbol 18 time none\n"
                                 "W CAMP\x81X type 0 lat 1000 'note' symbol 18 time none\n"
                                 "R Trip auto 0 '': CAMP\x81X/0\n"
                                 "R Trip\x81 auto 0 '': \x81/0 CAMP/0\n"
                                 "T Day\x90 points 1\n"
                                 "T Log points 1\n"
                                 "T Log\x90 points 1\n"
                                 "V '' auto 1\n");
    EXPECT_TRUE(changes.empty());
}

TEST(MergeRecords, TheVolumeNameIsComposedFromTheMergedMaps)
{
    gdb::Database_t db("Unit", 15);
    // A volume with automatic name flag 1 is renamed from the maps merged after it, in map-number
    // order, giving "North, South".
    gdbtest::Merge(db, HandheldFile(NewRecord('V', VolumeBody("old", 1)) + NewRecord('L', MapBody(7, 2, "South")) +
                                    NewRecord('L', MapBody(7, 1, "North"))));
    EXPECT_EQ(db.GetVolume().GetName(), "North, South");
    gdb::Database_t fixed("Unit", 15);
    // With automatic name flag 0, the volume keeps "Mine" even though a map was merged before it.
    gdbtest::Merge(fixed, HandheldFile(NewRecord('L', MapBody(7, 1, "North")) + NewRecord('V', VolumeBody("Mine", 0))));
    EXPECT_EQ(Show(fixed.GetVolume()), "'Mine' auto 0");
}

struct MergeFailure {
    const char* name;
    std::string records;
};

class MergeRecordsRefuses : public testing::TestWithParam<MergeFailure> {};

TEST_P(MergeRecordsRefuses, WithBadStream)
{
    gdb::Database_t db("Unit", 15);
    EXPECT_THROW(gdbtest::Merge(db, HandheldFile(GetParam().records)), gdb::BadStream_t);
}

// Shared records for the cases below: a HOME waypoint and a TRIP route that names it.
const std::string home = NewRecord('W', WaypointBody("HOME"));
const std::string trip = NewRecord('R', RouteBody("TRIP", 0, {PointKey("HOME")}));

// Unlike the desktop loader, a merge refuses a file with no records or only unknown types. "Home"
// and "HOME" of one type are the same full key, so they are refused rather than renamed. An active
// route must come after its route.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRecordsRefuses,
    testing::Values(
        MergeFailure{"NoRecords", ""},
        MergeFailure{"OnlyUnknownTypes", NewRecord('F', "x") + NewRecord('Q', "")},
        MergeFailure{"SameWaypointTwice", home + home},
        MergeFailure{"SameWaypointTwiceInOtherLetters", home + NewRecord('W', WaypointBody("Home"))},
        MergeFailure{"SameClashingWaypointTwice", home + NewRecord('W', WaypointBody("HOME", 3)) +
                                                      NewRecord('W', WaypointBody("HOME", 3))},
        MergeFailure{"SameWaypointAgainAfterItWasPlaced",
                     home + NewRecord('W', WaypointBody("HOME", 3)) + trip + NewRecord('W', WaypointBody("HOME", 3))},
        MergeFailure{"SameTrackTwice", NewRecord('T', TrackBody("Log")) + NewRecord('T', TrackBody("LOG"))},
        MergeFailure{"SameRouteTwice", home + trip + trip},
        MergeFailure{"SameMapTwice", NewRecord('L', MapBody(1, 1, "A")) + NewRecord('L', MapBody(1, 1, "B"))},
        MergeFailure{"RouteWithoutPoints", NewRecord('R', RouteBody("R", 0, {}))},
        MergeFailure{"RouteToAMissingWaypoint", home + NewRecord('R', RouteBody("R", 0, {PointKey("HOME"), PointKey("GONE")}))},
        MergeFailure{"RouteStartingAtAMapFeature",
                     NewRecord('W', Bytes().text("F").s32(0).text("").u32(0).u32(0).u8(0x21).fill(0, 7).u16(0).u32(0)
                                        .raw(WaypointBody("X").substr(PointKey("X").size()))) +
                         NewRecord('R', RouteBody("R", 0, {Bytes().text("F").s32(0).text("").u32(0).u32(0).u8(0x21).fill(0, 7).u16(0).u32(0)}))},
        MergeFailure{"ActiveRouteBeforeItsRoute", NewRecord('0', Rt0Body("TRIP")) + home + trip},
        MergeFailure{"SecondActiveRoute", home + trip + NewRecord('0', Rt0Body("TRIP")) + NewRecord('0', Rt0Body("TRIP"))},
        MergeFailure{"BodyDoesNotDecode", home + NewRecord('V', Bytes().text("x"))},
        MergeFailure{"LastRecordCut", home + trip.substr(0, trip.size() - 1)}),
    [](const testing::TestParamInfo<MergeFailure>& info) { return std::string(info.param.name); });

TEST(MergeRecords, EveryCutOfAFileFails)
{
    gdb::Database_t original("Unit", 15);
    gdbtest::FillEveryKind(original, {"HOME", "CAMP", "PEAK", "Trip", "Log", "North"});
    const std::string records = gdbtest::RecordsOf(original, doc::CurrentFileHeader());
    const std::string file = gdbtest::RecordFile(original);
    // The records part is the file's tail, so what comes before it is the header.
    const std::size_t headerSize = file.size() - records.size();
    // Record ends, where a shorter file is still whole.
    std::set<std::size_t> ends;
    // Each record is read as a 4-byte length plus one more byte before a body of that length. So a
    // record starting at h with length 10 ends at h + 15.
    for (std::size_t at = headerSize; at < file.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, file.data() + at, 4);
        at += 5 + length;
        ends.insert(at);
    }
    // Cuts at headerSize itself (no records) must fail as well; cuts that end a record are skipped
    // because the shorter file is whole.
    for (std::size_t cut = headerSize; cut < file.size(); ++cut) {
        if (ends.count(cut) != 0)
            continue;
        SCOPED_TRACE(cut);
        gdb::Database_t db("Unit", 15);
        EXPECT_THROW(gdbtest::Merge(db, file.substr(0, cut)), gdb::BadStream_t);
    }
}

TEST(MergeRecords, OlderLayoutsMergeWithTheirOwnVersions)
{
    gdb::Database_t db("Unit", 15);
    const std::string v0 = WaypointBody("OLD", 2, 0);
    // Version 0 with format 100 exercises the padded absent fields, the one-byte subclass code and
    // the key without an alternate word.
    gdbtest::Merge(db, HandheldFile(NewRecord('W', v0), 0, 100));
    EXPECT_EQ(gdbtest::Dump(db), "W OLD type 2 lat 1000 'note' symbol 18 time none\nV '' auto 1\n");
}

} // namespace
