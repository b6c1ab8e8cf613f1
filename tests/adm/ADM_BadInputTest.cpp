// Files that the reader refuses: the failure it raises and where, and the database exactly as
// it was before the file, whatever had been inserted before the failure.

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "dsk/DSK_Exception.h"
#include "gdb/GDB_Database.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/adm/ADM_TestRecords.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Runs during static initialisation, before any test, and overwrites any existing value because
// the third argument is 1. The bool only keeps whether setenv succeeded.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

using namespace admtest;

// Each value names the exception type that Refuse expects: InvalidFileFormat_t, VersionMismatch_t,
// glo::OutOfRange_t or dsk::BadFilePosition_t.
enum class Failure { InvalidFormat, Version, OutOfRange, FilePosition };

struct Case {
    const char* what;
    std::string file;
    Failure failure;
    const char* source = nullptr; // checked when given
    int line = 0;
};

// Offsets of the fields of the first list in a file written by the builders.
constexpr std::size_t ListAt = 15;

// Writes the value low byte first. For example, 100000 is 0x000186A0 and is stored as A0 86 01 00
// from at onward. The file is taken by value, so the shared good files are never changed.
std::string Patch32(std::string file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return hh::Resum(file);
}

// Also low byte first: 1 is stored as 01 00 and 0xFFFF as FF FF.
std::string Patch16(std::string file, std::size_t at, std::uint16_t value)
{
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>(value >> 8);
    return hh::Resum(file);
}

// A waypoint list of one record whose table is the single descriptor (id, size).
std::string OneField(std::uint16_t id, std::uint16_t size)
{
    // The record holds exactly size zero bytes, so it always matches its own descriptor, and only
    // the size the reader accepts for that id is wrong.
    return hh::File(0, hh::WaypointList({{id, size}}, {std::string(size, '\0')}));
}

// A route list of one route whose header table is the single descriptor (id, size).
std::string OneRouteHeaderField(std::uint16_t id, std::uint16_t size)
{
    // The one route header is size zero bytes and has no points, so the header field is the only
    // thing under test.
    return hh::File(2, hh::TwoTableList({{id, size}}, RoutePointTable(),
                                        {{[size](std::uint32_t) { return std::string(size, '\0'); }, {}}}));
}

std::string OneTrackHeaderField(std::uint16_t id, std::uint16_t size)
{
    // Same shape as the route case, but with the track point table and file type 3.
    return hh::File(3, hh::TwoTableList({{id, size}}, hh::TrackPointFields(),
                                        {{[size](std::uint32_t) { return std::string(size, '\0'); }, {}}}));
}

// A track of one point whose point table is the single descriptor (id, size).
std::string OneTrackPointField(std::uint16_t id, std::uint16_t size)
{
    // Field 301 has two bytes and 304 has four. The lambda fills them with a point count of 1 and
    // the offset it is given for the first point.
    const hh::Fields header = {{301, 2}, {304, 4}};
    return hh::File(3, hh::TwoTableList(header, {{id, size}},
                                        {{[](std::uint32_t first) { return Bytes().u16(1).u32(first).str(); },
                                          {std::string(size, '\0')}}}));
}

const std::string& GoodWaypoints()
{
    // Static, so the file is built once; every case copies it before patching.
    static const std::string file = WaypointFile({{"NEW1", 1, 1}, {"NEW2", 2, 2}, {"NEW3", 3, 3}});
    return file;
}

const std::string& GoodRoutes()
{
    // R1 holds P1 and KEEP, which the fixture has already stored, so reading this file meets
    // stored records.
    static const std::string file =
        RouteFile({{"R1", {{"P1", 0, 1, 1}, {"KEEP", 0, 9, 9}}}, {"R2", {{"P2", 0, 2, 2}}}, {"R3", {{"P3", 0, 3, 3}}}});
    return file;
}

const std::string& GoodTracks()
{
    static const std::string file = TrackFile({Steps("T1", 3), Steps("T2", 4, {2})});
    return file;
}

