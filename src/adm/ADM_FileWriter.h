#pragma once
// Writes handheld data files from the GPS database, one file per call. Every record is
// converted and every check made before the first byte is written, so a refused list leaves the
// file as it was. The file is opened for writing when it is not open; it is written from
// position 0 and not shortened: the header's footer offset marks its end. Until the list is
// complete the header holds a footer offset of 0, which no reader accepts.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dsk {
class File_t;
}
namespace gdb {
class Database_t;
}
namespace thr {
class Progress_t;
}

namespace adm {

class FileWriter_t {
public:
    explicit FileWriter_t(const gdb::Database_t& database) : m_database(database) {}

    // Every user waypoint (type 0).
    void WriteWaypoints(dsk::File_t& file, thr::Progress_t& progress);
    // Every waypoint with a proximity distance, of any type.
    void WriteProximityWaypoints(dsk::File_t& file, thr::Progress_t& progress);
    void WriteRoutes(dsk::File_t& file, thr::Progress_t& progress);
    void WriteTracks(dsk::File_t& file, thr::Progress_t& progress);

private:
    // A list in memory and where each of its records ends, for the progress.
    struct List_t {
        std::string bytes;
        std::vector<std::size_t> recordEnds;
    };

    void WriteWaypointList(dsk::File_t& file, thr::Progress_t& progress, bool proximity);
    // The header of a route or track list at offset 15 (its size made from the records and
    // points to come) and both descriptor tables; the writer that goes on with the records.
    static FieldWriter_t BeginTwoTableList(List_t& list, const DescriptorTable_t& headerTable,
                                           const DescriptorTable_t& pointTable, std::size_t records,
                                           std::uint64_t points);
    // Header, list, final header and footer.
    static void WriteFile(dsk::File_t& file, thr::Progress_t& progress, std::uint8_t contentKind, const List_t& list);

    const gdb::Database_t& m_database;
};

} // namespace adm
