#pragma once
// The one place that knows which data type numbers exist: each factory turns a data type the
// receiver announced (a 'D' entry of its capability list) into a fresh record object, owned by
// the caller, ready to be decoded from a frame or filled from the database. A number without a
// record raises ioa::DataTypeNotFound_t; an entry whose tag is not 'D' is the program's mistake.

#include "ioa/IOA_Protocols.h"
#include "iog/IOG_RouteHeader.h"
#include "iog/IOG_RteLink.h"
#include "iog/IOG_TrackHeader.h"
#include "iog/IOG_TrackPoint.h"
#include "iog/IOG_Waypoint.h"

#include <memory>

namespace iog {

// A waypoint or proximity record (D100 to D110, D150 to D155, D400, D403) travelling under the
// application protocol (A100, A200, A201 or A400), which fixes its packet id. D109 becomes
// D109B when the capabilities list A904.
std::unique_ptr<Waypoint_t> CreateWaypointType(const ioa::ProtocolEntry_t& protocol,
                                               const ioa::ProtocolEntry_t& dataType,
                                               const ioa::Protocols_t& capabilities);

// D200, D201, D202.
std::unique_ptr<RouteHeader_t> CreateRouteHeaderType(const ioa::ProtocolEntry_t& dataType);
// D210.
std::unique_ptr<RteLink_t> CreateRouteLinkType(const ioa::ProtocolEntry_t& dataType);
// D300 to D303.
std::unique_ptr<TrackPoint_t> CreateTrackPointType(const ioa::ProtocolEntry_t& dataType);
// D310 to D312.
std::unique_ptr<TrackHeader_t> CreateTrackHeaderType(const ioa::ProtocolEntry_t& dataType);

} // namespace iog
