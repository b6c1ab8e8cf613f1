#pragma once
// The in-memory GPS database: waypoint, route and track tables keyed by name
// without regard to case, the map segments, the volume entry, the Rt0 list, the
// change broadcaster, the journal hooks and the name counters.
//
// Every change starts a transaction when none is open, sets its modified bit,
// records its inverse in the current journal when one is installed, and notifies
// the listeners after the change. Checks come first: an operation that fails on its
// arguments leaves the database as it was. The code that finishes a unit of work
// calls EndTransaction.

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bin/BIN_Stream.h"
#include "gdb/GDB_BasicTable.h"
#include "gdb/GDB_Broadcaster.h"
#include "gdb/GDB_Exception.h"
#include "gdb/GDB_Key.h"
#include "gdb/GDB_Map.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_Optional.h"
#include "jnl/JNL_Database.h"

namespace doc {
class FileHeaderIo_t;
}

namespace jnl {
class Action_t;
}

namespace gdb {

struct NameLessFn_t {
    bool operator()(const Name_t& first, const Name_t& second) const { return NameLess(first, second); }
};

class Database_t : public jnl::Database_t {
public:
    using WaypointTable_t = BasicTable_t<WaypointId_t, Waypoint_t>;
    using RouteTable_t = BasicTable_t<RouteId_t, Route_t>;
    using TrackTable_t = BasicTable_t<TrackId_t, Track_t>;
    using MapSet_t = std::set<Map_t>;
    using Rt0List_t = std::vector<Rt0Entry_t>;
    using RouteKeySet_t = std::set<RouteId_t, KeyLess>;
    // The result of a merge: a waypoint key as the file held it -> the key under which the
    // waypoint was inserted, for every waypoint that could not keep its own key.
    using KeyChanges_t = std::map<WaypointId_t, WaypointId_t, WaypointId_t::FileLess>;

    // The kinds of data changed in the current transaction.
    static constexpr std::uint32_t ModifiedWaypoints = 0x01;
    static constexpr std::uint32_t ModifiedRoutes = 0x02;
    static constexpr std::uint32_t ModifiedTracks = 0x04;
    static constexpr std::uint32_t ModifiedRt0 = 0x08;
    static constexpr std::uint32_t ModifiedMaps = 0x10;
    static constexpr std::uint32_t ModifiedVolume = 0x20;

    // The maximum waypoint name length must be at least 3 ("GDB_Database", line 177).
    Database_t(const Name_t& name, std::uint32_t maxWaypointNameLength);
    ~Database_t() override;

    const WaypointTable_t& GetWaypoints() const { return m_waypoints; }
    const RouteTable_t& GetRoutes() const { return m_routes; }
    const TrackTable_t& GetTracks() const { return m_tracks; }
    const Rt0List_t& GetRt0List() const { return m_rt0List; }
    const MapSet_t& GetMaps() const { return m_maps; }
    // The one volume entry.
    const Volume_t& GetVolume() const { return m_volumes.front(); }
    std::uint32_t GetModifiedBits() const { return m_modified; }
    Broadcaster_t& GetBroadcaster() { return m_broadcaster; }
    const glo::Optional_t<TrackId_t>& GetCurrentTrack() const { return m_currentTrack; }
    void SetCurrentTrack(const glo::Optional_t<TrackId_t>& key) { m_currentTrack = key; }
    std::uint32_t GetWaypointNameCounter() const { return m_waypointNameCounter; }
    std::uint32_t GetRouteNameCounter() const { return m_routeNameCounter; }
    std::uint32_t GetTrackNameCounter() const { return m_trackNameCounter; }
    const Name_t& GetName() const { return m_name; }
    std::uint32_t GetMaxWaypointNameLength() const { return m_maxWaypointNameLength; }

    // True when no waypoint has a proximity distance.
    bool NoProximityWaypoints() const;

    void BeginTransaction();
    void EndTransaction();

