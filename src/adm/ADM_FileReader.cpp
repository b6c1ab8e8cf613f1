/*
 * Loads one handheld data file into the database as one transaction. Read checks the version and
 * the checksum of every byte before the footer. By content kind it then reads a waypoint list, or
 * a route or track list through ReadTwoTableList, which hands each record to StoreRoute or
 * StoreTracks. StoreRoute passes every point through MergeWaypoint before the route names it, and
 * any failure in the list is undone through the journal.
 */
#include "adm/ADM_FileReader.h"

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileFooterRecord.h"
#include "adm/ADM_FileHeaderRecord.h"
#include "adm/ADM_ListInput.h"
#include "adm/ADM_Route.h"
#include "adm/ADM_RteListHeaderRecord.h"
#include "adm/ADM_Track.h"
#include "adm/ADM_Waypoint.h"
#include "adm/ADM_WptListHeaderRecord.h"
#include "dsk/DSK_File.h"
#include "gdb/GDB_Utilities.h"
#include "geo/GEO_Course.h"
#include "glo/GLO_MBString.h"
#include "thr/THR_Progress.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace adm {

namespace {

// Gives the record exactly `size` bytes of its own and decodes it from them with the table.
template <class Record>
Record ReadRecord(ListInput_t& in, std::uint64_t size, const DescriptorTable_t& table)
{
    FieldReader_t bytes = in.Take(size);
    Record record;
    record.Read(bytes, table);
    return record;
}

} // namespace

FileReader_t::FileReader_t(gdb::Database_t& database) : m_database(database), m_journal(database)
{
}

void FileReader_t::Read(dsk::File_t& file, thr::Progress_t& progress)
{
    if (!file.IsOpen())
        file.Open(dsk::File_t::ModeRead);

    file.Seek(0);
    std::uint8_t headerBytes[FileHeaderRecord_t::Size];
    file.Read(headerBytes, sizeof headerBytes);
    FileHeaderRecord_t header;
    FieldReader_t headerFields(headerBytes, sizeof headerBytes);
    header.Read(headerFields);
    // Integer division: 199 / 100 = 1 passes and 200 / 100 = 2 is refused; versions below 100 give
    // 0 and pass.
    if (header.version / 100 > 1)
        throw VersionMismatch_t(GLO_UNIT("ADM_FileReader", 60));

    file.Seek(header.footerOffset);
    std::uint8_t footerBytes[FileFooterRecord_t::Size];
    file.Read(footerBytes, sizeof footerBytes);
    FileFooterRecord_t footer;
    FieldReader_t footerFields(footerBytes, sizeof footerBytes);
    footer.Read(footerFields);

    // Checksum seeks back to 0 and sums up to the footer offset; a mismatch is refused before the
    // database is touched, so nothing needs undoing.
    if (FileFooterRecord_t::Checksum(file, header.footerOffset) != footer.checksum)
        throw InvalidFileFormat_t(GLO_UNIT("ADM_FileReader", 90));

    // Only the list reading changes the database, so only it is wrapped; any exception rolls the
    // journal back and is rethrown.
    try {
        // Any other kind holds nothing this program reads.
        if (header.contentKind <= TrackContent) {
            ListInput_t in(file, header.footerOffset, header.listOffset);
            // Proximity content, kind 1, takes the last branch as a waypoint list.
            if (header.contentKind == RouteContent)
                ReadTwoTableList<RteListHeaderRecord_t>(in, progress, &FileReader_t::StoreRoute);
            else if (header.contentKind == TrackContent)
                ReadTwoTableList<TrkListHeaderRecord_t>(in, progress, &FileReader_t::StoreTracks);
            else
                ReadWaypointList(in, progress);
        }
    } catch (...) {
        m_journal.Rollback();
        throw;
    }
    m_database.EndTransaction();
}

