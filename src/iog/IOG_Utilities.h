#pragma once
// Helpers of the data channel that work on the capability list, received names and the GPS
// database.

#include "gdb/GDB_Database.h"
#include "glo/GLO_MBString.h"
#include "ioa/IOA_Protocols.h"

namespace iog {

// Whether the receiver lists A904: it takes special route points (map features) as they are.
bool SupportsA904(const ioa::Protocols_t& capabilities);

// Whether the key's name is made of valid characters of the system code page.
template <class Key>
bool IsValidName(const Key& key)
{
    return glo::IsValidMB(key.GetName().GetText());
}

// What MergeRouteWaypoint did to the waypoint already stored under the received name.
struct StoredRename_t {
    bool renamed = false;
    gdb::WaypointId_t oldKey; // the stored waypoint's key before
    gdb::WaypointId_t newKey; // and after it took a free name
};

// Merges a waypoint received inside a route into the database; the key comes back under the
// name by which the route refers to the waypoint. A stored map point (types 8 to 12) makes room
// for a transferable received waypoint of another type by taking a free name itself; every other
// clash gives the received waypoint a free name. Database refusals pass on.
StoredRename_t MergeRouteWaypoint(gdb::Database_t& database, gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint,
                                  bool transferable);

// Inserts a received track under the track protocol of `protocol` (A301 or A302): A301 takes a
// free name when the name is taken; A302 keeps the name unless a track has it already, when the
// track gets the database's next free track name, and a later piece of a track whose points
// restarted is named as under A301.
void InsertReceivedTrack(gdb::Database_t& database, const ioa::ProtocolEntry_t& protocol, const gdb::TrackId_t& key,
                         gdb::Track_t&& track, bool laterPiece);

} // namespace iog