std::vector<Case> Cases()
{
    // Waypoint list: header 15 + list header 22 + 10 descriptors; route and track lists: 30.
    const std::size_t wptRecords = ListAt + 22 + 4 * 10;
    // Three header and nineteen point descriptors of four bytes each: 15 + 30 + 12 + 76 = 133. The
    // waypoint records above start at 15 + 22 + 40 = 77.
    const std::size_t rteRecords = ListAt + 30 + 4 * 3 + 4 * 19;
    // Five header and six point descriptors: 15 + 30 + 20 + 24 = 89.
    const std::size_t trkRecords = ListAt + 30 + 4 * 5 + 4 * 6;
    // The footer is the last ten bytes, and Patch16 at this offset rewrites its type field.
    const std::uint32_t wptFooter = static_cast<std::uint32_t>(GoodWaypoints().size() - 10);

    std::vector<Case> cases;
    {
        std::string flipped = GoodWaypoints();
        // Flips a bit at byte 80, inside the first record, without Patch32 or Patch16. The case
        // expects the same source and line as the flipped checksum.
        flipped[wptRecords + 3] ^= 0x01;
        cases.push_back({"a flipped byte of the list", flipped, Failure::InvalidFormat, "ADM_FileReader", 90});
        std::string sum = GoodWaypoints();
        sum[sum.size() - 1] ^= 0x40;
        cases.push_back({"a flipped checksum", sum, Failure::InvalidFormat, "ADM_FileReader", 90});
    }
    {
        std::string version = WaypointFile({{"A", 1, 1}}, 200);
        version[wptRecords] ^= 0x01; // the checksum fails too, but later
        cases.push_back({"version 200", version, Failure::Version, "ADM_FileReader", 60});
    }
    // Offset 0 holds the file header's type.
    cases.push_back({"a header of type 1", Patch16(GoodWaypoints(), 0, 1), Failure::InvalidFormat, "ADM_FileHeaderRecord", 54});
    cases.push_back({"a footer of type 0", Patch16(GoodWaypoints(), wptFooter, 0), Failure::InvalidFormat, "ADM_FileFooterRecord", 53});
    // The list type at ListAt disagrees with what the file holds, and each list kind has its own
    // expected source.
    cases.push_back({"a waypoint list of type 3", Patch16(GoodWaypoints(), ListAt, 3), Failure::InvalidFormat, "ADM_WptListHeaderRecord", 66});
    cases.push_back({"a route list of type 0", Patch16(GoodRoutes(), ListAt, 0), Failure::InvalidFormat, "ADM_RteListHeaderRecord", 64});
    cases.push_back({"a track list of type 1", Patch16(GoodTracks(), ListAt, 1), Failure::InvalidFormat, "ADM_TrkListHeaderRecord", 67});

    const struct {
        std::uint16_t id, size;
        int line;
    } waypointSizes[] = {{0, 2, 125},  {1, 2, 131},  {2, 8, 139},  {22, 4, 153}, {23, 2, 170}, {24, 8, 177},
                         {25, 2, 181}, {26, 2, 187}, {43, 4, 203}, {44, 2, 208}, {45, 8, 216}, {60, 2, 226},
                         {61, 8, 230}, {62, 4, 236}, {63, 2, 246}, {100, 2, 261}};
    // Each row pairs a field id with a size the reader must refuse, and with the line expected in
    // ADM_Waypoint.
    for (const auto& field : waypointSizes)
        cases.push_back({"a waypoint field of the wrong size", OneField(field.id, field.size), Failure::InvalidFormat,
                         "ADM_Waypoint", field.line});
    cases.push_back({"route field 201 of 2 bytes", OneRouteHeaderField(201, 2), Failure::InvalidFormat, "ADM_Route", 70});
    cases.push_back({"route field 202 of 8 bytes", OneRouteHeaderField(202, 8), Failure::InvalidFormat, "ADM_Route", 75});
    const struct {
        std::uint16_t id, size;
        int line;
    } trackSizes[] = {{301, 4, 78}, {302, 2, 82}, {303, 4, 88}, {304, 2, 104}};
    for (const auto& field : trackSizes)
        cases.push_back({"a track header field of the wrong size", OneTrackHeaderField(field.id, field.size),
                         Failure::InvalidFormat, "ADM_Track", field.line});
    const struct {
        std::uint16_t id, size;
        int line;
    } pointSizes[] = {{500, 2, 70}, {501, 8, 78}, {502, 2, 86}, {503, 2, 92}, {504, 4, 101}, {505, 2, 107}};
    for (const auto& field : pointSizes)
        cases.push_back({"a track point field of the wrong size", OneTrackPointField(field.id, field.size),
                         Failure::InvalidFormat, "ADM_Trackpoint", field.line});
    {
        // (503, 2) in a whole track file after a good track.
        hh::Fields points = hh::WithSize(hh::TrackPointFields(), 503, 2);
        const std::string point = Bytes().s32(1).s32(1).u32(0).u16(0).u8(0).raw(hh::NoValue()).str();
        cases.push_back({"track points listing (503, 2)",
                         hh::File(3, hh::TwoTableList(TrackHeaderTable(), points,
                                                      {{[](std::uint32_t first) {
                                                            return Bytes().raw(hh::Text("X", NameWidth)).u16(1).u8(1).u8(0).u32(first).str();
                                                        },
                                                        {point}}})),
                         Failure::InvalidFormat, "ADM_Trackpoint", 92});
    }

    // The good waypoint OK comes before BAD, so a record may already be inserted when the failure
    // is raised.
    cases.push_back({"a latitude of 0x40000001", WaypointFile({{"OK", 1, 1}, {"BAD", 0x40000001, 0}}), Failure::OutOfRange});
    cases.push_back({"a latitude of -0x40000001",
                     TrackFile({Trk("T", {{-0x40000001, 0, 0, false}})}), Failure::OutOfRange});
    cases.push_back({"a latitude of 0x40000001 in the third route",
                     RouteFile({{"R1", {{"P1", 0, 1, 1}}}, {"R2", {{"P2", 0, 2, 2}}}, {"R3", {{"P3", 0, 0x40000001, 3}}}}),
                     Failure::OutOfRange});

    // Offset 2 holds the footer offset. A value past the end of the file gives BadFilePosition
    // rather than InvalidFileFormat.
    cases.push_back({"a footer offset beyond the file", Patch32(GoodWaypoints(), 2, 100000), Failure::FilePosition});
    // Offset 7 holds the list offset, and 5 falls inside the 15-byte file header.
    cases.push_back({"a list offset inside the header", Patch32(GoodWaypoints(), 7, 5), Failure::InvalidFormat});
    cases.push_back({"a list offset past the footer", Patch32(GoodWaypoints(), 7, wptFooter + 1), Failure::InvalidFormat});
    // The list size field bounds nothing: the footer does.
    cases.push_back({"one record more than the file holds, under a list size that would hold it",
                     Patch32(Patch32(GoodWaypoints(), ListAt + 18, 4), ListAt + 2, 10000), Failure::InvalidFormat});
    cases.push_back({"a route more than the file holds", Patch32(GoodRoutes(), ListAt + 26, 4), Failure::InvalidFormat});
    cases.push_back({"a track more than the file holds", Patch32(GoodTracks(), ListAt + 26, 3), Failure::InvalidFormat});
    // ListAt + 6 holds the descriptor table offset, and ListAt + 4 = 19 lies inside the 22-byte
    // list header.
    cases.push_back({"a descriptor table inside the list header", Patch32(GoodWaypoints(), ListAt + 6, ListAt + 4), Failure::InvalidFormat});
    // ListAt + 14 holds the records offset, and 77 - 4 = 73 overlaps the last descriptor.
    cases.push_back({"records before the end of the descriptors", Patch32(GoodWaypoints(), ListAt + 14, wptRecords - 4), Failure::InvalidFormat});
    cases.push_back({"records past the footer", Patch32(GoodWaypoints(), ListAt + 14, wptFooter + 4), Failure::InvalidFormat});
    // The good file has three records, so a count of 4 claims one more than the list holds.
    cases.push_back({"one record more than the list holds", Patch32(GoodWaypoints(), ListAt + 18, 4), Failure::InvalidFormat});
    // The largest counts must be refused like any other bad count.
    cases.push_back({"0xFFFFFFFF waypoint records", Patch32(GoodWaypoints(), ListAt + 18, 0xFFFFFFFF), Failure::InvalidFormat});
    cases.push_back({"0xFFFFFFFF descriptors", Patch32(GoodWaypoints(), ListAt + 10, 0xFFFFFFFF), Failure::InvalidFormat});
    // The only descriptor has size 0, so both records are empty.
    cases.push_back({"records of no bytes", hh::File(0, hh::WaypointList({{20, 0}}, {"", ""})), Failure::InvalidFormat});
    cases.push_back({"0xFFFFFFFF routes", Patch32(GoodRoutes(), ListAt + 26, 0xFFFFFFFF), Failure::InvalidFormat});
    cases.push_back({"0xFFFFFFFF point descriptors", Patch32(GoodRoutes(), ListAt + 18, 0xFFFFFFFF), Failure::InvalidFormat});
    // ListAt + 30 = 45 is the first byte after the route list header, where the header descriptors
    // begin.
    cases.push_back({"point descriptors before the header descriptors", Patch32(GoodRoutes(), ListAt + 14, ListAt + 30), Failure::InvalidFormat});
    cases.push_back({"0xFFFFFFFF tracks", Patch32(GoodTracks(), ListAt + 26, 0xFFFFFFFF), Failure::InvalidFormat});
    // The first route's header: name (8), count, first point offset.
    cases.push_back({"0xFFFFFFFF route points", Patch32(GoodRoutes(), rteRecords + 8, 0xFFFFFFFF), Failure::InvalidFormat});
    // rteRecords + 4 = 137 lies inside the first route's eight-byte name.
    cases.push_back({"a first point inside its route's header", Patch32(GoodRoutes(), rteRecords + 12, rteRecords + 4), Failure::InvalidFormat});
    // ListAt = 15 is the start of the list header itself.
    cases.push_back({"a first point pointing back at the list header", Patch32(GoodRoutes(), rteRecords + 12, ListAt), Failure::InvalidFormat});
    cases.push_back({"a first point past the footer", Patch32(GoodRoutes(), rteRecords + 12, 0x7FFFFFFF), Failure::InvalidFormat});
    // The first track's header: name (8), count (u16), display, colour, first point offset.
    cases.push_back({"0xFFFF track points", Patch16(GoodTracks(), trkRecords + 8, 0xFFFF), Failure::InvalidFormat});
    // The header claims three points, but the only point descriptor (505) has size 0 and no point
    // records are given.
    cases.push_back({"track points of no bytes",
                     hh::File(3, hh::TwoTableList({{301, 2}, {304, 4}}, {{505, 0}},
                                                  {{[](std::uint32_t first) { return Bytes().u16(3).u32(first).str(); }, {}}})),
                     Failure::InvalidFormat});
    cases.push_back({"a route that starts at a special map feature",
                     RouteFile({{"R1", {{"P1", 0, 1, 1}}}, {"R2", {{"SP", 2, 2, 2, "", 0x1F}, {"P2", 0, 3, 3}}}}),
                     Failure::InvalidFormat});
    return cases;
}

