#pragma once
// Sends every change of a database to its listeners, synchronously and in the order
// of the listener set. A listener that fails is logged and skipped: the change it was
// told about stands, and the other listeners are still told.

#include <cstdint>
#include <set>

#include "gdb/GDB_DatabaseListener.h"

namespace gdb {

// Where the failures of listeners go; the default writes one line to standard error.
using ListenerFailureLog_t = void (*)(const char* message);
// Installs a log (null restores the default) and returns the one installed before.
ListenerFailureLog_t SetListenerFailureLog(ListenerFailureLog_t log);

class Broadcaster_t {
public:
    Broadcaster_t() = default;
    Broadcaster_t(const Broadcaster_t&) = delete;
    Broadcaster_t& operator=(const Broadcaster_t&) = delete;
    virtual ~Broadcaster_t() = default;

    // Each listener is held once and not owned. A request made while a broadcast runs
    // takes effect when it ends; a listener removed during a broadcast is not called
    // again by it.
    void AddListener(DatabaseListener_t* listener);
    void RemoveListener(DatabaseListener_t* listener);
    // Broadcasts happen only while enabled.
    void Enable(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    bool IsBusy() const { return m_busy; }

    virtual void NotifyMapInserted(const Map_t& map);
    virtual void NotifyMapErased(const Map_t& map);
    virtual void NotifyMapsCleared();
    void NotifyRt0ListCleared();
    void NotifyRt0Erased();
    void NotifyRt0Inserted(const Rt0Entry_t& entry);
    void NotifyRouteKeyChanged(const RouteId_t& oldKey, const RouteId_t& newKey);
    void NotifyRoutesCleared();
    void NotifyRouteErased(const RouteId_t& key);
    void NotifyRouteInserted(const RouteId_t& key, const Route_t& route);
    void NotifyRouteUpdated(const RouteId_t& key, const Route_t& route);
    void NotifyTracksCleared();
    void NotifyTrackErased(const TrackId_t& key);
    void NotifyTrackInserted(const TrackId_t& key, const Track_t& track);
    void NotifyWaypointKeyChanged(const WaypointId_t& oldKey, const WaypointId_t& newKey);
    void NotifyWaypointsCleared();
    void NotifyWaypointErased(const WaypointId_t& key);
    void NotifyWaypointInserted(const WaypointId_t& key, const Waypoint_t& waypoint);
    void NotifyWaypointUpdated(const WaypointId_t& key, const Waypoint_t& waypoint);
    void NotifyVolumeReset();
    void NotifyVolumeUpdated(const Volume_t& volume);
    void NotifyTransactionBegins();
    void NotifyTransactionComplete(std::uint32_t modifiedBits);

private:
    template <class Call>
    void Broadcast(const Call& call);
    // A broadcast cannot start inside another ("GDB_Broadcaster", line 920): a listener
    // that changes the database from a notice fails before the change is made.
    void BeginBroadcast();
    void EndBroadcast();

    bool m_busy = false;
    std::set<DatabaseListener_t*> m_listeners;
    std::set<DatabaseListener_t*> m_pendingAdditions;
    std::set<DatabaseListener_t*> m_pendingRemovals;
    bool m_enabled = true;
};

} // namespace gdb
