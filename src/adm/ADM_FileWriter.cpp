/*
 * Builds each list whole in memory from the database, then writes it between a header and a
 * footer. Route and track lists start through BeginTwoTableList, which sizes the list from the
 * record and point counts, checks it against 32-bit offsets and writes both descriptor tables; the
 * waypoint writer does the same for its single table. Each record's end goes into recordEnds so
 * WriteFile can advance the progress as bytes reach the file, and WriteFile writes the header
 * twice and sums the checksum in memory.
 */
#include "adm/ADM_FileWriter.h"

#include "adm/ADM_FileFooterRecord.h"
#include "adm/ADM_FileHeaderRecord.h"
#include "adm/ADM_Route.h"
#include "adm/ADM_RteListHeaderRecord.h"
#include "adm/ADM_Track.h"
#include "adm/ADM_Waypoint.h"
#include "adm/ADM_WptListHeaderRecord.h"
#include "dsk/DSK_File.h"
#include "gdb/GDB_Database.h"
#include "thr/THR_Progress.h"

#include <algorithm>
#include <limits>

namespace adm {

namespace {

// Lists always start right after the header, so list byte n lies at file offset 15 + n.
constexpr std::uint32_t ListStart = FileHeaderRecord_t::Size;
// Written to the file in pieces of about this size, the progress following each piece.
constexpr std::size_t WritePiece = 64 * 1024;

void WriteDescriptors(FieldWriter_t& out, const DescriptorTable_t& table)
{
    for (const Descriptor_t& descriptor : table) {
        out.U16(descriptor.id);
        out.U16(descriptor.size);
    }
}

// Every point of a track once: each block after the first starts with a copy of the point
// before it.
std::uint64_t PointCount(const gdb::Track_t& track)
{
    std::uint64_t count = 0;
    for (const gdb::Track_t::Block_t& block : track.GetBlocks())
        count += block.points.size();
    // Example: blocks of 5, 3 and 4 points give 12 - 2 = 10; a track without blocks gives 0
    // instead of subtracting.
    return track.GetBlocks().empty() ? 0 : count - (track.GetBlocks().size() - 1);
}

std::uint32_t At(std::size_t listBytes)
{
    // The cast fits once CheckFileSize has accepted the list size.
    return static_cast<std::uint32_t>(ListStart + listBytes);
}

// The whole file must stay addressable by the header's 32-bit offsets.
void CheckFileSize(std::size_t listBytes)
{
    // Subtracting from the maximum keeps the test itself from overflowing: the list may be at most
    // 2^32 - 1 - 15 - 10 bytes.
    if (listBytes > std::numeric_limits<std::uint32_t>::max() - ListStart - FileFooterRecord_t::Size)
        throw glo::OutOfRange_t(GLO_HERE);
}

} // namespace

FieldWriter_t FileWriter_t::BeginTwoTableList(List_t& list, const DescriptorTable_t& headerTable,
                                              const DescriptorTable_t& pointTable, std::size_t records,
                                              std::uint64_t points)
{
    // Each descriptor is two u16 fields, 4 bytes.
    const std::uint64_t descriptorBytes = 4 * std::uint64_t{headerTable.size() + pointTable.size()};
    const std::uint64_t listSize =
        TwoTableListHeader_t::Size + descriptorBytes + records * RecordSize(headerTable) + points * RecordSize(pointTable);
    CheckFileSize(listSize);
    list.bytes.reserve(listSize);
    list.recordEnds.reserve(records);

    FieldWriter_t out(list.bytes);
    TwoTableListHeader_t header;
    header.listSize = static_cast<std::uint32_t>(listSize);
    // Offsets are file offsets, each part following the last. Example: 3 header and 2 point
    // descriptors put the point descriptors 12 bytes after the first table and the records 8 bytes
    // after those.
    header.headerDescriptorOffset = ListStart + TwoTableListHeader_t::Size;
    header.headerDescriptorCount = static_cast<std::uint32_t>(headerTable.size());
    header.pointDescriptorOffset = header.headerDescriptorOffset + 4 * header.headerDescriptorCount;
    header.pointDescriptorCount = static_cast<std::uint32_t>(pointTable.size());
    header.recordsOffset = header.pointDescriptorOffset + 4 * header.pointDescriptorCount;
    header.recordCount = static_cast<std::uint32_t>(records);
    header.Write(out);
    WriteDescriptors(out, headerTable);
    WriteDescriptors(out, pointTable);
    return out;
}

void FileWriter_t::WriteWaypoints(dsk::File_t& file, thr::Progress_t& progress)
{
    WriteWaypointList(file, progress, false);
}

void FileWriter_t::WriteProximityWaypoints(dsk::File_t& file, thr::Progress_t& progress)
{
    WriteWaypointList(file, progress, true);
}

void FileWriter_t::WriteWaypointList(dsk::File_t& file, thr::Progress_t& progress, bool proximity)
{
    std::vector<Waypoint_t> records;
    // Proximity lists take any waypoint with a distance set, plain lists only type 0, in the order
    // of the database's waypoint map.
    for (const auto& [key, waypoint] : m_database.GetWaypoints())
        if (proximity ? waypoint.GetProximityDistance().IsSet() : key.GetType() == 0)
            records.emplace_back(key, waypoint);
    DescriptorTable_t table = GetDescriptorTable(proximity ? ProximityTable : WaypointTable);
    // The table is fitted before any size is computed, since the record size follows from it.
    Waypoint_t::FitDescriptors(table, records);

    const std::uint64_t recordSize = RecordSize(table);
    const std::uint64_t descriptorBytes = 4 * std::uint64_t{table.size()};
    const std::uint64_t listSize = WptListHeaderRecord_t::Size + descriptorBytes + records.size() * recordSize;
    CheckFileSize(listSize);

    List_t list;
    list.bytes.reserve(listSize);
    list.recordEnds.reserve(records.size());
    FieldWriter_t out(list.bytes);
    WptListHeaderRecord_t header;
    header.listSize = static_cast<std::uint32_t>(listSize);
    header.descriptorOffset = ListStart + WptListHeaderRecord_t::Size;
    header.descriptorCount = static_cast<std::uint32_t>(table.size());
    // The narrowing is covered by CheckFileSize above.
    header.recordsOffset = static_cast<std::uint32_t>(header.descriptorOffset + descriptorBytes);
    header.recordCount = static_cast<std::uint32_t>(records.size());
    header.Write(out);
    WriteDescriptors(out, table);
    for (const Waypoint_t& record : records) {
        record.Write(out, table);
        list.recordEnds.push_back(out.Size());
    }
    WriteFile(file, progress, proximity ? ProximityContent : WaypointContent, list);
}

void FileWriter_t::WriteRoutes(dsk::File_t& file, thr::Progress_t& progress)
{
    std::vector<Route_t> records;
    records.reserve(m_database.GetRoutes().size());
    std::uint64_t points = 0;
    for (const auto& [key, route] : m_database.GetRoutes()) {
        // Route records are built and kept, their point counts summed for the list size.
        records.emplace_back(m_database, key, route);
        points += records.back().points.size();
    }
    DescriptorTable_t headerTable = GetDescriptorTable(RouteHeaderTable);
    DescriptorTable_t pointTable = GetDescriptorTable(RoutePointTable);
    Route_t::FitDescriptors(headerTable, pointTable, records);

    List_t list;
    FieldWriter_t out = BeginTwoTableList(list, headerTable, pointTable, records.size(), points);
    for (const Route_t& record : records) {
        // At(out.Size()) is the file offset where this record begins.
        record.Write(out, At(out.Size()), headerTable, pointTable);
        list.recordEnds.push_back(out.Size());
    }
    WriteFile(file, progress, RouteContent, list);
}

void FileWriter_t::WriteTracks(dsk::File_t& file, thr::Progress_t& progress)
{
    DescriptorTable_t headerTable = GetDescriptorTable(TrackHeaderTable);
    const DescriptorTable_t pointTable = GetDescriptorTable(TrackPointTable);
    // Tracks are converted one at a time below; only the names are needed to fit the table.
    std::size_t longestName = 0;
    std::uint64_t points = 0;
    for (const auto& [key, track] : m_database.GetTracks()) {
        longestName = std::max(longestName, key.GetText().size());
        points += PointCount(track);
    }
    // Only the name field depends on the data, so it is fitted from the longest name and each
    // track is converted once.
    Track_t::FitName(headerTable, longestName);

    List_t list;
    FieldWriter_t out = BeginTwoTableList(list, headerTable, pointTable, m_database.GetTracks().size(), points);
    for (const auto& [key, track] : m_database.GetTracks()) {
        const Track_t record(key, track);
        record.Write(out, At(out.Size()), headerTable, pointTable);
        list.recordEnds.push_back(out.Size());
    }
    WriteFile(file, progress, TrackContent, list);
}

void FileWriter_t::WriteFile(dsk::File_t& file, thr::Progress_t& progress, std::uint8_t contentKind, const List_t& list)
{
    if (!file.IsOpen())
        file.Open(dsk::File_t::ModeWrite);

    FileHeaderRecord_t header;
    header.contentKind = contentKind;
    // The list is then written without a seek, so it follows these 15 bytes.
    header.footerOffset = 0;
    std::string headerBytes;
    FieldWriter_t headerOut(headerBytes);
    header.Write(headerOut);
    file.Seek(0);
    file.Write(headerBytes.data(), static_cast<std::uint32_t>(headerBytes.size()));

    // Example: record ends 40000, 70000 and 130000 in a 140000-byte list: the first 64 KiB piece
    // completes 1 record, the second (to 131072) 2 more, the last none.
    progress.SetTotal(static_cast<std::uint32_t>(list.recordEnds.size()));
    std::size_t written = 0;
    auto recordEnd = list.recordEnds.begin();
    while (written < list.bytes.size()) {
        const std::size_t n = std::min(WritePiece, list.bytes.size() - written);
        file.Write(list.bytes.data() + written, static_cast<std::uint32_t>(n));
        written += n;
        std::uint32_t done = 0;
        for (; recordEnd != list.recordEnds.end() && *recordEnd <= written; ++recordEnd)
            ++done;
        progress.Add(done);
    }

    // end is 15 plus the list length: the footer's offset and the number of bytes summed.
    const std::uint32_t end = At(list.bytes.size());
    header.footerOffset = end;
    headerBytes.clear();
    // headerOut writes into headerBytes, hence the clear before writing the header again.
    header.Write(headerOut);
    file.Seek(0);
    file.Write(headerBytes.data(), static_cast<std::uint32_t>(headerBytes.size()));

    FileFooterRecord_t footer;
    // The bytes before the footer are those just written: summed here, not read back.
    footer.checksum = FileFooterRecord_t::AddBytes(
        FileFooterRecord_t::AddBytes(0, headerBytes.data(), headerBytes.size()), list.bytes.data(), list.bytes.size());
    std::string footerBytes;
    FieldWriter_t footerOut(footerBytes);
    footer.Write(footerOut);
    // The seek is needed since the last write left the position after the header.
    file.Seek(end);
    file.Write(footerBytes.data(), static_cast<std::uint32_t>(footerBytes.size()));
}

} // namespace adm
