/*
 * Declares the undo records of the database journal. Each database record derives from
 * ClonableAction_t, which supplies Clone through the record's own type, and keeps by value what
 * the reverse operation needs, while the database itself is only referenced. Two further classes
 * mark transaction boundaries through IsTransactionStart and IsTransactionEnd; applying
 * StartTransaction_t ends a transaction, applying TransactionComplete_t does nothing.
 */
#pragma once
// The recorded changes of the database. Each holds what its inverse needs; applying
// one calls the ordinary database operation that undoes the change.

#include "gdb/GDB_Map.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Track.h"
#include "gdb/GDB_Waypoint.h"
#include "jnl/JNL_Action.h"

namespace gdb {

class Database_t;

// The common part: the database acted on (not owned).
class DatabaseAction_t : public jnl::Action_t {
public:
    Database_t& GetDatabase() const { return *m_database; }

protected:
    explicit DatabaseAction_t(Database_t& database) : m_database(&database) {}

private:
    // Held by pointer, which keeps the actions copy-assignable; the database is not owned and must
    // outlive every action that refers to it.
    Database_t* m_database;
};

// Clone copies the full Derived object through its copy constructor, so each action class gets
// Clone without writing it; the returned object is allocated with new and belongs to the caller.
template <class Derived>
class ClonableAction_t : public DatabaseAction_t {
public:
    jnl::Action_t* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }

protected:
    using DatabaseAction_t::DatabaseAction_t;
};

// Records an insertion; its undo erases the key, so the key alone is enough.
class WptInsert_t : public ClonableAction_t<WptInsert_t> {
public:
    WptInsert_t(Database_t& database, const WaypointId_t& key) : ClonableAction_t(database), m_key(key) {}
    void Apply() override;
    const WaypointId_t& GetKey() const { return m_key; }

private:
    WaypointId_t m_key;
};

// Records an erasure with a copy of the waypoint, which the undo inserts again under the same key.
class WptErase_t : public ClonableAction_t<WptErase_t> {
public:
    WptErase_t(Database_t& database, const WaypointId_t& key, const Waypoint_t& waypoint)
        : ClonableAction_t(database), m_key(key), m_waypoint(waypoint) {}
    void Apply() override;
    const WaypointId_t& GetKey() const { return m_key; }

private:
    WaypointId_t m_key;
    Waypoint_t m_waypoint;
};

// Records an update by the value before it; the undo writes that value back.
class WptUpdate_t : public ClonableAction_t<WptUpdate_t> {
public:
    WptUpdate_t(Database_t& database, const WaypointId_t& key, const Waypoint_t& previous)
        : ClonableAction_t(database), m_key(key), m_previous(previous) {}
    void Apply() override;
    const WaypointId_t& GetKey() const { return m_key; }
    const Waypoint_t& GetPrevious() const { return m_previous; }

private:
    WaypointId_t m_key;
    Waypoint_t m_previous;
};

// Records a rename; the undo hands the new key first and the old key second to ChangeWaypointKey.
class WptChangeKey_t : public ClonableAction_t<WptChangeKey_t> {
public:
    WptChangeKey_t(Database_t& database, const WaypointId_t& oldKey, const WaypointId_t& newKey)
        : ClonableAction_t(database), m_oldKey(oldKey), m_newKey(newKey) {}
    void Apply() override;
    const WaypointId_t& GetOldKey() const { return m_oldKey; }
    const WaypointId_t& GetNewKey() const { return m_newKey; }

private:
    WaypointId_t m_oldKey;
    WaypointId_t m_newKey;
};

// As WptInsert_t, for routes: the undo erases the key.
class RteInsert_t : public ClonableAction_t<RteInsert_t> {
public:
    RteInsert_t(Database_t& database, const RouteId_t& key) : ClonableAction_t(database), m_key(key) {}
    void Apply() override;
    const RouteId_t& GetKey() const { return m_key; }

private:
    RouteId_t m_key;
};

// Keeps the erased route by value for its reinsertion.
class RteErase_t : public ClonableAction_t<RteErase_t> {
public:
    RteErase_t(Database_t& database, const RouteId_t& key, const Route_t& route)
        : ClonableAction_t(database), m_key(key), m_route(route) {}
    void Apply() override;
    const RouteId_t& GetKey() const { return m_key; }

private:
    RouteId_t m_key;
    Route_t m_route;
};

