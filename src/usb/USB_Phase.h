#pragma once
// The phases of a data-card transfer, held by its progress record. The card's own operations
// set Erasing, Writing, Reading, BlankCheck and Verifying; the transfer worker the others.

#include <cstdint>

namespace usb {

enum class Phase_t : std::uint32_t {
    Started = 0,
    BuildingMapImage = 1,
    BuildingMapIndex = 2,
    Erasing = 4,
    ProximityFile = 5,
    WaypointsFile = 6,
    RoutesFile = 7,
    TracksFile = 8,
    Writing = 9,
    Reading = 10,
    BlankCheck = 11,
    Verifying = 12,
    Done = 14,
};

} // namespace usb
