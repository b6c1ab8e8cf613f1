#pragma once
// The monitor thread of the Palm transfer: the shared monitor loop with the Palm phases (status
// in item 5882), the hand-over to the synchronisation software shown without a bar or Cancel,
// and the Palm final texts, which tell the user to synchronise.

#include "gdx/GDX_ProgressMonitor.h"
#include "thr/THR_Progress.h"

#include <cstdint>

namespace gdx {

class PalmProgressThread_t {
public:
    enum Phase_t : std::uint32_t {
        PhaseStart = 0,
        PhaseBuildIndex = 1,
        PhaseBuildImage = 2,
        PhaseHandOver = 3,
        PhaseDone = 4,
    };
    using Progress_t = thr::PhasedProgress_t<Phase_t>;

    // The thread procedure for dio::Thread_t; its parameter is a heap record the monitor reads
    // and frees.
    static unsigned ThreadProc(void* startRecord);
    // The plan for a transfer of that kind (0 a send).
    static MonitorPlan_t Plan(std::uint32_t mode);
};

// What the worker hands to the monitor.
struct PalmProgressParams_t {
    PalmProgressThread_t::Progress_t* progress = nullptr;
    std::uint32_t mode = 0; // the transfer's kind: 0 a send
};

} // namespace gdx
