/*
 * Helpers that sit between received data and the GPS database. One checks A904, one merges a
 * route's waypoint into the stored waypoints while resolving name clashes, and one stores a
 * received track under the naming rule of its track protocol.
 */
#include "iog/IOG_Utilities.h"

#include "gdb/GDB_Utilities.h"
#include "glo/GLO_Exception.h"
#include "ioa/IOA_Exception.h"

namespace iog {

namespace {

// The database types of the waypoint classes 128 to 132: points of the receiver's map.
bool IsMapPointType(gdb::WaypointId_t::Type_t type)
{
    // Only the database types 8 to 12 count as map points.
    return type >= 8 && type <= 12;
}

} // namespace

bool SupportsA904(const ioa::Protocols_t& capabilities)
{
    return capabilities.Supports('A', 904);
}

StoredRename_t MergeRouteWaypoint(gdb::Database_t& database, gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint,
                                  bool transferable)
{
    StoredRename_t result;
    const auto& table = database.GetWaypoints();
    const auto stored = table.Find(key);
    // An unknown name is inserted under the key unchanged, and nothing is renamed.
    if (stored == table.end()) {
        database.InsertWaypoint(key, waypoint);
        return result;
    }
    const gdb::WaypointId_t::FullLess less;
    // A stored entry with the same full key and an equal waypoint needs nothing more.
    if (!less(stored->first, key) && !less(key, stored->first) && stored->second == waypoint)
        return result;
    if (transferable && !IsMapPointType(key.GetType())) {
        // A stored waypoint that is not a map point stays, and the received one is not inserted.
        // The key is left as it is, so the route refers to the stored waypoint.
        if (!IsMapPointType(stored->first.GetType()))
            return result;
        gdb::WaypointId_t moved(stored->first);
        // The stored map point takes a free name first. Inserting the received waypoint before the
        // rename would clash with the stored key.
        database.MakeFreeWaypointName(moved);
        result.renamed = true;
        result.oldKey = stored->first;
        result.newKey = moved;
        database.ChangeWaypointKey(result.oldKey, moved);
        database.InsertWaypoint(key, waypoint);
        return result;
    }
    // The received waypoint itself takes a free name, written into the caller's key. The route
    // then refers to that new name.
    database.MakeFreeWaypointName(key);
    database.InsertWaypoint(key, waypoint);
    return result;
}

void InsertReceivedTrack(gdb::Database_t& database, const ioa::ProtocolEntry_t& protocol, const gdb::TrackId_t& key,
                         gdb::Track_t&& track, bool laterPiece)
{
    glo::Verify(protocol.tag == 'A', GLO_UNIT("IOG_Utilities", 81));
    // A301 tracks and later pieces of an A302 track always get a free id.
    if (protocol.number == 301 || (protocol.number == 302 && laterPiece)) {
        database.InsertTrack(gdb::MakeFreeTrackId(database, key), std::move(track));
        return;
    }
    if (protocol.number == 302) {
        // Names equal but for letter case are one name here: the later track takes a free one
        // rather than ending the reception.
        gdb::TrackId_t stored(key);
        // The rename happens only when a track already holds the name; otherwise the received key
        // is kept.
        if (database.HasTrack(stored.GetName()))
            database.MakeFreeTrackName(stored);
        database.InsertTrack(stored, std::move(track));
        return;
    }
    // Any protocol other than A301 and A302 ends here with ioa::Exception_t.
    throw ioa::Exception_t(GLO_UNIT("IOG_Utilities", 93));
}

} // namespace iog
