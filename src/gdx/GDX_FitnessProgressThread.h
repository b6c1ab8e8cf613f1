#pragma once
// The monitor thread of the fitness transfer: the shared monitor loop with the fitness phases
// (runs, laps, tracks) and the fitness final texts.

#include "gdx/GDX_ProgressMonitor.h"
#include "thr/THR_Progress.h"

#include <cstdint>

namespace gdx {

class FitnessProgressThread_t {
public:
    enum Phase_t : std::uint32_t { PhaseStart = 0, PhaseRuns = 1, PhaseLaps = 2, PhaseTracks = 3, PhaseDone = 4 };
    using Progress_t = thr::PhasedProgress_t<Phase_t>;

    // The thread procedure for dio::Thread_t; its parameter is a heap word holding the address
    // of the worker's progress record, which it reads and frees.
    static unsigned ThreadProc(void* startRecord);
    static const MonitorPlan_t& Plan();
};

} // namespace gdx
