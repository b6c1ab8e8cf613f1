#pragma once
// The phases of the receiver transfers, held by thr::PhasedProgress_t<ioa::Phase_t>.

#include <cstdint>

namespace ioa {

enum Phase_t : std::uint32_t {
    PhaseStart = 0,
    PhaseMapImageBuild = 1,
    PhaseMapIndexBuild = 2,
    PhaseRegionStatus = 3, // waiting for the receiver to accept a region (no total)
    PhaseCategories = 4,   // waypoint category names
    PhaseProximity = 5,    // proximity waypoints
    PhaseWaypoints = 6,
    PhaseRoutes = 7,
    PhaseTracks = 8,
    PhaseRegionData = 9, // region bytes going out; the total is the image size
    PhaseFileData = 9,   // the receiver's stored data file coming in
    PhaseDone = 12,
};

} // namespace ioa