    // Journalled changes. The waypoint failures: KeyExists_t, KeyNotFound_t.
    WaypointTable_t::const_iterator InsertWaypoint(const WaypointId_t& key, const Waypoint_t& waypoint);
    // Outside an undo the stored waypoint's time becomes the current time.
    WaypointTable_t::const_iterator UpdateWaypoint(const WaypointId_t& key, const Waypoint_t& waypoint);
    // A waypoint that a route uses is never erased. Returns the number erased.
    std::size_t EraseWaypoint(const WaypointId_t& key);
    // Renames the waypoint and every route point that names it; automatically named
    // routes that start or end there are named again.
    void ChangeWaypointKey(const WaypointId_t& oldKey, const WaypointId_t& newKey);

    // An automatically named key is named from the route's end points first.
    RouteTable_t::const_iterator InsertRoute(const RouteId_t& key, const Route_t& route);
    // Waypoints of the route that are not user waypoints go with it, unless another
    // route still uses them or an undo is taking back the route's insertion.
    std::size_t EraseRoute(const RouteId_t& key);
    // The new key and the route are checked before the route leaves its old key.
    void ChangeRouteKey(const RouteId_t& oldKey, const RouteId_t& newKey);

    TrackTable_t::const_iterator InsertTrack(const TrackId_t& key, const Track_t& track);
    // The same, taking the track over instead of copying it.
    TrackTable_t::const_iterator InsertTrack(const TrackId_t& key, Track_t&& track);
    std::size_t EraseTrack(const TrackId_t& key);

    MapSet_t::const_iterator InsertMap(const Map_t& map);
    std::size_t EraseMap(const Map_t& map);

    // The list holds at most one entry, which names an existing route.
    Rt0List_t::const_iterator InsertRt0(const Rt0Entry_t& entry);
    void EraseRt0();

    // Takes name and automatic-name flag; an automatic name is composed from the maps.
    const Volume_t& UpdateVolume(const Volume_t& volume);

    // Clears record no actions. Each that empties something also empties the current
    // journal: the actions there could no longer be undone. Clearing the routes (also by
    // clearing the waypoints) clears the Rt0 list, whose route has gone with them.
    void ClearWaypoints();
    void ClearRoutes();
    void ClearTracks();
    void ClearMaps();
    void ClearRt0List();
    void ResetVolume();

    // The keys of the routes with a point that names the waypoint.
    RouteKeySet_t RoutesUsingWaypoint(const WaypointId_t& key) const;
    // The checks of a route insertion: KeyExists_t, InvalidRoute_t, KeyNotFound_t.
    void CheckRoute(const RouteId_t& key, const Route_t& route) const;

    // Names.
    // A key with the automatic-name flag set, named from the route's end points and
    // numbered when taken; a key to keep is returned when it has the unnumbered name.
    RouteId_t MakeRouteName(const Route_t& route, const RouteId_t* keep) const;
    // The name, a blank and the route name counter (counting on until free); the
    // automatic-name flag is cleared.
    void MakeFreeRouteName(RouteId_t& key);
    // The name, a blank and the track name counter with at least three digits.
    void MakeFreeTrackName(TrackId_t& key);
    // The start of the database name and the waypoint name counter (three digits at least).
    void GenerateWaypointName(WaypointId_t& key);
    // MakeWaypointNameFree over this database alone.
    void MakeFreeWaypointName(WaypointId_t& key);

    bool HasWaypoint(const Name_t& name) const;
    bool HasRoute(const Name_t& name) const;
    bool HasTrack(const Name_t& name) const;

