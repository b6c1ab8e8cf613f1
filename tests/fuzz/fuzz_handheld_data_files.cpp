// The handheld's waypoint, proximity, route and track files over arbitrary bytes, read from a map
// image in memory into a database that already holds records the files may clash with. Each
// input is read as it is, and once as each content kind with its header's footer offset, kind
// and footer made right, so that the fuzzer gets past the checksum to the lists. Checks: the
// reader raises only the failures of a bad file; after one the database is exactly as before;
// after a success its journal holds no unfinished transaction.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "dsk/DSK_Exception.h"
#include "gdb/GDB_Database.h"
#include "tests/adm/ADM_TestImage.h"
#include "tests/gdb/GDB_RecordDump.h"
#include "thr/THR_Progress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every route point may bring a great circle of up to about 1,100 positions: inputs stay small.
constexpr std::size_t MaxInput = 1 << 14;

const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

void Fill(gdb::Database_t& db)
{
    gdb::WaypointId_t map;
    map.SetName(gdb::Name_t("A"));
    map.SetType(9);
    db.InsertWaypoint(map, gdb::Waypoint_t());
    gdb::WaypointId_t user;
    user.SetName(gdb::Name_t("B"));
    db.InsertWaypoint(user, gdb::Waypoint_t());
    gdb::Route_t route;
    route.AppendWaypoint(map, gdb::Path_t());
    route.AppendWaypoint(user, gdb::Path_t());
    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("R"), 0), route);
    gdb::Track_t track;
    track.Append(gdb::Trackpoint_t());
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("T")), track);
    db.EndTransaction();
}

// The header's footer offset and kind set, and a footer with the right sum after the bytes.
std::string Framed(std::string bytes, std::uint8_t kind)
{
    if (bytes.size() < 15)
        return bytes;
    const auto footer = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<char>((footer >> (8 * i)) & 0xFF);
    bytes[6] = static_cast<char>(kind);
    std::uint32_t sum = 0;
    for (unsigned char byte : bytes)
        sum += byte;
    bytes += std::string("\x01\x00\x0a\x00\x00\x00", 6);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((sum >> (8 * i)) & 0xFF));
    return bytes;
}

void ReadOne(const std::string& bytes)
{
    gdb::Database_t db(gdb::Name_t("Unit"), 10);
    Fill(db);
    const std::string before = gdbtest::ShowAll(db);
    admtest::Image image(nullptr, 64);
    image.Put("USERDATA.DAT", bytes);
    dsk::File_t file = image.Open("USERDATA.DAT", dsk::File_t::ModeRead);
    thr::Progress_t progress;
    adm::FileReader_t reader(db);
    bool failed = true;
    try {
        reader.Read(file, progress);
        failed = false;
    } catch (const adm::Exception_t&) {
    } catch (const glo::OutOfRange_t&) {
    } catch (const dsk::BadFilePosition_t&) {
    }
    FUZZ_CHECK(!reader.GetJournal().IsInsideTransaction());
    FUZZ_CHECK(progress.GetDone() <= progress.GetTotal());
    if (failed)
        FUZZ_CHECK(gdbtest::ShowAll(db) == before);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
    FUZZ_CHECK(codePageChosen);
    if (size > MaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadOne(bytes);
    for (std::uint8_t kind = 0; kind < 4; ++kind)
        ReadOne(Framed(bytes, kind));
    return 0;
}