void FileReader_t::ReadWaypointList(ListInput_t& in, thr::Progress_t& progress)
{
    WptListHeaderRecord_t list;
    FieldReader_t listFields = in.Take(WptListHeaderRecord_t::Size);
    list.Read(listFields);
    // The descriptors are taken where the list header points, then the position jumps to the
    // records; since no byte may be read twice, parts may lie in any order but never overlap.
    const DescriptorTable_t table = in.ReadDescriptors(list.descriptorOffset, list.descriptorCount);
    progress.SetTotal(list.recordCount);
    in.Seek(list.recordsOffset);
    const std::uint64_t size = RecordSize(table);
    in.CheckRoom(list.recordCount, size);

    // Names that are not texts of the system code page are cut once the valid ones are in, so
    // that a cut name never takes the place of a name the file holds whole.
    std::vector<std::pair<gdb::WaypointId_t, gdb::Waypoint_t>> cut;
    for (std::uint32_t i = 0; i < list.recordCount; ++i) {
        auto [key, waypoint] = ReadRecord<Waypoint_t>(in, size, table).ToDatabase();
        if (!glo::IsValidMB(key.GetName().GetText())) {
            cut.emplace_back(std::move(key), std::move(waypoint));
        } else {
            // A taken name is refused before anything changes: the stored waypoint stays.
            // (Asking first would search the table twice for every new waypoint.)
            try {
                m_database.InsertWaypoint(key, waypoint);
            } catch (const gdb::KeyExists_t&) {
            }
        }
        progress.Increment();
    }
    // Each cut name is made valid against the table as it now stands; no KeyExists_t is caught
    // here, so a failed insert rolls the whole file back in Read.
    for (auto& [key, waypoint] : cut) {
        gdb::MakeValidWaypointName(m_database, key);
        m_database.InsertWaypoint(key, waypoint);
    }
}

template <class ListHeader, class Record>
void FileReader_t::ReadTwoTableList(ListInput_t& in, thr::Progress_t& progress, void (FileReader_t::*store)(const Record&))
{
    ListHeader list;
    FieldReader_t listFields = in.Take(ListHeader::Size);
    list.Read(listFields);
    const DescriptorTable_t headerTable = in.ReadDescriptors(list.headerDescriptorOffset, list.headerDescriptorCount);
    const DescriptorTable_t pointTable = in.ReadDescriptors(list.pointDescriptorOffset, list.pointDescriptorCount);
    progress.SetTotal(list.recordCount);
    in.Seek(list.recordsOffset);
    // Only the header records are checked against the room left; each record gets the list input
    // itself along with the point table.
    in.CheckRoom(list.recordCount, RecordSize(headerTable));

    for (std::uint32_t i = 0; i < list.recordCount; ++i) {
        Record record;
        record.Read(in, headerTable, pointTable);
        (this->*store)(record);
        progress.Increment();
    }
}

std::optional<gdb::WaypointId_t> FileReader_t::MergeWaypoint(gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    // No stored waypoint under the key inserts it as is; an equal waypoint under a fully equal key
    // is reused and its key copied back.
    const auto stored = m_database.GetWaypoints().find(key);
    if (stored == m_database.GetWaypoints().end()) {
        m_database.InsertWaypoint(key, waypoint);
        return std::nullopt;
    }
    const gdb::WaypointId_t::FullLess less;
    // find uses the map's ordering; FullLess false both ways means the keys agree in full.
    if (!less(stored->first, key) && !less(key, stored->first) && stored->second == waypoint) {
        key = stored->first;
        return std::nullopt;
    }
    const gdb::WaypointId_t::Type_t storedType = stored->first.GetType();
    // Example: a type 0 key meeting a stored type 10 of its name moves the stored one to a free
    // name, takes the name itself and returns the moved key for earlier route points.
    if (key.GetType() == 0 && storedType >= 8 && storedType <= 12) {
        const gdb::WaypointId_t old = stored->first;
        gdb::WaypointId_t moved = old;
        m_database.MakeFreeWaypointName(moved);
        m_database.ChangeWaypointKey(old, moved);
        m_database.InsertWaypoint(key, waypoint);
        return moved;
    }
    m_database.MakeFreeWaypointName(key);
    m_database.InsertWaypoint(key, waypoint);
    return std::nullopt;
}

