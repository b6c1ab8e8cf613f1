#pragma once
// One run of the fitness history: its sport and program, where its track and laps are, and
// the workout or the virtual partner it was run against.

#include "ftx/FTX_Workout.h"
#include "glo/GLO_Optional.h"

#include <cstdint>

namespace ftx {

struct Run_t {
    enum Program_t : std::uint32_t { VirtualPartnerProgram = 1, WorkoutProgram = 2 };

    // Carried as the receiver gave them.
    struct VirtualPartner_t {
        std::uint32_t time = 0;
        float distance = 0.0f;
        friend bool operator==(const VirtualPartner_t&, const VirtualPartner_t&) = default;
    };

    std::uint32_t sport = 0;      // 0 to 2
    std::uint32_t program = 0;    // 0 to 2 (D1000), 0 to 3 (D1010)
    std::uint32_t multisport = 0; // 0 to 2 (D1010); 0 for D1000
    std::uint32_t trackIndex = 0;
    std::uint32_t firstLapIndex = 0;
    std::uint32_t lastLapIndex = 0;
    glo::Optional_t<Workout_t> workout;               // only with program 2
    glo::Optional_t<VirtualPartner_t> virtualPartner; // only with program 1
};

} // namespace ftx