class BadInput : public ::testing::Test {
protected:
    BadInput()
    {
        // Records the files could clash with or rename.
        gdb::WaypointId_t map;
        // P1 gets type 9, and KEEP has default fields, which the GoodRoutes points do not share.
        map.SetName(gdb::Name_t("P1"));
        map.SetType(9);
        db.InsertWaypoint(map, gdb::Waypoint_t());
        gdb::WaypointId_t keep;
        keep.SetName(gdb::Name_t("KEEP"));
        db.InsertWaypoint(keep, gdb::Waypoint_t());
        gdb::Route_t route;
        route.AppendWaypoint(map, gdb::Path_t());
        route.AppendWaypoint(keep, gdb::Path_t());
        db.InsertRoute(gdb::RouteId_t(gdb::Name_t("R1"), 0), route);
        gdb::Track_t track;
        track.Append(gdb::Trackpoint_t(geo::Position_t(5, 5), {}, {}, {}));
        db.InsertTrack(gdb::TrackId_t(gdb::Name_t("T1")), track);
        // The setup is committed, so it belongs to the snapshot that each refusal is compared
        // with.
        db.EndTransaction();
    }

    // Reads the bytes with a reader of its own and expects the failure; the database must be as
    // it was and the reader's journal hold no unfinished transaction.
    void Refuse(const std::string& bytes, Failure failure, const char* source = nullptr, int line = 0)
    {
        // A text dump of the whole database, taken before the read and compared after it.
        const std::string before = gdbtest::ShowAll(db);
        // Each refusal uses its own image, so the cases never share BAD.DAT.
        admtest::Image fresh(nullptr, 64);
        fresh.Put("BAD.DAT", bytes);
        dsk::File_t file = fresh.Open("BAD.DAT", dsk::File_t::ModeRead);
        thr::Progress_t progress;
        // A new reader for each call, so one case's journal state cannot reach the next.
        adm::FileReader_t reader(db);
        const glo::Exception_t* raised = nullptr;
        // Only these four types are caught; any other exception leaves Refuse and fails the test.
        try {
            reader.Read(file, progress);
        } catch (const adm::InvalidFileFormat_t& e) {
            EXPECT_EQ(failure, Failure::InvalidFormat) << e.GetSourceFile() << " " << e.GetLine();
            Check(e, source, line);
            raised = &e;
        } catch (const adm::VersionMismatch_t& e) {
            EXPECT_EQ(failure, Failure::Version);
            Check(e, source, line);
            raised = &e;
        } catch (const glo::OutOfRange_t& e) {
            EXPECT_EQ(failure, Failure::OutOfRange);
            raised = &e;
        } catch (const dsk::BadFilePosition_t& e) {
            EXPECT_EQ(failure, Failure::FilePosition);
            raised = &e;
        }
        // raised is only compared with nullptr.
        EXPECT_NE(raised, nullptr) << "read without a failure";
        EXPECT_EQ(gdbtest::ShowAll(db), before);
        EXPECT_FALSE(reader.GetJournal().IsInsideTransaction());
        // Even when the read fails part way, the reported progress must not pass its total.
        EXPECT_LE(progress.GetDone(), progress.GetTotal());
    }

