// A handheld record file over arbitrary bytes: the header, then the records merged into a fresh
// database. Checks: what merged is a database the tables can hold (every name valid, every route
// point naming a waypoint, the active route a route), and writing it out and merging that again
// gives the same tables.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "doc/DOC_Exception.h"
#include "doc/DOC_FileHeader.h"
#include "gdb/GDB_Database.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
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
    FUZZ_CHECK(gdbtest::IsHoldable(db));

    gdb::Database_t again(gdb::Name_t("Unit"), 10);
    const gdb::Database_t::KeyChanges_t changes = gdbtest::Merge(again, gdbtest::RecordFile(db));
    FUZZ_CHECK(changes.empty());
    FUZZ_CHECK(gdbtest::ShowAll(again) == gdbtest::ShowAll(db));
    return 0;
}
