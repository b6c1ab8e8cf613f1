// "TROVISTA.TVA" over arbitrary bytes, loaded through the journalled operations. Checks: the
// load raises only the failures of a bad file and of records the database refuses, and leaves a
// database the tables can hold; a load that succeeds leaves nothing to undo.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "gdb/GDB_Database.h"
#include "jnl/JNL_Journal.h"
#include "tests/gdb/GDB_RecordFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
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
    FUZZ_CHECK(gdbtest::IsHoldable(db));
    db.SetJournal(nullptr);
    return 0;
}
