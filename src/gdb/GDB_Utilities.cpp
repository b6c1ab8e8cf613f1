#include "gdb/GDB_Utilities.h"

#include <algorithm>
#include <string>

#include "gdb/GDB_Database.h"
#include "gdb/GDB_Exception.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_MBString.h"

namespace gdb {

Waypoint_t LookupRouteWaypoint(const Route_t& route, Route_t::Points_t::const_iterator position,
                               const Database_t& database)
{
    glo::Verify(position != route.GetPoints().end(), "GDB_Route", 330);
    const auto stored = database.GetWaypoints().find(position->GetWaypoint());
    if (stored == database.GetWaypoints().end())
        throw KeyNotFound_t(position->GetWaypoint(), "GDB_Route", 335);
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
    for (std::uint64_t number = 0;; ++number) {
        const std::string suffix = number == 0 ? std::string() : std::to_string(number);
        const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
        const Name_t candidate(glo::MBSubstrNoSpace(base, 0, room, glo::SystemLocale()) + suffix);
        key.SetName(candidate);
        if (!isTaken(candidate))
            return;
    }
}

} // namespace gdb
