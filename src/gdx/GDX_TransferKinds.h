#pragma once
// The kinds of data a transfer worker moves, and the one place where the data types a caller
// requested of a device become those kinds. Devices publish data types for selection (routes
// and tracks are 2 and 3 there); the workers count by kinds (routes and tracks are 3 and 4).

#include <optional>
#include <set>
#include <string>

namespace gdx {

enum TransferKind_t : int {
    KindMaps = 0,      // on send the map image, on receive the stored data file
    KindWaypoints = 1, // with proximity waypoints and waypoint categories
    KindProximity = 2, // proximity waypoints; no data type asks for them alone
    KindRoutes = 3,
    KindTracks = 4,
};

// Data types 0, 4 and 23 are maps; 1 and 5 waypoints; 2 and 6 routes; 3 and 7 tracks; any
// other moves nothing.
std::optional<int> TransferKindOf(int dataType);
std::set<int> TransferKindsOf(const std::set<int>& dataTypes);

// True when the kinds hold one that moves something on its own: any but proximity waypoints.
bool HasWork(const std::set<int>& kinds);

// The message of a receive that brought nothing back: the names of the kinds that were to be
// done (maps, waypoints, routes, tracks, in this order) as the arguments of the string for their
// number (5762 for one to 5765 for four). Kinds that name nothing (proximity) are left out;
// kinds naming none of them are glo::Assert_t at the given line.
std::string NothingReceivedText(const std::set<int>& kinds, const char* unit, int line);

} // namespace gdx
