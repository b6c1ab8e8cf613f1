#pragma once
// The databases that device kinds receive into.

#include <memory>

namespace gdb {
class Database_t;
}

namespace gdx {

// A new database named by the waypoint preferences' "Name" and limited to their
// "Waypoint Name Length".
std::unique_ptr<gdb::Database_t> NewDeviceDatabase();

// Empties a database that a receive fills: waypoints with their routes, tracks, the Rt0 list,
// maps and the volume, then the actions of its current journal.
void EmptyDatabase(gdb::Database_t& database);

// True when a receive left the database without maps, waypoints, routes and tracks.
bool NothingReceived(const gdb::Database_t& database);

} // namespace gdx
