#pragma once
// The interface through which a viewer follows the changes of a database. Arguments
// are valid only during the call: a listener copies what it needs.

#include <cstdint>

#include "gdb/GDB_Map.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"

namespace gdb {

class DatabaseListener_t {
public:
    virtual ~DatabaseListener_t() = default;

    virtual void OnMapInserted(const Map_t&) {}
    virtual void OnMapErased(const Map_t&) {}
    virtual void OnMapsCleared() {}
    virtual void OnRt0ListCleared() {}
    virtual void OnRt0Erased() {}
    virtual void OnRt0Inserted(const Rt0Entry_t&) {}
    virtual void OnRouteKeyChanged(const RouteId_t& /*oldKey*/, const RouteId_t& /*newKey*/) {}
    virtual void OnRoutesCleared() {}
    virtual void OnRouteErased(const RouteId_t&) {}
    virtual void OnRouteInserted(const RouteId_t&, const Route_t&) {}
    virtual void OnRouteUpdated(const RouteId_t&, const Route_t&) {}
    virtual void OnTracksCleared() {}
    virtual void OnTrackErased(const TrackId_t&) {}
    virtual void OnTrackInserted(const TrackId_t&, const Track_t&) {}
    virtual void OnWaypointKeyChanged(const WaypointId_t& /*oldKey*/, const WaypointId_t& /*newKey*/) {}
    virtual void OnWaypointsCleared() {}
    virtual void OnWaypointErased(const WaypointId_t&) {}
    virtual void OnWaypointInserted(const WaypointId_t&, const Waypoint_t&) {}
    virtual void OnWaypointUpdated(const WaypointId_t&, const Waypoint_t&) {}
    virtual void OnVolumeReset() {}
    virtual void OnVolumeUpdated(const Volume_t&) {}
    virtual void OnTransactionBegins() {}
    // The kinds of data changed in the transaction (Database_t::Modified*).
    virtual void OnTransactionComplete(std::uint32_t /*modifiedBits*/) {}
};

} // namespace gdb