    // Loading record files (GDB_LoadRecords.cpp).
    // The old-form records of the desktop mapping product's data file "TROVISTA.TVA", decoded as
    // data version 0 and format version 0 and inserted through the journalled operations, whose
    // failures pass on unchanged ('0' InsertRt0, 'L' InsertMap, 'R' InsertRoute, 'T' InsertTrack,
    // 'V' UpdateVolume, 'W' InsertWaypoint; other types are skipped). A name that is not valid in
    // the system code page is cut to its valid start and given a free name where a received name
    // would be (gdb::MakeValidWaypointName and its kin); route points and the active route follow
    // the names they refer to. BadStream_t: a body that does not decode, a cut last record, or no
    // record of a known type. Records loaded before a failure stay. A load is not undoable: the
    // current journal is cleared at the end.
    void ReadOldRecords(bin::istream& in);
    // The new-form records that follow a record file's header, read through the context's
    // versions straight into the tables: no transaction, action or notice. Names that are not
    // valid in the system code page are cut to their valid start; waypoints, routes and tracks
    // whose names are taken get free ones, and route points follow their waypoints. Every
    // structural problem raises BadStream_t and leaves the database partly filled: the caller
    // empties it.
    KeyChanges_t MergeRecords(doc::FileHeaderIo_t& io);

private:
    friend void MakeWaypointNameFree(WaypointId_t& key, const std::vector<Database_t*>& databases);

    // Searches for a free numbered name count up from 1. They start instead where the
    // last search for the same base stopped, as long as no name has left the table
    // since: every number below was taken then and still is. So filling a table with
    // many records of one name does not try every number again for each record.
    struct NameHint_t {
        std::uint64_t removals = 0;
        std::uint64_t next = 1;
    };
    using NameHints_t = std::map<std::string, NameHint_t>;
    static std::uint64_t HintedStart(const NameHints_t& hints, const std::string& base, std::uint64_t removals);
    static void KeepHint(NameHints_t& hints, const std::string& base, std::uint64_t removals, std::uint64_t next);

    // Failures of the journal's owner (its listener) while recording: the change that was
    // recorded is still made, and the failure reaches the caller after it.
    class Pending_t;

    // Records the action built from the arguments in the current journal; with no journal
    // nothing is built.
    template <class Action, class... Args>
    void Record(Pending_t& pending, const Args&... args);
    void DropJournal(Pending_t& pending);
    bool IsUndoInsideTransaction() const;
    // The working sets of one MergeRecords, and its steps.
    struct Merge_t;
    void MergeWaypoint(Merge_t& merge, const WaypointId_t& key, const Waypoint_t& waypoint);
    void MergeRoute(Merge_t& merge, const RouteId_t& key, Route_t route);
    void PlacePendingWaypoints(Merge_t& merge);

    RouteId_t MakeRouteNameExcept(const Route_t& route, const RouteId_t* keep, const RouteId_t* replaced) const;
    void CheckRouteExcept(const RouteId_t& key, const Route_t& route, const RouteId_t* replaced) const;
    bool IsWaypointUsed(const Name_t& name) const;
    void AddRouteUses(const Route_t& route);
    void RemoveRouteUses(const Route_t& route);
    Volume_t Composed(Volume_t volume) const;

    WaypointTable_t m_waypoints;
    RouteTable_t m_routes;
    TrackTable_t m_tracks;
    Rt0List_t m_rt0List;
    MapSet_t m_maps;
    std::vector<Volume_t> m_volumes;
    std::uint32_t m_modified = 0;
    Broadcaster_t m_broadcaster;
    glo::Optional_t<TrackId_t> m_currentTrack;
    std::uint32_t m_waypointNameCounter = 1;
    std::uint32_t m_routeNameCounter = 1;
    std::uint32_t m_trackNameCounter = 1;
    Name_t m_name;
    std::uint32_t m_maxWaypointNameLength;
    // How many route points name each waypoint, so that the erase of a route and its
    // waypoints does not scan every route for every point.
    std::map<Name_t, std::size_t, NameLessFn_t> m_routeUses;
    // Counts of names that left the waypoint and route tables.
    std::uint64_t m_waypointRemovals = 0;
    std::uint64_t m_routeRemovals = 0;
    mutable NameHints_t m_waypointNameHints;
    mutable NameHints_t m_routeNameHints;
};

// The composed volume name: the map names in set order joined by ", ", no further
// name once the text is longer than 49 bytes, cut to 50 bytes. Only for a volume
// whose automatic-name flag is set.
void ComposeVolumeName(Volume_t& volume, const Database_t::MapSet_t& maps);

} // namespace gdb
