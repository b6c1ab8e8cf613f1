// Record files under a double-byte system code page (932): names of two-byte characters come
// back whole, and names that end in half a character are cut before the character.

#include <cstdlib>

#include <gtest/gtest.h>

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

// A name that ends in half a character is no record this system can hold where the loader must
// refuse rather than repair: the desktop data file, a route point, the active route; and a
// repaired name that comes twice is the same name twice.
TEST(DoubleByteRecords, NamesEndingInHalfACharacterThatCannotBeRepairedRefuseTheFile)
{
    ASSERT_TRUE(codePageChosen);
    // A waypoint of the data file's oldest layout.
    const auto oldWaypoint = [](const std::string& name) {
        return Bytes().text(name).s32(0).text("").u32(0).u32(0xFFFFFFFF).fill(0xFF, 8).u8(0).s32(1000).s32(2000)
            .u8(0).fill(0, 8).text("note").u8(0).fill(0, 8).u32(1).u32(0).u32(18).text("").text("").text("").u8(0)
            .u8(0).fill(0, 8).text("").text("");
    };
    {
        gdb::Database_t db(gdb::Name_t("Unit"), 15);
        bin::stringstream in(test::OldRecord('W', oldWaypoint("OK")) + test::OldRecord('W', oldWaypoint("A\x82")));
        EXPECT_THROW(db.ReadOldRecords(in), gdb::BadStream_t);
        EXPECT_EQ(db.GetWaypoints().size(), 1u) << "what loaded before stays";
    }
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
