#include "gdx/GDX_DcpProgressThread.h"

#include "dio/DIO_Thread.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_Exception.h"
#include "win/WIN_Exception.h"

#include <memory>

namespace gdx {

namespace {

constexpr int kAbortEveryMs = 30;

// Cancelled: the worker may be blocked in a transfer, so the programmer's pipes are aborted
// until the worker's end stops this monitor or the transfer turns out done.
[[noreturn]] void AbortWhileWorking(const std::string& devicePath, thr::Event_t& stop,
                                    DcpProgressThread_t::Progress_t& progress)
{
    std::unique_ptr<usb::DataCardDevice_t> device;
    try {
        device = std::make_unique<usb::DataCardDevice_t>(stop, devicePath);
    } catch (const usb::EzUsbDeviceError_t&) {
        // A programmer that is gone holds no transfer to end.
        throw glo::Terminate_t(GLO_HERE);
    }
    while (!stop.Wait(0)) {
        if (progress.GetPhase() == usb::Phase_t::Done)
            break;
        device->AbortPipes();
        if (stop.Wait(kAbortEveryMs))
            break;
    }
    throw glo::Terminate_t(GLO_HERE);
}

} // namespace

MonitorPlan_t DcpProgressThread_t::Plan(std::uint32_t mode)
{
    const bool send = mode == 0;
    MonitorPlan_t p = MediaMonitorPlan(GLO_HERE, mode);
    p.donePhase = static_cast<std::uint32_t>(Phase_t::Done);
    p.phaseTexts = {5714,
                    5717,
                    5716,
                    UnusedPhase,
                    5760,
                    send ? 5726u : 5727u,
                    send ? 5724u : 5725u,
                    send ? 5720u : 5721u,
                    send ? 5722u : 5723u,
                    5748,
                    5750,
                    UnusedPhase,
                    5749,
                    UnusedPhase,
                    NoStatusText};
    p.statusItem = tui::ItemDetailText;
    return p;
}

unsigned DcpProgressThread_t::ThreadProc(void* startRecord)
{
    win::InstallSeTranslator();
    DcpProgressParams_t params;
    {
        const std::unique_ptr<DcpProgressParams_t> owned(
            static_cast<DcpProgressParams_t*>(dio::Thread_t::Parameter(startRecord)));
        params = *owned;
    }
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(startRecord);
    // The worker's event, on a handle of the monitor's own.
    thr::Event_t workerAbort = params.workerAbort->Duplicate();
    // The monitor's calls to the dialog end on the user's cancel: the dialog then joins the
    // worker, and only this monitor can free a worker the programmer holds.
    dio::UIAccessPoint_t dialogAccess(accessPoint.Window(), accessPoint.Message(), workerAbort);
    MonitorExtraWait_t cancel{&workerAbort,
                              [&] { AbortWhileWorking(params.devicePath, accessPoint.AbortEvent(), *params.progress); },
                              &dialogAccess};
    RunMonitor(Plan(params.mode), accessPoint, *params.progress, &cancel);
    return 0;
}

} // namespace gdx
