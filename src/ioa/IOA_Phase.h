#pragma once
// The phases of the receiver transfers, held by thr::PhasedProgress_t<ioa::Phase_t>.

#include <cstdint>

namespace ioa {

enum Phase_t : std::uint32_t {
    PhaseRegionStatus = 3, // waiting for the receiver to accept a region (no total)
    PhaseRegionData = 9,   // region bytes going out; the total is the image size
};

} // namespace ioa
