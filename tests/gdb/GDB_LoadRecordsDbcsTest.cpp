// Record files under a double-byte system code page (932): names of two-byte characters come
// back whole, and names that end in half a character are cut before the character (and freed
// when the cut name is taken) in the desktop data file and in handheld record files alike.

#include <cstdlib>

#include <gtest/gtest.h>

#include "gdb/GDB_Exception.h"
#include "glo/GLO_StringResource.h"
#include "jnl/JNL_Journal.h"
#include "tests/gdb/GDB_DatabaseFixture.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/gdb/GDB_RecordFiles.h"
#include "tests/support/LittleEndianBytes.h"

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

using test::Bytes;
using test::NewRecord;

// Hiragana a, i, u (0x82A0, 0x82A2, 0x82A4) and a full-width A (0x8260).
const std::string A = "\x82\xA0";
const std::string I = "\x82\xA2";
const std::string U = "\x82\xA4";
const std::string WideA = "\x82\x60";

TEST(DoubleByteRecords, ADatabaseOfEveryKindComesBackTableByTable)
{
    ASSERT_TRUE(codePageChosen);
    gdb::Database_t original(gdb::Name_t(A + I), 15);
    gdbtest::FillEveryKind(original, {A + I, "Camp " + U, WideA + "x", I + " trip", U + "log", A + "map"});
    gdb::Database_t merged(gdb::Name_t(A + I), 15);
    EXPECT_TRUE(gdbtest::Merge(merged, gdbtest::RecordFile(original)).empty());
    EXPECT_EQ(gdbtest::ShowAll(merged), gdbtest::ShowAll(original));
}

std::string WaypointBody(const std::string& name)
{
    return Bytes().text(name).s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u16(0).u32(0xFFFFFFFF)
        .s32(1).s32(2).u8(0).text("").u8(0).u32(1).u32(0).u32(18).text("").text("").text("").u8(0).u8(0).text("")
        .text("").u32(0).text("").text("").u16(0).u8(0).u8(0);
}

std::string PointKey(const std::string& name)
{
    return Bytes().text(name).s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u16(0).u32(0xFFFFFFFF);
}

std::string RouteBody(const std::string& name, const std::string& pointKey)
{
    return Bytes().text(name).u8(0).u8(1).u32(1).raw(pointKey).text("").u32(3).u32(0xFFFFFFFF).u32(0).u16(0).u32(0)
        .u32(0).u8(1).fill(0xFF, 8).text("");
}

TEST(DoubleByteRecords, NamesEndingInHalfACharacterAreCutBeforeIt)
{
    ASSERT_TRUE(codePageChosen);
    gdb::Database_t db(gdb::Name_t("Unit"), 15);
    const std::string cutWaypoint = A + I + "\x82";
    const std::string file = [&] {
        bin::stringstream out;
        doc::WriteFileHeader(out, doc::CurrentFileHeader());
        return out.str();
    }() + NewRecord('W', WaypointBody(A + I)) + NewRecord('W', WaypointBody(cutWaypoint)) +
                             NewRecord('R', RouteBody(U + "\x82", PointKey(cutWaypoint))) +
                             NewRecord('T', Bytes().text(A + "\x81").u8(1).u32(0).u32(0).text(""));
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(db, file);
    // The cut name is taken by the whole one: it is numbered within the length limit.
    EXPECT_EQ(gdbtest::Dump(db), "W " + A + I + " type 0 lat 1 '' symbol 18 time none\n"
                                 "W " + A + I + "1 type 0 lat 1 '' symbol 18 time none\n"
                                 "R " + U + " auto 0 '': " + A + I + "1/0\n"
                                 "T " + A + " points 0\n"
                                 "V '' auto 1\n");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.begin()->first.GetName().GetText(), cutWaypoint);
}

// A data-file waypoint of the oldest layout, and the key a route point names it by.
std::string OldWaypoint(const std::string& name)
{
    return Bytes().text(name).s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0).s32(1000).s32(2000).u8(0)
        .fill(0, 8).text("note").u8(0).fill(0, 8).u32(1).u32(0).u32(18).text("").text("").text("").u8(0).u8(0)
        .fill(0, 8).text("").text("");
}

std::string OldPointKey(const std::string& name)
{
    return Bytes().text(name).s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0);
}

std::string OldLeg()
{
    return Bytes().text("").u32(3).u32(0xFFFFFFFF).u32(0).u8(0).u32(0).u32(0).u8(1);
}

std::string OldRoute(const std::string& name, const std::vector<std::string>& points)
{
    Bytes b;
    b.text(name).u8(0).u8(1).u32(static_cast<std::uint32_t>(points.size()));
    for (const std::string& point : points)
        b.raw(OldPointKey(point)).raw(OldLeg());
    return b;
}

