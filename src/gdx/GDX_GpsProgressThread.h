#pragma once
// The monitor thread of the receiver transfers: the shared monitor loop with the receiver
// phases (ioa::Phase_t), the waiting text while the receiver decides on a map region, and the
// final texts by the transfer's direction, with the turn-off notice when the receiver is to be
// switched off.

#include "gdx/GDX_ProgressMonitor.h"
#include "ioa/IOA_Phase.h"
#include "thr/THR_Progress.h"

namespace gdx {

// What the worker hands to its monitor; the monitor copies and frees it.
struct GpsProgressParams_t {
    thr::PhasedProgress_t<ioa::Phase_t>* progress = nullptr;
    int direction = 0; // 0 send, 1 receive, 2 update
    bool turnOff = false;
};

class GpsProgressThread_t {
public:
    using Progress_t = thr::PhasedProgress_t<ioa::Phase_t>;

    static unsigned ThreadProc(void* startRecord);
    // The plan for that direction; a direction other than 0, 1 and 2 is glo::Assert_t when the
    // final texts are shown.
    static MonitorPlan_t Plan(int direction, bool turnOff);
};

} // namespace gdx
