#pragma once
// The monitor thread of the Pocket PC transfers: the shared monitor loop with the receiver
// phases (status in item 5882, the sending or the receiving text by the mode) and the media
// final texts.

#include "gdx/GDX_ProgressMonitor.h"
#include "ioa/IOA_Phase.h"
#include "thr/THR_Progress.h"

#include <cstdint>

namespace gdx {

class PpdProgressThread_t {
public:
    using Progress_t = thr::PhasedProgress_t<ioa::Phase_t>;
    static constexpr std::uint32_t DonePhase = 12;

    // The thread procedure for dio::Thread_t; its parameter is a heap record the monitor reads
    // and frees.
    static unsigned ThreadProc(void* startRecord);
    // The plan for a transfer of that mode (0 a send).
    static MonitorPlan_t Plan(std::uint32_t mode);
};

// What the worker hands to the monitor.
struct PpdProgressParams_t {
    PpdProgressThread_t::Progress_t* progress = nullptr;
    std::uint32_t mode = 0;
};

} // namespace gdx
