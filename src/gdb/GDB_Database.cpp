/*
 * Keeps a database's waypoints, routes, tracks, maps, a list that holds at most one active-route
 * entry, and a volume. Every change takes the same path: check, open a transaction, set a modified
 * bit, record an undo action in the journal, change the table, notify the listeners, then rethrow
 * any failure kept on the way. m_routeUses counts how many route points name each waypoint. This
 * lets erasing skip waypoints that routes still use, and lets renaming rewrite only the routes
 * that are affected. Clears drop the journal instead of recording. EndTransaction reports the
 * collected modified bits and resets them.
 */
#include "gdb/GDB_Database.h"

#include <cstring>
#include <memory>
#include <utility>

#include "gdb/GDB_Actions.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Time.h"
#include "jnl/JNL_Journal.h"

namespace gdb {

// Lets a change finish after its journal entry exists, holding the failure until the table and the
// listeners agree.
class Database_t::Pending_t {
public:
    void Keep()
    {
        // Only the first failure is kept; later ones are dropped. Keep must be called inside a
        // catch handler, or current_exception has nothing to hold.
        if (!m_failure)
            m_failure = std::current_exception();
    }
    void Raise() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    std::exception_ptr m_failure;
};

namespace {

// Equal character for character.
bool IdenticalName(const Name_t& first, const Name_t& second)
{
    // Case matters here, so names that differ only in letter case count as different.
    return first.GetText() == second.GetText();
}

bool SameVolume(const Volume_t& first, const Volume_t& second)
{
    // Only the name and the automatic flag are compared, so a change to any other field does not
    // trigger UpdateVolume.
    return first.GetName() == second.GetName() && first.GetAutomaticName() == second.GetAutomaticName();
}

} // namespace

// For an automatic volume, joins map names with ", " in set order and stops once the text is past
// 49 characters, then cuts it to 50. For example, two names of 30 characters give 30, then 62
// characters; the loop stops, and the result is cut to 50.
void ComposeVolumeName(Volume_t& volume, const Database_t::MapSet_t& maps)
{
    if (!volume.GetAutomaticName())
        return;
    std::string name;
    bool first = true;
    for (const Map_t& map : maps) {
        if (name.size() > 49)
            break;
        if (!first)
            name += ", ";
        name += map.GetName();
        first = false;
    }
    if (name.size() > 50)
        name.resize(50);
    volume.SetName(name);
}

// m_volumes starts with one automatic volume whose name is empty. Its front is the current volume
// throughout this file.
Database_t::Database_t(const Name_t& name, std::uint32_t maxWaypointNameLength)
    : m_volumes{Volume_t("", true)}, m_name(name), m_maxWaypointNameLength(maxWaypointNameLength)
{
    glo::Verify(maxWaypointNameLength >= 3, GLO_UNIT("GDB_Database", 177));
    // InsertRt0 refuses a second entry, so reserving the single slot means its push_back never has
    // to grow the list.
    m_rt0List.reserve(1);
}

Database_t::~Database_t() = default;

bool Database_t::NoProximityWaypoints() const
{
    for (const auto& entry : m_waypoints)
        if (entry.second.GetProximityDistance().IsSet())
            return false;
    return true;
}

bool Database_t::HasWaypoint(const Name_t& name) const
{
    return m_waypoints.find(WaypointId_t(name, 0, "", 0, 0xFFFFFFFF, {}, 0, 0xFFFFFFFF)) != m_waypoints.end();
}

bool Database_t::HasRoute(const Name_t& name) const
{
    return m_routes.find(RouteId_t(name, 0)) != m_routes.end();
}

bool Database_t::HasTrack(const Name_t& name) const
{
    return m_tracks.find(TrackId_t(name)) != m_tracks.end();
}

// --- transactions and recording ---------------------------------------------------

void Database_t::BeginTransaction()
{
    // Listeners hear of every begin, nested ones included. The journal gets a start entry only
    // when it is not already inside a transaction, so nested changes share one transaction.
    m_broadcaster.NotifyTransactionBegins();
    jnl::Journal_t* journal = GetJournal();
    if (journal == nullptr || journal->IsInsideTransaction())
        return;
    journal->Add(std::make_unique<StartTransaction_t>(*this));
}

void Database_t::EndTransaction()
{
    m_broadcaster.NotifyTransactionComplete(m_modified);
    jnl::Journal_t* journal = GetJournal();
    // A completion marker is added only if the journal's last entry is not already a transaction
    // end, so repeated calls do not stack markers.
    if (journal != nullptr && !journal->IsEmpty() && !journal->At(journal->Size() - 1).IsTransactionEnd())
        journal->Add(std::make_unique<TransactionComplete_t>());
    m_modified = 0;
}

template <class Action, class... Args>
void Database_t::Record(Pending_t& pending, const Args&... args)
{
    jnl::Journal_t* journal = GetJournal();
    if (journal == nullptr)
        return;
    // The size taken before the Add shows afterwards whether the action got in before the failure.
    const std::size_t before = journal->Size();
    try {
        journal->Add(std::make_unique<Action>(*this, args...));
    } catch (...) {
        // Not recorded: nothing has changed yet. Recorded: the change must follow, or
        // the journal would undo a change that never happened.
        if (journal->Size() == before)
            throw;
        pending.Keep();
    }
}

// Clears call this instead of Record: the journal's history is dropped. A failure to drop it is
// kept, so the clear still happens.
void Database_t::DropJournal(Pending_t& pending)
{
    jnl::Journal_t* journal = GetJournal();
    if (journal == nullptr)
        return;
    try {
        journal->Clear();
    } catch (...) {
        pending.Keep();
    }
}

bool Database_t::IsUndoInsideTransaction() const
{
    // InsertRoute and ChangeRouteKey use this to keep a recorded automatic key as it is, instead
    // of making a new name.
    const jnl::Journal_t* underUndo = GetJournalUnderUndo();
    return underUndo != nullptr && underUndo->IsInsideTransaction();
}

// --- route uses ------------------------------------------------------------------

bool Database_t::IsWaypointUsed(const Name_t& name) const
{
    return m_routeUses.find(name) != m_routeUses.end();
}

void Database_t::AddRouteUses(const Route_t& route)
{
    // Repeats count, so a route A, B, A adds two uses to A.
    for (const RouteWaypoint_t& point : route.GetPoints())
        ++m_routeUses[point.GetWaypoint().GetName()];
}

void Database_t::RemoveRouteUses(const Route_t& route)
{
    for (const RouteWaypoint_t& point : route.GetPoints()) {
        const auto use = m_routeUses.find(point.GetWaypoint().GetName());
        GLO_VERIFY(use != m_routeUses.end());
        // A count that reaches zero removes the name, so IsWaypointUsed only finds names that some
        // route still holds.
        if (--use->second == 0)
            m_routeUses.erase(use);
    }
}

Database_t::RouteKeySet_t Database_t::RoutesUsingWaypoint(const WaypointId_t& key) const
{
    RouteKeySet_t keys;
    // The count map rejects unused names before every route is scanned.
    if (!IsWaypointUsed(key.GetName()))
        return keys;
    for (const auto& entry : m_routes)
        for (const RouteWaypoint_t& point : entry.second.GetPoints())
            if (SameName(point.GetWaypoint().GetName(), key.GetName())) {
                keys.insert(entry.first);
                break;
            }
    return keys;
}

// --- waypoints -------------------------------------------------------------------

Database_t::WaypointTable_t::const_iterator Database_t::InsertWaypoint(const WaypointId_t& key,
                                                                       const Waypoint_t& waypoint)
{
    const auto position = m_waypoints.lower_bound(key);
    // lower_bound finds the first entry that is not below the key. If the key's name is not below
    // that entry's name either, the name is already taken. The position then serves as the
    // insertion hint.
    if (position != m_waypoints.end() && !NameLess(key.GetName(), position->first.GetName()))
        throw KeyExists_t(key, GLO_HERE);
    BeginTransaction();
    m_modified |= ModifiedWaypoints;
    Pending_t pending;
    Record<WptInsert_t>(pending, key);
    const std::size_t before = m_waypoints.size();
    const auto inserted = m_waypoints.emplace_hint(position, key, waypoint);
    GLO_VERIFY(m_waypoints.size() == before + 1);
    m_broadcaster.NotifyWaypointInserted(inserted->first, inserted->second);
    // A kept journal failure is thrown only after the table has changed and the listeners have
    // been told.
    pending.Raise();
    return inserted;
}

Database_t::WaypointTable_t::const_iterator Database_t::UpdateWaypoint(const WaypointId_t& key,
                                                                       const Waypoint_t& waypoint)
{
    const auto stored = m_waypoints.find(key);
    if (stored == m_waypoints.end())
        throw KeyNotFound_t(key, GLO_HERE);
    // The caller's objects may live in the table itself.
    const WaypointId_t keyCopy(key);
    Waypoint_t value(waypoint);
    // Outside an undo, the stored waypoint's time is replaced by a default glo::Time_t. An undo
    // keeps the time that was recorded.
    if (GetJournalUnderUndo() == nullptr)
        value.SetTime(glo::Time_t());
    BeginTransaction();
    m_modified |= ModifiedWaypoints;
    Pending_t pending;
    // The old value is recorded before it is overwritten, so that an undo can restore it.
    Record<WptUpdate_t>(pending, keyCopy, stored->second);
    stored->second = value;
    m_broadcaster.NotifyWaypointUpdated(keyCopy, stored->second);
    pending.Raise();
    return stored;
}

std::size_t Database_t::EraseWaypoint(const WaypointId_t& key)
{
    // A waypoint still named by a route is refused, and it returns 0 just as a missing key does.
    if (IsWaypointUsed(key.GetName()))
        return 0;
    const auto stored = m_waypoints.find(key);
    if (stored == m_waypoints.end())
        return 0;
    BeginTransaction();
    m_modified |= ModifiedWaypoints;
    Pending_t pending;
    // The stored key keeps every field, so that an undo restores it exactly.
    Record<WptErase_t>(pending, stored->first, stored->second);
    // Out of the table, the record lives on for the notice.
    const auto erased = m_waypoints.extract(stored);
    // Erase, rename and clear each count as a removal.
    ++m_waypointRemovals;
    m_broadcaster.NotifyWaypointErased(erased.key());
    pending.Raise();
    return 1;
}

void Database_t::ChangeWaypointKey(const WaypointId_t& oldKey, const WaypointId_t& newKey)
{
    // Only text that is exactly equal returns early. Names that differ but that SameName treats as
    // one skip the taken-name check, because the entry found would be this waypoint itself.
    if (IdenticalName(oldKey.GetName(), newKey.GetName()))
        return;
    const WaypointId_t newCopy(newKey);
    if (!SameName(oldKey.GetName(), newCopy.GetName()) && m_waypoints.find(newCopy) != m_waypoints.end())
        throw KeyExists_t(newCopy, GLO_HERE);
    const auto stored = m_waypoints.find(oldKey);
    if (stored == m_waypoints.end())
        throw KeyNotFound_t(oldKey, GLO_HERE);
    const WaypointId_t storedKey(stored->first);
    // Key and record are copied because erasing the entry invalidates stored.
    const Waypoint_t waypoint(stored->second);

    BeginTransaction();
    m_modified |= ModifiedWaypoints;
    Pending_t pending;
    Record<WptChangeKey_t>(pending, storedKey, newCopy);
    m_waypoints.erase(stored);
    m_waypoints.emplace(newCopy, waypoint);
    ++m_waypointRemovals;

    std::vector<RouteId_t> updated;
    std::vector<RouteId_t> renamed;
    if (IsWaypointUsed(storedKey.GetName())) {
        for (auto& entry : m_routes) {
            Route_t::Points_t& points = entry.second.GetPoints();
            bool changed = false;
            for (RouteWaypoint_t& point : points)
                if (SameName(point.GetWaypoint().GetName(), storedKey.GetName())) {
                    point.SetWaypoint(newCopy);
                    changed = true;
                }
            if (!changed)
                continue;
            // A route with an automatic name whose first or last point now names this waypoint
            // gets a new name; any other route that is touched is only reported as updated.
            const bool endChanged = SameName(points.front().GetWaypoint().GetName(), newCopy.GetName()) ||
                                    SameName(points.back().GetWaypoint().GetName(), newCopy.GetName());
            if (entry.first.GetAutomaticName() != 0 && endChanged)
                renamed.push_back(entry.first);
            else
                updated.push_back(entry.first);
        }
        if (!SameName(storedKey.GetName(), newCopy.GetName())) {
            // The use count moves to the new name, added to any uses the new name already has.
            const auto use = m_routeUses.find(storedKey.GetName());
            const std::size_t count = use->second;
            m_routeUses.erase(use);
            m_routeUses[newCopy.GetName()] += count;
        }
    }

    for (const RouteId_t& key : updated) {
        const auto route = m_routes.find(key);
        GLO_VERIFY(route != m_routes.end());
        m_broadcaster.NotifyRouteUpdated(route->first, route->second);
    }
    for (const RouteId_t& key : renamed)
        ChangeRouteKey(key, RouteId_t(key));
    m_broadcaster.NotifyWaypointKeyChanged(storedKey, newCopy);
    // Outside an undo, the waypoint is also updated under its new key, which records that update
    // and resets its time.
    if (GetJournalUnderUndo() == nullptr)
        UpdateWaypoint(newCopy, waypoint);
    pending.Raise();
}

// --- routes ----------------------------------------------------------------------

void Database_t::CheckRoute(const RouteId_t& key, const Route_t& route) const
{
    CheckRouteExcept(key, route, nullptr);
}

void Database_t::CheckRouteExcept(const RouteId_t& key, const Route_t& route, const RouteId_t* replaced) const
{
    // The route that the new one replaces does not count as taking its name.
    if (m_routes.find(key) != m_routes.end() && (replaced == nullptr || !SameName(key.GetName(), replaced->GetName())))
        throw KeyExists_t(key, GLO_HERE);
    // A route must have points and must not start with a special route point; after that, every
    // point's waypoint must exist.
    if (route.GetPoints().empty() || IsSpecialRoutePoint(route.GetPoints().front().GetWaypoint()))
        throw InvalidRoute_t(key, GLO_HERE);
    for (const RouteWaypoint_t& point : route.GetPoints())
        if (m_waypoints.find(point.GetWaypoint()) == m_waypoints.end())
            throw KeyNotFound_t(point.GetWaypoint(), GLO_HERE);
}

Database_t::RouteTable_t::const_iterator Database_t::InsertRoute(const RouteId_t& key, const Route_t& route)
{
    RouteId_t finalKey(key);
    // Except while an undo replays a transaction, an automatic key gets a newly made name.
    if (finalKey.GetAutomaticName() != 0 && !IsUndoInsideTransaction())
        finalKey = MakeRouteName(route, nullptr);
    CheckRoute(finalKey, route);
    const Route_t routeCopy(route);
    BeginTransaction();
    m_modified |= ModifiedRoutes;
    Pending_t pending;
    // Recorded before the insertion, like every other change: a route in the table
    // without its action could not be rolled back.
    Record<RteInsert_t>(pending, finalKey);
    const auto inserted = m_routes.emplace(finalKey, routeCopy);
    GLO_VERIFY(inserted.second);
    AddRouteUses(inserted.first->second);
    m_broadcaster.NotifyRouteInserted(inserted.first->first, inserted.first->second);
    pending.Raise();
    return inserted.first;
}

std::size_t Database_t::EraseRoute(const RouteId_t& key)
{
    const auto stored = m_routes.find(key);
    if (stored == m_routes.end())
        return 0;
    std::vector<WaypointId_t> waypoints;
    waypoints.reserve(stored->second.GetPoints().size());
    for (const RouteWaypoint_t& point : stored->second.GetPoints())
        waypoints.push_back(point.GetWaypoint());
    const RouteId_t storedKey(stored->first);
    // The route is the active one when the front of the Rt0 list names it.
    const bool activeRoute = !m_rt0List.empty() && SameName(m_rt0List.front().GetRoute().GetName(), storedKey.GetName());

    BeginTransaction();
    m_modified |= ModifiedRoutes;
    Pending_t pending;
    // The active route's entry is recorded first, so that an undo puts it back after
    // the route is back.
    if (activeRoute)
        Record<Rt0Erase_t>(pending, m_rt0List.front());
    Record<RteErase_t>(pending, storedKey, stored->second);
    RemoveRouteUses(stored->second);
    m_routes.erase(stored);
    ++m_routeRemovals;
    if (activeRoute) {
        // Clearing the list is a change of its own, announced inside this transaction.
        BeginTransaction();
        m_modified |= ModifiedRt0;
        m_rt0List.clear();
        m_broadcaster.NotifyRt0ListCleared();
    }
    m_broadcaster.NotifyRouteErased(storedKey);
    // An undo erases a route only to take back its insertion, which brought no
    // waypoints with it: the waypoints stay, or undoing a route would lose them.
    if (GetJournalUnderUndo() == nullptr)
        for (const WaypointId_t& waypoint : waypoints)
            if (waypoint.GetType() != 0)
                EraseWaypoint(waypoint);
    pending.Raise();
    return 1;
}

void Database_t::ChangeRouteKey(const RouteId_t& oldKey, const RouteId_t& newKey)
{
    // oldKey may refer to the stored key, which is erased below, so both keys must be separate
    // objects.
    glo::Verify(&oldKey != &newKey, GLO_HERE);
    // Returns early only when both keys are manual and the text is exactly equal; an automatic key
    // is always remade.
    if (oldKey.GetAutomaticName() == 0 && newKey.GetAutomaticName() == 0 &&
        IdenticalName(oldKey.GetName(), newKey.GetName()))
        return;
    const auto stored = m_routes.find(oldKey);
    if (stored == m_routes.end())
        throw KeyNotFound_t(oldKey, GLO_HERE);
    const RouteId_t oldCopy(oldKey);
    const RouteId_t storedKey(stored->first);
    const Route_t route(stored->second);

    // Everything is checked while the route still stands under its old key.
    RouteId_t finalKey(newKey);
    if (finalKey.GetAutomaticName() != 0 && !IsUndoInsideTransaction())
        finalKey = MakeRouteNameExcept(route, nullptr, &storedKey);
    CheckRouteExcept(finalKey, route, &storedKey);

    // Key changes are recorded and announced only when the text or the automatic flag really
    // changes.
    const bool changed = !IdenticalName(oldCopy.GetName(), finalKey.GetName()) ||
                         oldCopy.GetAutomaticName() != finalKey.GetAutomaticName();
    // The active route keeps its entry while its name stays.
    const bool activeRouteLeaves = !m_rt0List.empty() &&
                                   SameName(m_rt0List.front().GetRoute().GetName(), storedKey.GetName()) &&
                                   !SameName(finalKey.GetName(), storedKey.GetName());

    BeginTransaction();
    m_modified |= ModifiedRoutes;
    Pending_t pending;
    if (activeRouteLeaves)
        Record<Rt0Erase_t>(pending, m_rt0List.front());
    if (changed)
        Record<RteChangeKey_t>(pending, oldCopy, finalKey);
    // Uses are removed and then added again for the same points, which keeps the counts balanced
    // across the re-key.
    RemoveRouteUses(stored->second);
    m_routes.erase(stored);
    ++m_routeRemovals;
    // The old entry goes with the active-route check, whose clearing is a change of its own as
    // when a route is erased. The copy goes in as part of this change, inside its transaction.
    if (activeRouteLeaves) {
        BeginTransaction();
        m_modified |= ModifiedRt0;
        m_rt0List.clear();
        m_broadcaster.NotifyRt0ListCleared();
    }
    const auto inserted = m_routes.emplace(finalKey, route);
    GLO_VERIFY(inserted.second);
    AddRouteUses(inserted.first->second);
    if (changed)
        m_broadcaster.NotifyRouteKeyChanged(oldCopy, finalKey);
    pending.Raise();
}

// --- tracks ----------------------------------------------------------------------

Database_t::TrackTable_t::const_iterator Database_t::InsertTrack(const TrackId_t& key, const Track_t& track)
{
    // The copy overload forwards to the move overload, so both share one path.
    return InsertTrack(key, Track_t(track));
}

Database_t::TrackTable_t::const_iterator Database_t::InsertTrack(const TrackId_t& key, Track_t&& track)
{
    const auto position = m_tracks.lower_bound(key);
    if (position != m_tracks.end() && !NameLess(key.GetName(), position->first.GetName()))
        throw KeyExists_t(key, GLO_HERE);
    BeginTransaction();
    m_modified |= ModifiedTracks;
    Pending_t pending;
    Record<TrkInsert_t>(pending, key);
    const std::size_t before = m_tracks.size();
    const auto inserted = m_tracks.emplace_hint(position, key, std::move(track));
    GLO_VERIFY(m_tracks.size() == before + 1);
    m_broadcaster.NotifyTrackInserted(inserted->first, inserted->second);
    pending.Raise();
    return inserted;
}

std::size_t Database_t::EraseTrack(const TrackId_t& key)
{
    const auto stored = m_tracks.find(key);
    if (stored == m_tracks.end())
        return 0;
    BeginTransaction();
    m_modified |= ModifiedTracks;
    Pending_t pending;
    Record<TrkErase_t>(pending, stored->first, stored->second);
    // An erased track that is the current track stops being current.
    if (m_currentTrack.IsSet() && SameName(m_currentTrack.Get().GetName(), stored->first.GetName()))
        m_currentTrack.Reset();
    // Out of the table, the record lives on for the notice.
    const auto erased = m_tracks.extract(stored);
    m_broadcaster.NotifyTrackErased(erased.key());
    pending.Raise();
    return 1;
}

// --- maps, Rt0 list and volume ------------------------------------------------------

Database_t::MapSet_t::const_iterator Database_t::InsertMap(const Map_t& map)
{
    if (m_maps.find(map) != m_maps.end())
        throw KeyExists_t(map, GLO_HERE);
    const Map_t mapCopy(map);
    BeginTransaction();
    m_modified |= ModifiedMaps;
    Pending_t pending;
    Record<MapInsert_t>(pending, mapCopy);
    const auto inserted = m_maps.insert(mapCopy);
    GLO_VERIFY(inserted.second);
    try {
        // The volume's automatic name depends on the maps. A failure there is kept, so the map
        // still stays inserted.
        UpdateVolume(GetVolume());
    } catch (...) {
        pending.Keep();
    }
    m_broadcaster.NotifyMapInserted(*inserted.first);
    pending.Raise();
    return inserted.first;
}

std::size_t Database_t::EraseMap(const Map_t& map)
{
    const auto stored = m_maps.find(map);
    if (stored == m_maps.end())
        return 0;
    const Map_t storedMap(*stored);
    BeginTransaction();
    m_modified |= ModifiedMaps;
    Pending_t pending;
    Record<MapErase_t>(pending, storedMap);
    m_maps.erase(stored);
    try {
        UpdateVolume(GetVolume());
    } catch (...) {
        pending.Keep();
    }
    m_broadcaster.NotifyMapErased(storedMap);
    pending.Raise();
    return 1;
}

Database_t::Rt0List_t::const_iterator Database_t::InsertRt0(const Rt0Entry_t& entry)
{
    // The list holds at most one entry; a second insert fails and names the route already there.
    if (!m_rt0List.empty())
        throw KeyExists_t(m_rt0List.front().GetRoute(), GLO_HERE);
    if (m_routes.find(entry.GetRoute()) == m_routes.end())
        throw KeyNotFound_t(entry.GetRoute(), GLO_HERE);
    const Rt0Entry_t entryCopy(entry);
    BeginTransaction();
    m_modified |= ModifiedRt0;
    Pending_t pending;
    Record<Rt0Insert_t>(pending);
    m_rt0List.push_back(entryCopy);
    m_broadcaster.NotifyRt0Inserted(m_rt0List.front());
    pending.Raise();
    return m_rt0List.begin();
}

void Database_t::EraseRt0()
{
    if (m_rt0List.empty())
        return;
    BeginTransaction();
    m_modified |= ModifiedRt0;
    Pending_t pending;
    Record<Rt0Erase_t>(pending, m_rt0List.front());
    m_rt0List.clear();
    m_broadcaster.NotifyRt0Erased();
    pending.Raise();
}

Volume_t Database_t::Composed(Volume_t volume) const
{
    ComposeVolumeName(volume, m_maps);
    return volume;
}

const Volume_t& Database_t::UpdateVolume(const Volume_t& volume)
{
    // Starting from the current volume carries over every field except the name and the flag.
    Volume_t next(GetVolume());
    next.SetName(volume.GetName());
    next.SetAutomaticName(volume.GetAutomaticName());
    next = Composed(next);
    // When nothing changes, no transaction is opened and nothing is recorded or announced.
    if (SameVolume(next, GetVolume()))
        return GetVolume();
    BeginTransaction();
    m_modified |= ModifiedVolume;
    Pending_t pending;
    Record<VolUpdate_t>(pending, GetVolume());
    m_volumes.front() = next;
    m_broadcaster.NotifyVolumeUpdated(GetVolume());
    pending.Raise();
    return GetVolume();
}

// --- clears ----------------------------------------------------------------------

void Database_t::ClearWaypoints()
{
    // Even an empty table resets the name counter to 1.
    if (m_waypoints.empty()) {
        m_waypointNameCounter = 1;
        return;
    }
    // Routes name waypoints, so they are cleared first.
    if (!m_routes.empty())
        ClearRoutes();
    BeginTransaction();
    m_waypointNameCounter = 1;
    m_modified |= ModifiedWaypoints;
    Pending_t pending;
    DropJournal(pending);
    m_waypoints.clear();
    ++m_waypointRemovals;
    m_broadcaster.NotifyWaypointsCleared();
    pending.Raise();
}

void Database_t::ClearRoutes()
{
    if (m_routes.empty()) {
        m_routeNameCounter = 1;
        return;
    }
    BeginTransaction();
    m_routeNameCounter = 1;
    m_modified |= ModifiedRoutes;
    std::vector<WaypointId_t> waypoints;
    // Typed waypoints of the routes are collected before the routes go, so they can be erased
    // afterwards.
    for (const auto& entry : m_routes)
        for (const RouteWaypoint_t& point : entry.second.GetPoints())
            if (point.GetWaypoint().GetType() != 0)
                waypoints.push_back(point.GetWaypoint());
    Pending_t pending;
    DropJournal(pending);
    m_routes.clear();
    m_routeUses.clear();
    ++m_routeRemovals;
    // The active route has left with the others.
    try {
        ClearRt0List();
    } catch (...) {
        pending.Keep();
    }
    m_broadcaster.NotifyRoutesCleared();
    // The uses were cleared above, so each of these waypoints can be erased, with a record of its
    // own.
    for (const WaypointId_t& waypoint : waypoints)
        EraseWaypoint(waypoint);
    pending.Raise();
}

void Database_t::ClearTracks()
{
    if (m_tracks.empty()) {
        m_trackNameCounter = 1;
        return;
    }
    BeginTransaction();
    m_trackNameCounter = 1;
    // No current track can survive the clear.
    m_currentTrack.Reset();
    m_modified |= ModifiedTracks;
    Pending_t pending;
    DropJournal(pending);
    m_tracks.clear();
    m_broadcaster.NotifyTracksCleared();
    pending.Raise();
}

void Database_t::ClearMaps()
{
    if (m_maps.empty())
        return;
    BeginTransaction();
    m_modified |= ModifiedMaps;
    Pending_t pending;
    DropJournal(pending);
    m_maps.clear();
    try {
        // With no maps left, an automatic volume name is recomposed from nothing.
        UpdateVolume(GetVolume());
    } catch (...) {
        pending.Keep();
    }
    m_broadcaster.NotifyMapsCleared();
    pending.Raise();
}

void Database_t::ClearRt0List()
{
    if (m_rt0List.empty())
        return;
    BeginTransaction();
    m_modified |= ModifiedRt0;
    Pending_t pending;
    DropJournal(pending);
    m_rt0List.clear();
    m_broadcaster.NotifyRt0ListCleared();
    pending.Raise();
}

void Database_t::ResetVolume()
{
    // Unlike UpdateVolume, nothing is recorded in the journal and no failure is kept, but the
    // listeners are still told.
    const Volume_t next = Composed(Volume_t("", true));
    if (SameVolume(next, GetVolume()))
        return;
    BeginTransaction();
    m_modified |= ModifiedVolume;
    m_volumes.front() = next;
    m_broadcaster.NotifyVolumeReset();
}

} // namespace gdb
