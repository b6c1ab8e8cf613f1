// A handheld record file over arbitrary bytes: the header, then the records merged into a fresh
// database. Checks: what merged is a database the tables can hold (every name valid, every route
// point naming a waypoint, the active route a route), and writing it out and merging that again
// gives the same tables.

#include "FuzzCheck.h"
#include "doc/DOC_Exception.h"
#include "doc/DOC_FileHeader.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_MBString.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "tests/gdb/GDB_RecordFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

// Double-byte names give the cutting of names the most to do.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "932", 1) == 0; }();

void CheckHoldable(const gdb::Database_t& db)
{
    for (const auto& [key, waypoint] : db.GetWaypoints())
        FUZZ_CHECK(glo::IsValidMB(key.GetName().GetText()));
    for (const auto& [key, route] : db.GetRoutes()) {
        FUZZ_CHECK(glo::IsValidMB(key.GetName().GetText()));
        FUZZ_CHECK(!route.GetPoints().empty());
        for (const gdb::RouteWaypoint_t& point : route.GetPoints())
            FUZZ_CHECK(db.HasWaypoint(point.GetWaypoint().GetName()));
    }
    for (const auto& [key, track] : db.GetTracks())
        FUZZ_CHECK(glo::IsValidMB(key.GetText()));
    for (const gdb::Rt0Entry_t& entry : db.GetRt0List())
        FUZZ_CHECK(db.HasRoute(entry.GetRoute().GetName()));
    FUZZ_CHECK(db.GetRt0List().size() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(codePageChosen);
    if (size > MaxInput)
        return 0;
    bin::stringstream in(std::string(reinterpret_cast<const char*>(data), size));
    doc::FileHeader_t header;
    try {
        doc::ReadFileHeader(in, header);
    } catch (const doc::InvalidRecordTypeException_t&) {
        return 0;
    }
    if (!bin::IsGood(in))
        return 0;
    gdb::Database_t db(gdb::Name_t("Unit"), 10);
    doc::FileHeaderIo_t io(header, in);
    try {
        db.MergeRecords(io);
    } catch (const gdb::BadStream_t&) {
        return 0;
    }
    CheckHoldable(db);

    gdb::Database_t again(gdb::Name_t("Unit"), 10);
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(again, gdbtest::RecordFile(db));
    FUZZ_CHECK(changes.empty());
    FUZZ_CHECK(gdbtest::ShowAll(again) == gdbtest::ShowAll(db));
    return 0;
}
