#pragma once
// The containers a receiver's fitness history is read into; the caller owns them.

#include "ftx/FTX_LapPacket.h"
#include "ftx/FTX_Run.h"
#include "ftx/FTX_Trackpoint.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ftx {

// One run per run packet, in arrival order.
using Runs_t = std::vector<Run_t>;
// By lap index; a lap whose index is already there is dropped.
using Laps_t = std::map<std::uint32_t, Lap_t>;
// By track index, each track's points in arrival order; a track whose index is already there is
// dropped.
using Tracks_t = std::map<std::uint32_t, std::vector<Trackpoint_t>>;

} // namespace ftx