    static void Check(const glo::Exception_t& e, const char* source, int line)
    {
        if (source == nullptr)
            return;
        EXPECT_STREQ(e.GetSourceFile(), source);
        EXPECT_EQ(e.GetLine(), line);
    }

    gdb::Database_t db{gdb::Name_t("Test"), 10};
    admtest::Image image;
};

TEST_F(BadInput, EveryRefusalLeavesTheDatabaseAsItWas)
{
    // SCOPED_TRACE tags every failure with the case's description.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Refuse(c.file, c.failure, c.source, c.line);
    }
}

TEST_F(BadInput, TheGoodFilesAreReadAndAChangedFooterLengthDoesNotMatter)
{
    std::string length = GoodWaypoints();
    // Flips a bit two bytes into the ten-byte footer, with no Patch32 or Patch16, and the file is
    // still expected to read.
    length[length.size() - 8] ^= 0x10;
    for (const std::string& file : {length, GoodRoutes(), GoodTracks()}) {
        image.Put("G" + std::to_string(file.size()) + ".DAT", file);
        dsk::File_t handle = image.Open("G" + std::to_string(file.size()) + ".DAT", dsk::File_t::ModeRead);
        thr::Progress_t progress;
        adm::FileReader_t(db).Read(handle, progress);
        // A good read must finish its progress exactly and have counted something.
        EXPECT_EQ(progress.GetDone(), progress.GetTotal());
        EXPECT_GT(progress.GetTotal(), 0u);
    }
    // Two stored, three new waypoints; the routes add P1 (moving the stored map point P1 away),
    // a second KEEP (the stored one differs), P2 and P3.
    EXPECT_EQ(db.GetWaypoints().size(), 2u + 3u + 4u);
    // The stored R1 plus the three routes from GoodRoutes.
    EXPECT_EQ(db.GetRoutes().size(), 4u);
    EXPECT_EQ(db.GetTracks().size(), 4u);
}

