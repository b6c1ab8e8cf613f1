#pragma once
// The monitor thread of the removable-drive transfers: the shared monitor loop with the
// removable phases (status in item 5883), the waiting text while the drive is secured, and the
// media final texts by the transfer's direction.

#include "gdx/GDX_ProgressMonitor.h"
#include "thr/THR_Progress.h"

#include <cstdint>

namespace gdx {

class RemovableMediaProgressThread_t {
public:
    enum Phase_t : std::uint32_t {
        PhaseStart = 0,
        PhaseBuildImage = 1,
        PhaseBuildIndex = 2,
        PhaseCopy = 3,
        PhaseDeleteOld = 4,
        PhaseLoadData = 5,
        PhaseSecure = 6,
        PhaseDone = 7,
    };
    using Progress_t = thr::PhasedProgress_t<Phase_t>;

    // The thread procedure for dio::Thread_t; its parameter is a heap record the monitor reads
    // and frees.
    static unsigned ThreadProc(void* startRecord);
    // The plan for a transfer of that direction (0 send, 1 receive).
    static MonitorPlan_t Plan(std::uint32_t mode);
};

// What the worker hands to the monitor.
struct RemovableMediaProgressParams_t {
    RemovableMediaProgressThread_t::Progress_t* progress = nullptr;
    std::uint32_t mode = 0;
};

} // namespace gdx
