/*
 * Builds a device database from the waypoint preferences and empties one table by table. It also
 * tells whether a database holds any maps, waypoints, routes or tracks.
 */
#include "gdx/GDX_DeviceDatabase.h"

#include "gdb/GDB_Database.h"
#include "gdb/GDB_Registry.h"
#include "jnl/JNL_Journal.h"

namespace gdx {

std::unique_ptr<gdb::Database_t> NewDeviceDatabase()
{
    const gdb::WaypointPreferences_t& preferences = gdb::WaypointPreferences_t::Instance();
    return std::make_unique<gdb::Database_t>(gdb::Name_t(preferences.GetName()), preferences.GetWaypointNameLength());
}

void EmptyDatabase(gdb::Database_t& database)
{
    database.ClearWaypoints();
    database.ClearTracks();
    database.ClearRt0List();
    database.ClearMaps();
    database.ResetVolume();
    // A database without a journal is emptied all the same; only its tables and volume are reset.
    if (jnl::Journal_t* journal = database.GetJournal())
        journal->Clear();
}

bool NothingReceived(const gdb::Database_t& database)
{
    // The volume and the Rt0 list are not looked at, so a database holding only those counts as
    // having received nothing.
    return database.GetMaps().empty() && database.GetWaypoints().empty() && database.GetRoutes().empty() &&
           database.GetTracks().empty();
}

} // namespace gdx