void FileReader_t::StoreRoute(const Route_t& record)
{
    gdb::RouteId_t routeKey(gdb::Name_t(record.name), 0);

    // The stored waypoints the route names (its "names") and the name of each point. When a
    // stored map point moves away for a user waypoint, the points that named it follow it in one
    // step: at the first move the names are made distinct and indexed, and stay so after it.
    std::vector<gdb::WaypointId_t> named;
    std::vector<std::size_t> pointNames;
    std::optional<std::map<gdb::Name_t, std::size_t, gdb::NameLessFn_t>> byName;
    std::vector<gdb::Path_t> legs;
    // Where the last point's waypoint lies; a move changes its name, never its place.
    geo::Position_t last;

    for (const Waypoint_t& point : record.points) {
        auto [key, waypoint] = point.ToDatabase();
        // A cut name left empty is given one; a cut name that is taken meets the merge rules.
        if (!glo::IsValidMB(key.GetName().GetText())) {
            key.SetName(gdb::Name_t(glo::ValidMBPrefix(key.GetName().GetText())));
            if (key.GetName().GetText().empty())
                m_database.MakeFreeWaypointName(key);
        }
        const std::optional<gdb::WaypointId_t> moved = MergeWaypoint(key, waypoint);
        if (moved) {
            // First move: byName maps each distinct name to its first index in `named`, and
            // earlier points are redirected there. Example: points A, B, A give named [A, B, A]
            // and pointNames [0, 1, 2], then byName {A: 0, B: 1} and pointNames [0, 1, 0].
            if (!byName) {
                byName.emplace();
                std::vector<std::size_t> first(named.size());
                for (std::size_t i = 0; i < named.size(); ++i)
                    first[i] = byName->emplace(named[i].GetName(), i).first->second;
                for (std::size_t& name : pointNames)
                    name = first[name];
            }
            // The moved waypoint had this point's name; its single entry now holds the moved key,
            // indexed under the new name, so every earlier point naming it follows.
            const auto at = byName->find(key.GetName());
            if (at != byName->end()) {
                const std::size_t index = at->second;
                byName->erase(at);
                named[index] = *moved;
                byName->emplace(moved->GetName(), index);
            }
        }
        // After the first point the previous leg gets the great-circle path from the last waypoint
        // to this one: leg i runs from point i to point i + 1 and the last leg stays empty.
        if (!pointNames.empty())
            legs.back().SetPoints(geo::GreatCirclePoints(geo::Segment_t(last, waypoint.GetPosition())));
        last = waypoint.GetPosition();
        // Once indexed, a repeated name reuses its entry in `named`; before that every point gets
        // its own.
        if (byName) {
            const auto [at, added] = byName->emplace(key.GetName(), named.size());
            if (added)
                named.push_back(key);
            pointNames.push_back(at->second);
        } else {
            pointNames.push_back(named.size());
            named.push_back(key);
        }
        legs.emplace_back();
    }
    if (pointNames.empty())
        return;

    // The route as appending each point would leave it, with the bounds computed once.
    gdb::Route_t route;
    for (std::size_t i = 0; i < pointNames.size(); ++i)
        route.GetPoints().emplace_back(named[pointNames[i]], std::move(legs[i]));
    route.UpdateBounds();
    // The waypoints already merged are undone by Read's rollback when this throws.
    if (gdb::IsSpecialRoutePoint(route.GetPoints().front().GetWaypoint()))
        throw InvalidFileFormat_t(GLO_HERE);
    if (!gdb::MakeValidRouteName(m_database, routeKey) && m_database.HasRoute(routeKey.GetName()))
        m_database.MakeFreeRouteName(routeKey);
    m_database.InsertRoute(routeKey, route);
}

void FileReader_t::StoreTracks(const Track_t& record)
{
    // A record may give several tracks; those without blocks are skipped.
    for (auto& [key, track] : record.ToDatabase()) {
        if (track.GetBlocks().empty())
            continue;
        gdb::TrackId_t stored = key;
        gdb::MakeValidTrackName(stored);
        if (m_database.HasTrack(stored))
            m_database.MakeFreeTrackName(stored);
        m_database.InsertTrack(stored, std::move(track));
    }
}

} // namespace adm
