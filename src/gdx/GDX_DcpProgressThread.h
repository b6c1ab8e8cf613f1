#pragma once
// The monitor thread of the data-card transfers: the shared monitor loop with the data-card
// phases (status in item 5883) and the media final texts by the transfer's direction. It also
// watches the worker's abort event: a worker blocked in a transfer the programmer never ends
// would not see the cancel, so the monitor aborts the programmer's pipes until the worker has
// gone (its stop event) or finished.

#include "gdx/GDX_ProgressMonitor.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "usb/USB_Phase.h"

#include <cstdint>
#include <string>

namespace gdx {

class DcpProgressThread_t {
public:
    using Phase_t = usb::Phase_t;
    using Progress_t = thr::PhasedProgress_t<Phase_t>;

    // The thread procedure for dio::Thread_t; its parameter is a heap DcpProgressParams_t the
    // monitor reads and frees.
    static unsigned ThreadProc(void* startRecord);
    // The plan for a transfer of that direction (0 send, 1 receive).
    static MonitorPlan_t Plan(std::uint32_t mode);
};

// What the worker hands to the monitor.
struct DcpProgressParams_t {
    std::string devicePath;
    DcpProgressThread_t::Progress_t* progress = nullptr;
    thr::Event_t* workerAbort = nullptr; // duplicated by the monitor
    std::uint32_t mode = 0;
};

} // namespace gdx