// Undone by handing the new key first and the old key second to ChangeRouteKey.
class RteChangeKey_t : public ClonableAction_t<RteChangeKey_t> {
public:
    RteChangeKey_t(Database_t& database, const RouteId_t& oldKey, const RouteId_t& newKey)
        : ClonableAction_t(database), m_oldKey(oldKey), m_newKey(newKey) {}
    void Apply() override;
    const RouteId_t& GetOldKey() const { return m_oldKey; }
    const RouteId_t& GetNewKey() const { return m_newKey; }

private:
    RouteId_t m_oldKey;
    RouteId_t m_newKey;
};

// As WptInsert_t, for tracks.
class TrkInsert_t : public ClonableAction_t<TrkInsert_t> {
public:
    TrkInsert_t(Database_t& database, const TrackId_t& key) : ClonableAction_t(database), m_key(key) {}
    void Apply() override;
    const TrackId_t& GetKey() const { return m_key; }

private:
    TrackId_t m_key;
};

class TrkErase_t : public ClonableAction_t<TrkErase_t> {
public:
    TrkErase_t(Database_t& database, const TrackId_t& key, const Track_t& track)
        : ClonableAction_t(database), m_key(key), m_track(track) {}
    void Apply() override;
    const TrackId_t& GetKey() const { return m_key; }

private:
    TrackId_t m_key;
    // Kept by value, so the erased track lives on until the undo inserts it again.
    Track_t m_track;
};

// Map changes carry the whole map, since the database's map insert and erase take the map rather
// than a key.
class MapInsert_t : public ClonableAction_t<MapInsert_t> {
public:
    MapInsert_t(Database_t& database, const Map_t& map) : ClonableAction_t(database), m_map(map) {}
    void Apply() override;
    const Map_t& GetMap() const { return m_map; }

private:
    Map_t m_map;
};

class MapErase_t : public ClonableAction_t<MapErase_t> {
public:
    MapErase_t(Database_t& database, const Map_t& map) : ClonableAction_t(database), m_map(map) {}
    void Apply() override;
    const Map_t& GetMap() const { return m_map; }

private:
    Map_t m_map;
};

// Holds no data: EraseRt0 takes no argument.
class Rt0Insert_t : public ClonableAction_t<Rt0Insert_t> {
public:
    explicit Rt0Insert_t(Database_t& database) : ClonableAction_t(database) {}
    void Apply() override;
};

// Keeps the erased Rt0Entry_t so the undo can insert it again.
class Rt0Erase_t : public ClonableAction_t<Rt0Erase_t> {
public:
    Rt0Erase_t(Database_t& database, const Rt0Entry_t& entry) : ClonableAction_t(database), m_entry(entry) {}
    void Apply() override;
    const Rt0Entry_t& GetEntry() const { return m_entry; }

private:
    Rt0Entry_t m_entry;
};

// Keeps the volume as it was before the update; the undo passes it to UpdateVolume.
class VolUpdate_t : public ClonableAction_t<VolUpdate_t> {
public:
    VolUpdate_t(Database_t& database, const Volume_t& previous) : ClonableAction_t(database), m_previous(previous) {}
    void Apply() override;
    const Volume_t& GetPrevious() const { return m_previous; }

private:
    Volume_t m_previous;
};

// Its inverse ends the transaction that the undo runs as.
class StartTransaction_t : public ClonableAction_t<StartTransaction_t> {
public:
    explicit StartTransaction_t(Database_t& database) : ClonableAction_t(database) {}
    void Apply() override;
    bool IsTransactionStart() const override { return true; }
};

// Derives from jnl::Action_t directly rather than DatabaseAction_t, as it holds no database;
// applying it does nothing, and it is marked only by IsTransactionEnd returning true.
class TransactionComplete_t : public jnl::Action_t {
public:
    TransactionComplete_t() = default;
    void Apply() override {}
    bool IsTransactionEnd() const override { return true; }
    jnl::Action_t* Clone() const override { return new TransactionComplete_t(*this); }
};

} // namespace gdb
