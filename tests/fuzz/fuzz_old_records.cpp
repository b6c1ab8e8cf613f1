// "TROVISTA.TVA" over arbitrary bytes, loaded through the journalled operations. Checks: the
// load raises only the failures of a bad file and of records the database refuses, and leaves a
// database the tables can hold; a load that succeeds leaves nothing to undo.

#include "FuzzCheck.h"
#include "gdb/GDB_Database.h"
#include "glo/GLO_MBString.h"
#include "jnl/JNL_Journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

void CheckHoldable(const gdb::Database_t& db)
{
    for (const auto& [key, waypoint] : db.GetWaypoints())
        FUZZ_CHECK(glo::IsValidMB(key.GetName().GetText()));
    for (const auto& [key, route] : db.GetRoutes())
        for (const gdb::RouteWaypoint_t& point : route.GetPoints())
            FUZZ_CHECK(db.HasWaypoint(point.GetWaypoint().GetName()));
    for (const gdb::Rt0Entry_t& entry : db.GetRt0List())
        FUZZ_CHECK(db.HasRoute(entry.GetRoute().GetName()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FUZZ_CHECK(codePageChosen);
    if (size > MaxInput)
        return 0;
    bin::stringstream in(std::string(reinterpret_cast<const char*>(data), size));
    gdb::Database_t db(gdb::Name_t("Unit"), 10);
    jnl::Journal_t journal;
    db.SetJournal(&journal);
    try {
        db.ReadOldRecords(in);
        FUZZ_CHECK(journal.IsEmpty());
    } catch (const gdb::BadStream_t&) {
    } catch (const gdb::KeyExists_t&) {
    } catch (const gdb::KeyNotFound_t&) {
    } catch (const gdb::InvalidRoute_t&) {
    }
    CheckHoldable(db);
    db.SetJournal(nullptr);
    return 0;
}