TEST_F(BadInput, FilesCutAtEveryOffset)
{
    for (const std::string& file : {GoodWaypoints(), GoodRoutes(), GoodTracks()})
        for (std::size_t size = 0; size < file.size(); ++size) {
            SCOPED_TRACE(size);
            Refuse(file.substr(0, size), Failure::FilePosition);
        }
}

// A route file that fails at its third route, after two routes and the move of a stored map
// point: the database is back where it was before that file, the file read before stays, and the
// journal handed over at the end undoes the good file alone.
TEST_F(BadInput, AFailedFileIsRolledBackWholeAndTheJournalHandedOverHoldsTheGoodOnes)
{
    jnl::Journal_t outer;
    // The database records into outer until the reader below takes over its journal.
    db.SetJournal(&outer);
    const std::string original = gdbtest::ShowAll(db);
    {
        // The reader lives only inside this block, so its destruction happens before the checks on
        // db's journal at the end.
        adm::FileReader_t reader(db);
        image.Put("GOOD.WPT", WaypointFile({{"W1", 1, 1}}));
        dsk::File_t good = image.Open("GOOD.WPT", dsk::File_t::ModeRead);
        thr::Progress_t progress;
        reader.Read(good, progress);
        const std::string afterGood = gdbtest::ShowAll(db);

        image.Put("BAD.RTE", RouteFile({{"R1", {{"A", 0, 1, 1}, {"P1", 0, 2, 2}}},
                                        {"R2", {{"B", 0, 3, 3}}},
                                        {"R3", {{"C", 0, 0x40000001, 4}}}}));
        dsk::File_t bad = image.Open("BAD.RTE", dsk::File_t::ModeRead);
        thr::Progress_t routes;
        EXPECT_THROW(reader.Read(bad, routes), glo::OutOfRange_t);
        // R1 and R2 are counted before R3 raises.
        EXPECT_EQ(routes.GetDone(), 2u);
        // The whole bad file is undone, including its first two routes and the change to the
        // stored P1, and the good file stays.
        EXPECT_EQ(gdbtest::ShowAll(db), afterGood);
        EXPECT_FALSE(reader.GetJournal().IsInsideTransaction());
    }
    // Once the reader is gone, the database records into outer again.
    EXPECT_EQ(db.GetJournal(), &outer);
    EXPECT_FALSE(outer.IsInsideTransaction());
    // W1 is looked up with the id fields it is expected to have after reading.
    EXPECT_TRUE(db.GetWaypoints().find(gdb::WaypointId_t(gdb::Name_t("W1"), 0, "", 0, 0, {}, 0, 0)) !=
                db.GetWaypoints().end());
    db.SetJournal(nullptr);
    db.Undo(outer);
    // Undoing outer restores the first snapshot, so outer held the good file's changes alone.
    EXPECT_EQ(gdbtest::ShowAll(db), original);
}

} // namespace
