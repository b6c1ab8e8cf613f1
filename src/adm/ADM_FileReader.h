#pragma once
// Loads handheld data files into the GPS database. One reader serves all files of one receive:
// its undo journal stays installed on the database while it lives, each file read is one
// transaction, and a file that fails part-way is rolled back whole. When the reader goes, the
// journal hands the changes to the database's previous journal.
//
// The reader never overwrites a stored record: a waypoint whose name is taken is dropped, a
// route or track whose name is taken is stored under a fresh name, and a stored map point is
// only ever renamed to make room for a user waypoint of its name.

#include "gdb/GDB_Database.h"
#include "jnl/JNL_Journal.h"

#include <optional>

namespace dsk {
class File_t;
}
namespace thr {
class Progress_t;
}

namespace adm {

class ListInput_t;
class Route_t;
class Track_t;

class FileReader_t {
public:
    explicit FileReader_t(gdb::Database_t& database);
    FileReader_t(const FileReader_t&) = delete;
    FileReader_t& operator=(const FileReader_t&) = delete;
    ~FileReader_t() = default;

    // Reads one file of any content kind, opening it for reading when it is not open; the
    // progress total becomes the number of records and the done count follows each one.
    // InvalidFileFormat_t: a header, footer or list header of the wrong type, a checksum that
    // differs, a known field of the wrong size, counts or offsets that do not fit the list, a
    // name that is no text of the system code page or a route starting at a special map feature;
    // VersionMismatch_t: a format version of 200 or more (found before the checksum);
    // glo::OutOfRange_t: a latitude beyond +-2^30. Failures of the file pass unchanged. After any
    // failure the database holds what it held before this file.
    void Read(dsk::File_t& file, thr::Progress_t& progress);

    // Inserts a route point's waypoint under the key or a fresh name (the key comes back as
    // stored), reuses an equal stored one, or moves a stored map point of the name away for a
    // user waypoint. Returns the new key of a stored waypoint it moved.
    std::optional<gdb::WaypointId_t> MergeWaypoint(gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint);

    const jnl::UndoJournal_t& GetJournal() const { return m_journal; }

private:
    void ReadWaypointList(ListInput_t& in, thr::Progress_t& progress);
    // A route or track list: each record is read and stored in turn.
    template <class ListHeader, class Record>
    void ReadTwoTableList(ListInput_t& in, thr::Progress_t& progress, void (FileReader_t::*store)(const Record&));
    void StoreRoute(const Route_t& record);
    void StoreTracks(const Track_t& record);

    gdb::Database_t& m_database;
    jnl::UndoJournal_t m_journal;
};

} // namespace adm