std::string Rt0Body(const std::string& route)
{
    return Bytes().text(route).u8(0).u8(0);
}

std::string OldTrack(const std::string& name)
{
    return Bytes().text(name).u8(1).u32(0).u32(1).s32(5).s32(6).u8(0).fill(0, 8).u8(0).fill(0, 4).u8(0).fill(0, 8);
}

// The desktop data file takes names ending in half a character as received names are taken: cut
// before it, given a free name when the cut name is taken or empty; the routes and the active
// route that named them follow. Nothing is refused for a name alone.
TEST(DoubleByteRecords, TheDataFileCutsNamesEndingInHalfACharacterAndFreesThemWhenTaken)
{
    ASSERT_TRUE(codePageChosen);
    gdb::Database_t db(gdb::Name_t("Unit"), 15);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    const std::string file =
        test::OldRecord('W', OldWaypoint("OK")) + test::OldRecord('W', OldWaypoint(A + "\x82")) +
        test::OldRecord('W', OldWaypoint("OK\x82")) + test::OldRecord('W', OldWaypoint("\x82")) +
        test::OldRecord('R', OldRoute("TRIP\x82", {A + "\x82", "OK"})) +
        test::OldRecord('R', OldRoute("\x81", {"OK\x82", "\x82"})) + test::OldRecord('0', Rt0Body("TRIP\x82")) +
        test::OldRecord('T', OldTrack("LOG")) + test::OldRecord('T', OldTrack("LOG\x82")) +
        test::OldRecord('T', OldTrack("\x82"));
    bin::stringstream in(file);
    db.ReadOldRecords(in);
    const std::string automatic = glo::StringResource_t(5090, GLO_HERE).Format(std::vector<std::string>{"OK1", "Unit001"}, GLO_HERE);
    const std::string unnamed = glo::StringResource_t(7576, GLO_HERE).GetText();
    const std::string dump = gdbtest::Dump(db);
    for (const std::string& name : {A, std::string("OK"), std::string("OK1"), std::string("Unit001")})
        EXPECT_NE(dump.find("W " + name + " type 0 lat 1000 'note' symbol 18 time none\n"), std::string::npos) << dump;
    EXPECT_EQ(db.GetWaypoints().size(), 4u);
    EXPECT_NE(dump.find("R TRIP auto 0 '': " + A + "/0 OK/0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("R " + automatic + " auto 1 '': OK1/0 Unit001/0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("T LOG points 1\nT LOG 001 points 1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("T " + unnamed + " points 1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0 TRIP 0\n"), std::string::npos) << dump;
    EXPECT_TRUE(journal.IsEmpty()) << "a load is not undoable";

    // A route point or an active route whose name is no text and names nothing the file held is a
    // key not found, as any missing name is; what loaded before stays.
    const std::string ok = test::OldRecord('W', OldWaypoint("OK"));
    for (const std::string& records : {ok + test::OldRecord('R', OldRoute("R", {"OK", "B\x82"})),
                                       ok + test::OldRecord('R', OldRoute("R", {"OK"})) + test::OldRecord('0', Rt0Body("R\x82"))}) {
        gdb::Database_t other(gdb::Name_t("Unit"), 15);
        bin::stringstream bad(records);
        EXPECT_THROW(other.ReadOldRecords(bad), gdb::KeyNotFound_t);
        EXPECT_TRUE(other.HasWaypoint(gdb::Name_t("OK")));
    }
}

// A repaired name that comes twice in a handheld record file is the same name twice, and a route
// point or an active route whose name ends in half a character names nothing the file held: the
// merge refuses the file.
TEST(DoubleByteRecords, NamesEndingInHalfACharacterThatCannotBeRepairedRefuseTheMergedFile)
{
    ASSERT_TRUE(codePageChosen);
    const std::string header = [] {
        bin::stringstream out;
        doc::WriteFileHeader(out, doc::CurrentFileHeader());
        return out.str();
    }();
    const std::string home = NewRecord('W', WaypointBody("HOME"));
    const std::string trip = NewRecord('R', RouteBody("TRIP", PointKey("HOME")));
    const std::string files[] = {
        NewRecord('W', WaypointBody("A\x82")) + NewRecord('W', WaypointBody("A\x82")),
        home + NewRecord('R', RouteBody("R", PointKey("\x82"))),
        home + trip + NewRecord('0', Bytes().text("TRIP\x82").u8(0).u8(0)),
    };
    for (const std::string& records : files) {
        gdb::Database_t db(gdb::Name_t("Unit"), 15);
        EXPECT_THROW(gdbtest::Merge(db, header + records), gdb::BadStream_t);
    }
}

} // namespace
