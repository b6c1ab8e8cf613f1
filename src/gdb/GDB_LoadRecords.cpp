// The two loaders of record files: the old-form records of "TROVISTA.TVA" through the
// journalled operations, and the new-form records of a handheld record file merged straight
// into the tables.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bin/BIN_Record.h"
#include "doc/DOC_FileHeaderIo.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Records.h"
#include "gdb/GDB_Utilities.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_MBString.h"
#include "jnl/JNL_Journal.h"

namespace gdb {

namespace {

// A name that fails this check cannot be compared by NameLess, which would raise
// glo::InvalidMBCharacter_t. So both loaders test names here before any table lookup.
bool HoldsInvalidCharacters(const Name_t& name)
{
    return !glo::IsValidMB(name.GetText());
}

// The name cut to its valid start.
Name_t Cut(const Name_t& name)
{
    return Name_t(glo::ValidMBPrefix(name.GetText()));
}

// Called after each body is read. A failed body stream means the record did not decode, and the
// load stops with BadStream_t.
void CheckBody(const bin::istream& body)
{
    if (body.fail())
        throw BadStream_t(GLO_HERE);
}

Map_t EmptyMap()
{
    return Map_t(0, "", 0, "", "");
}

// Equality under WaypointId_t::FullLess rather than by name alone. MergeWaypoint uses it to tell a
// record read twice from a different waypoint that shares the name.
bool SameFullKey(const WaypointId_t& first, const WaypointId_t& second)
{
    const WaypointId_t::FullLess less;
    return !less(first, second) && !less(second, first);
}

} // namespace

void Database_t::ReadOldRecords(bin::istream& in)
{
    // The data file has no header: its bodies have the oldest layout.
    const doc::FileHeader_t versions;
    bin::oldrecord_t record;
    bool readSomething = false;
    // A name that is no text of the code page is cut and freed as a received name is (the
    // tables could not compare it); the routes and the active route that named it follow it.
    KeyChanges_t waypointChanges;
    // Keyed by the route name text as read, compared byte by byte, because these names cannot go
    // through NameLess. The value is the key the route was actually stored under.
    std::map<std::string, RouteId_t> routeChanges;
    // Reads until the stream stops being good. The check after the loop uses in.bad() to tell a
    // read error from the normal end of data.
    for (bin::ReadOldRecord(in, record); bin::IsGood(in); bin::ReadOldRecord(in, record)) {
        doc::FileHeaderIo_t io(versions, record);
        switch (record.GetType()) {
        case Rt0Record: {
            Rt0Entry_t entry;
            entry.Read(io);
            CheckBody(record);
            // An invalid route name can be resolved only through a route record read earlier. If
            // it is not in routeChanges, the Rt0 entry names no route in the tables.
            if (HoldsInvalidCharacters(entry.GetRoute().GetName())) {
                const auto change = routeChanges.find(entry.GetRoute().GetName().GetText());
                if (change == routeChanges.end())
                    throw KeyNotFound_t(entry.GetRoute(), GLO_HERE);
                entry.SetRoute(change->second);
            }
            InsertRt0(entry);
            break;
        }
        case MapRecord: {
            Map_t map = EmptyMap();
            map.Read(io);
            CheckBody(record);
            InsertMap(map);
            break;
        }
        case RouteRecord: {
            RouteId_t key;
            Route_t route;
            key.Read(io);
            route.Read(io);
            CheckBody(record);
            // Points whose waypoint name is invalid take the key that waypoint was stored under.
            // This needs the waypoint record before the route; otherwise KeyNotFound_t is raised.
            for (RouteWaypoint_t& point : route.GetPoints()) {
                if (!HoldsInvalidCharacters(point.GetWaypoint().GetName()))
                    continue;
                const auto change = waypointChanges.find(point.GetWaypoint());
                if (change == waypointChanges.end())
                    throw KeyNotFound_t(point.GetWaypoint(), GLO_HERE);
                point.SetWaypoint(change->second);
            }
            // Taken before MakeValidRouteName changes the key, so that a later Rt0 record, which
            // still holds this text, can find the route.
            const std::string found = key.GetName().GetText();
            const bool cut = MakeValidRouteName(*this, key);
            // position->first is the stored key, which InsertRoute may have renamed from the
            // route's end points. The Rt0 entry follows that key.
            const auto position = InsertRoute(key, route);
            if (cut)
                routeChanges.insert_or_assign(found, position->first);
            break;
        }
        case TrackRecord: {
            TrackId_t key;
            Track_t track;
            key.Read(io);
            track.Read(io);
            CheckBody(record);
            // Only a cut name that now collides gets a numbered free name. An uncut name that
            // already exists reaches InsertTrack, whose failure passes on.
            if (MakeValidTrackName(key) && HasTrack(key.GetName()))
                MakeFreeTrackName(key);
            InsertTrack(key, track);
            break;
        }
        case VolumeRecord: {
            Volume_t volume;
            volume.Read(io);
            CheckBody(record);
            UpdateVolume(volume);
            break;
        }
        case WaypointRecord: {
            WaypointId_t key;
            Waypoint_t waypoint;
            key.Read(io);
            waypoint.Read(io);
            CheckBody(record);
            const WaypointId_t found = key;
            // Only a waypoint whose name was changed is recorded, keyed by the key as read, so
            // route points can look it up.
            if (MakeValidWaypointName(*this, key))
                waypointChanges.insert_or_assign(found, key);
            InsertWaypoint(key, waypoint);
            break;
        }
        default:
            // Unknown types do not set readSomething, so a stream holding only such records fails.
            continue;
        }
        readSomething = true;
    }
    if (in.bad() || !readSomething)
        throw BadStream_t(GLO_HERE);
    // The load was recorded through journalled operations but must not be undoable, so every
    // action it left is dropped.
    if (jnl::Journal_t* journal = GetJournal())
        journal->Clear();
}

// ---- Merging ---------------------------------------------------------------------------------

struct Database_t::Merge_t {
    // Waypoints that cannot be inserted under their own name yet.
    std::map<WaypointId_t, Waypoint_t, WaypointId_t::FileLess> pendingWaypoints;
    // File key to stored key for each waypoint placed under another name. It is returned to the
    // caller and applied to route points.
    KeyChanges_t keyChanges;
    // Routes and tracks whose names hold invalid characters, in file order.
    std::vector<std::pair<RouteId_t, Route_t>> pendingRoutes;
    // Tracks with invalid names are held back so a cut name can only yield to, never take, a valid
    // name read later.
    std::vector<std::pair<TrackId_t, Track_t>> pendingTracks;
};

Database_t::KeyChanges_t Database_t::MergeRecords(doc::FileHeaderIo_t& io)
{
    bin::istream& in = io.In();
    Merge_t merge;
    bin::record_t record;
    bool readSomething = false;
    for (bin::ReadRecord(in, record); bin::IsGood(in); bin::ReadRecord(in, record)) {
        doc::FileHeaderIo_t body(io.GetHeader(), record);
        switch (record.GetType()) {
        case Rt0Record: {
            Rt0Entry_t entry;
            entry.Read(body);
            CheckBody(record);
            // The bit is set before the checks, so a failing record still marks the Rt0 list
            // modified. The route must already be in the tables, so route records have to come
            // first.
            m_modified |= ModifiedRt0;
            if (!m_rt0List.empty() || HoldsInvalidCharacters(entry.GetRoute().GetName()) ||
                m_routes.find(entry.GetRoute()) == m_routes.end())
                throw BadStream_t(GLO_HERE);
            m_rt0List.push_back(entry);
            break;
        }
        case MapRecord: {
            Map_t map = EmptyMap();
            map.Read(body);
            CheckBody(record);
            m_modified |= ModifiedMaps;
            // A map already in the set means the stream repeats a record.
            if (!m_maps.insert(std::move(map)).second)
                throw BadStream_t(GLO_HERE);
            break;
        }
        case RouteRecord: {
            RouteId_t key;
            Route_t route;
            key.Read(body);
            route.Read(body);
            CheckBody(record);
            // Deferred until every record is read. Inserting a cut name now could take a name that
            // a valid route later in the file needs, and that later insert would then fail as a
            // duplicate.
            if (HoldsInvalidCharacters(key.GetName()))
                merge.pendingRoutes.emplace_back(std::move(key), std::move(route));
            else
                MergeRoute(merge, key, std::move(route));
            break;
        }
        case TrackRecord: {
            TrackId_t key;
            Track_t track;
            key.Read(body);
            track.Read(body);
            CheckBody(record);
            if (HoldsInvalidCharacters(key.GetName())) {
                merge.pendingTracks.emplace_back(std::move(key), std::move(track));
                break;
            }
            m_modified |= ModifiedTracks;
            if (!m_tracks.emplace(std::move(key), std::move(track)).second)
                throw BadStream_t(GLO_HERE);
            break;
        }
        case VolumeRecord: {
            Volume_t volume;
            volume.Read(body);
            CheckBody(record);
            // Only the name and automatic-name flag are taken; the automatic name is composed once
            // all maps are in.
            m_volumes.front().SetName(volume.GetName());
            m_volumes.front().SetAutomaticName(volume.GetAutomaticName());
            break;
        }
        case WaypointRecord: {
            WaypointId_t key;
            Waypoint_t waypoint;
            key.Read(body);
            waypoint.Read(body);
            CheckBody(record);
            MergeWaypoint(merge, key, waypoint);
            break;
        }
        default:
            continue;
        }
        readSomething = true;
    }

    // Cut names that collide get MakeFreeRouteName, which also clears the automatic-name flag so
    // the name is kept as given.
    for (auto& [key, route] : merge.pendingRoutes) {
        RouteId_t cut(Cut(key.GetName()), key.GetAutomaticName());
        if (HasRoute(cut.GetName()))
            MakeFreeRouteName(cut);
        MergeRoute(merge, cut, std::move(route));
    }
    for (auto& [key, track] : merge.pendingTracks) {
        TrackId_t cut(Cut(key.GetName()));
        if (HasTrack(cut.GetName()))
            MakeFreeTrackName(cut);
        m_modified |= ModifiedTracks;
        if (!m_tracks.emplace(std::move(cut), std::move(track)).second)
            throw BadStream_t(GLO_HERE);
    }
    // Waypoints that no later route record caused to be placed are placed here, so the returned
    // key changes cover all of them.
    if (!merge.pendingWaypoints.empty())
        PlacePendingWaypoints(merge);
    // Composed after the last map is read; only a volume with the automatic-name flag set is
    // changed.
    ComposeVolumeName(m_volumes.front(), m_maps);

    // Checked after everything was inserted, so a read error still leaves the merged records in
    // place for the caller to empty.
    if (in.bad() || !readSomething)
        throw BadStream_t(GLO_HERE);
    return std::move(merge.keyChanges);
}

void Database_t::MergeWaypoint(Merge_t& merge, const WaypointId_t& key, const Waypoint_t& waypoint)
{
    if (!HoldsInvalidCharacters(key.GetName())) {
        // This is the first stored key whose name does not order before key's name. The name is
        // free when there is none, or when key's name orders before it; emplace_hint then inserts
        // at that spot.
        const auto position = m_waypoints.lower_bound(key);
        if (position == m_waypoints.end() || NameLess(key.GetName(), position->first.GetName())) {
            m_modified |= ModifiedWaypoints;
            m_waypoints.emplace_hint(position, key, waypoint);
            return;
        }
        // The same record twice.
        if (SameFullKey(position->first, key))
            throw BadStream_t(GLO_HERE);
    }
    // A key met before, still waiting or already placed, is the same record twice as well.
    if (merge.keyChanges.count(key) != 0 || !merge.pendingWaypoints.emplace(key, waypoint).second)
        throw BadStream_t(GLO_HERE);
}

void Database_t::MergeRoute(Merge_t& merge, const RouteId_t& key, Route_t route)
{
    // Waypoints read before this route are placed first, so keyChanges covers every waypoint this
    // route may name. A waypoint waiting under a taken name gets its new key, and the point
    // follows it.
    if (!merge.pendingWaypoints.empty())
        PlacePendingWaypoints(merge);
    if (!merge.keyChanges.empty())
        for (RouteWaypoint_t& point : route.GetPoints()) {
            const auto change = merge.keyChanges.find(point.GetWaypoint());
            if (change != merge.keyChanges.end())
                point.SetWaypoint(change->second);
        }
    // A point that still names a waypoint the tables cannot hold names none of theirs.
    for (const RouteWaypoint_t& point : route.GetPoints())
        if (HoldsInvalidCharacters(point.GetWaypoint().GetName()))
            throw BadStream_t(GLO_HERE);
    // In a record file these insertion failures mean a broken stream, so each one is turned into
    // BadStream_t.
    try {
        CheckRoute(key, route);
    } catch (const KeyExists_t&) {
        throw BadStream_t(GLO_HERE);
    } catch (const InvalidRoute_t&) {
        throw BadStream_t(GLO_HERE);
    } catch (const KeyNotFound_t&) {
        throw BadStream_t(GLO_HERE);
    }
    m_modified |= ModifiedRoutes;
    const auto inserted = m_routes.emplace(key, std::move(route));
    if (!inserted.second)
        throw BadStream_t(GLO_HERE);
    // Keeps the per-waypoint use counts that EraseRoute relies on, since this path skips
    // InsertRoute.
    AddRouteUses(inserted.first->second);
}

void Database_t::PlacePendingWaypoints(Merge_t& merge)
{
    GLO_VERIFY(!merge.pendingWaypoints.empty());
    // Waypoints that wait after an earlier route placed the ones before them are placed the
    // same way: the key-change map grows.
    for (auto pending = merge.pendingWaypoints.begin(); pending != merge.pendingWaypoints.end();
         pending = merge.pendingWaypoints.erase(pending)) {
        // A copy is changed here, because pending->first must stay the file key that keyChanges
        // maps from.
        WaypointId_t key(pending->first);
        key.SetName(Cut(key.GetName()));
        // Frees the cut name against this database's waypoints only.
        MakeFreeWaypointName(key);
        m_modified |= ModifiedWaypoints;
        if (!m_waypoints.emplace(key, pending->second).second)
            throw BadStream_t(GLO_HERE);
        // A file key already mapped means the same waypoint record was seen twice.
        if (!merge.keyChanges.emplace(pending->first, key).second)
            throw BadStream_t(GLO_HERE);
    }
}

} // namespace gdb
