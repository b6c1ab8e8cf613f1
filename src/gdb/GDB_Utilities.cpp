/*
 * Database helpers for route points and names. A route point is resolved to its stored waypoint,
 * and names are made free or valid against one or several databases. The waypoint-name search cuts
 * the base so that base plus number fits the smallest name length of all the databases. It
 * remembers where it stopped in the first database's hints. The Make*Valid* functions act only on
 * names that are not valid multibyte text, and return true when they changed the key.
 */
#include "gdb/GDB_Utilities.h"

#include <algorithm>
#include <optional>
#include <string>

#include "gdb/GDB_Database.h"
#include "gdb/GDB_Exception.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_StringResource.h"

namespace gdb {

namespace {
// The name of a track that has none.
constexpr std::uint32_t UnnamedTrackText = 7576;
} // namespace

Waypoint_t LookupRouteWaypoint(const Route_t& route, Route_t::Points_t::const_iterator position,
                               const Database_t& database)
{
    // A past-the-end position fails this check before any lookup.
    glo::Verify(position != route.GetPoints().end(), GLO_UNIT("GDB_Route", 330));
    const auto stored = database.GetWaypoints().find(position->GetWaypoint());
    if (stored == database.GetWaypoints().end())
        throw KeyNotFound_t(position->GetWaypoint(), GLO_UNIT("GDB_Route", 335));
    return stored->second;
}

TrackId_t MakeFreeTrackId(const Database_t& database, const TrackId_t& key)
{
    return MakeFreeTrackId(key, [&](const TrackId_t& candidate) { return database.HasTrack(candidate.GetName()); });
}

void MakeWaypointNameFree(WaypointId_t& key, const std::vector<Database_t*>& databases)
{
    GLO_VERIFY(!databases.empty());
    for (const Database_t* database : databases)
        GLO_VERIFY(database != nullptr);
    // An empty name is first replaced by one that the first database generates, and that name then
    // serves as the base.
    if (key.GetName().GetText().empty())
        databases.front()->GenerateWaypointName(key);

    const std::string base = key.GetName().GetText();
    std::uint32_t limit = databases.front()->GetMaxWaypointNameLength();
    for (const Database_t* database : databases)
        limit = std::min(limit, database->GetMaxWaypointNameLength());

    const auto isTaken = [&](const Name_t& name) {
        return std::any_of(databases.begin(), databases.end(),
                           [&](const Database_t* database) { return database->HasWaypoint(name); });
    };
    const auto candidate = [&](std::uint64_t number) {
        const std::string suffix = number == 0 ? std::string() : std::to_string(number);
        // With limit 6 and number 12, room is 4, so at most that much of the base comes before
        // "12". A suffix at least as long as the limit leaves room 0.
        const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
        return Name_t(glo::MBSubstrNoSpace(base, 0, room, glo::SystemLocale()) + suffix);
    };
    // Number 0 has no suffix and is tried before any numbered candidate.
    key.SetName(candidate(0));
    if (!isTaken(key.GetName()))
        return;

    // The numbered search may start where the last one over the same base, limit and
    // databases stopped, while no waypoint has left any of them.
    std::string hintKey = base + '\n' + std::to_string(limit);
    std::uint64_t removals = 0;
    for (const Database_t* database : databases) {
        hintKey += '\n' + std::to_string(reinterpret_cast<std::uintptr_t>(database));
        removals += database->m_waypointRemovals;
    }
    Database_t& first = *databases.front();
    std::uint64_t number = Database_t::HintedStart(first.m_waypointNameHints, hintKey, removals);
    for (;; ++number) {
        key.SetName(candidate(number));
        if (!isTaken(key.GetName()))
            break;
    }
    // The number found is kept in the first database under the same hint key and removal count.
    Database_t::KeepHint(first.m_waypointNameHints, hintKey, removals, number);
}

namespace {

// The name cut to its valid start, or nothing when it is valid.
std::optional<Name_t> ValidPrefix(const Name_t& name)
{
    if (glo::IsValidMB(name.GetText()))
        return std::nullopt;
    return Name_t(glo::ValidMBPrefix(name.GetText()));
}

} // namespace

bool MakeValidWaypointName(Database_t& database, WaypointId_t& key)
{
    const std::optional<Name_t> cut = ValidPrefix(key.GetName());
    if (!cut)
        return false;
    key.SetName(*cut);
    // An empty cut, or one already taken, gets a free name from the database. The key has changed
    // either way, hence true.
    if (cut->GetText().empty() || database.HasWaypoint(*cut))
        database.MakeFreeWaypointName(key);
    return true;
}

bool MakeValidRouteName(Database_t& database, RouteId_t& key)
{
    const std::optional<Name_t> cut = ValidPrefix(key.GetName());
    if (!cut)
        return false;
    key.SetName(*cut);
    // An empty cut sets the automatic-name flag instead of searching for a free name; only a named
    // cut that is taken is renamed.
    key.SetAutomaticName(cut->GetText().empty() ? 1 : 0);
    if (key.GetAutomaticName() == 0 && database.HasRoute(*cut))
        database.MakeFreeRouteName(key);
    return true;
}

bool MakeValidTrackName(TrackId_t& key)
{
    const std::optional<Name_t> cut = ValidPrefix(key.GetName());
    if (!cut)
        return false;
    // An empty cut takes the unnamed-track text. The result is not checked against existing
    // tracks.
    key = cut->GetText().empty() ? TrackId_t(Name_t(glo::StringResource_t(UnnamedTrackText, GLO_HERE).GetText())) : TrackId_t(*cut);
    return true;
}

} // namespace gdb
