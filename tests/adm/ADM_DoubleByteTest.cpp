// Names under a double-byte code page: valid ones are stored, a name that is no text of the code
// page (a lead byte without its trail byte) refuses the file, which is rolled back.

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "gdb/GDB_Database.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/adm/ADM_TestRecords.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "thr/THR_Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

using namespace admtest;

void Read(gdb::Database_t& db, const std::string& bytes)
{
    admtest::Image image(nullptr, 64);
    image.Put("F.DAT", bytes);
    dsk::File_t file = image.Open("F.DAT", dsk::File_t::ModeRead);
    thr::Progress_t progress;
    adm::FileReader_t(db).Read(file, progress);
}

TEST(DoubleByteNames, ValidNamesAreStoredAndACutCharacterRefusesTheFile)
{
    const std::string a = "\x82\xa0";     // one two-byte character
    const std::string cut = "AB\x82";     // a lead byte at the end
    gdb::Database_t db(gdb::Name_t("Test"), 10);
    Read(db, WaypointFile({{a + "1", 1, 1}}));
    Read(db, TrackFile({Steps(a, 2)}));
    ASSERT_EQ(db.GetWaypoints().size(), 1u);
    EXPECT_EQ(db.GetWaypoints().begin()->first.GetName().GetText(), a + "1");
    EXPECT_EQ(db.GetTracks().begin()->first.GetText(), a);

    const std::string before = gdbtest::ShowAll(db);
    const std::string files[] = {
        WaypointFile({{"OK", 1, 1}, {cut, 2, 2}}),
        RouteFile({{"R", {{"P", 0, 1, 1}}}, {cut, {{"Q", 0, 2, 2}}}}),
        RouteFile({{"R", {{"P", 0, 1, 1}, {cut, 0, 2, 2}}}}),
        TrackFile({Steps("T", 2), Steps(cut, 2)}),
    };
    for (const std::string& file : files) {
        EXPECT_THROW(Read(db, file), adm::InvalidFileFormat_t);
        EXPECT_EQ(gdbtest::ShowAll(db), before);
    }
}

} // namespace
