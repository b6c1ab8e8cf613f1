#pragma once
// What every worker and monitor thread builds on its copy of the access point, and the catch
// ladder that ends each of them: a failure becomes a message, a fatal-error report or a quiet
// end, never an exception out of the thread.

#include "dio/DIO_AccessPoint.h"
#include "dio/DIO_Thread.h"
#include "glo/GLO_Exception.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_Proxy.h"
#include "win/WIN_Exception.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace tui {

// The progress-dialog and message-box proxies of a worker. While they live, their message box
// is the one that code deep inside the worker asks its questions through (WorkerMessageBox).
struct WorkerProxies_t {
    explicit WorkerProxies_t(dio::UIAccessPoint_t& accessPoint);
    ~WorkerProxies_t();
    WorkerProxies_t(const WorkerProxies_t&) = delete;
    WorkerProxies_t& operator=(const WorkerProxies_t&) = delete;

    dio::RemoteReference_t progressRef;
    dio::RemoteReference_t boxRef;
    ProxyProgressDlg_t progress;
    ProxyMessageBox_t box;

    // Reports a failure that came before the worker's own catch ladder could run (the worker
    // could not even be set up) and closes the dialog.
    void ReportSetUpFailure(dio::UIAccessPoint_t& accessPoint, const glo::Exception_t& failure) noexcept;

private:
    MessageBoxIntf_t* m_outerBox;
};

// The message box of the worker running on this thread (its proxy to the dialog's box), or
// null on a thread that is no worker.
MessageBoxIntf_t* WorkerMessageBox() noexcept;

// The frame of every worker's thread procedure: the fault translator first, the heap start
// record taken over (freed when the worker ends), the proxies built on the thread's access
// point, then `body(params, accessPoint, proxies)`, which runs the worker inside its own ladder.
// A failure before that ladder (a start record that fails its checks, a worker that cannot be
// built) is reported and the dialog closed; a null start record is such a failure.
template <class Params, class Body>
unsigned RunWorkerThread(void* startRecord, Body&& body)
{
    win::InstallSeTranslator();
    const std::unique_ptr<Params> params(static_cast<Params*>(dio::Thread_t::Parameter(startRecord)));
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(startRecord);
    WorkerProxies_t proxies(accessPoint);
    try {
        glo::Verify(params != nullptr, GLO_HERE);
        body(*params, accessPoint, proxies);
    } catch (const glo::Exception_t& failure) {
        proxies.ReportSetUpFailure(accessPoint, failure);
    }
    return 0;
}

// The standard exception classes a ladder may tell apart, most derived first.
inline constexpr std::size_t StandardClassCount = 15;
// 0 length_error, 1 domain_error, 2 out_of_range, 3 invalid_argument, 4 ios_base::failure,
// 5 range_error, 6 overflow_error, 7 underflow_error, 8 bad_alloc, 9 bad_cast,
// 10 bad_exception, 11 bad_typeid, 12 logic_error, 13 runtime_error, 14 exception.
std::size_t StandardClassIndex(const std::exception& failure) noexcept;

// Where the reporting rows of a ladder say they were raised: the thread's source file and the
// line of each row.
struct LadderLines_t {
    LadderLines_t() = default;
    // One line for every standard exception.
    LadderLines_t(const char* unit, int fault, int standard, int unknown,
                  std::function<std::string()> unknownText = {})
        : unit(unit), fault(fault), standard(SameLine(standard)), unknown(unknown), unknownText(std::move(unknownText))
    {
    }
    LadderLines_t(const char* unit, int fault, const std::array<int, StandardClassCount>& standard, int unknown)
        : unit(unit), fault(fault), standard(standard), unknown(unknown)
    {
    }

    const char* unit = "";
    int fault = 0; // processor fault
    // The standard exceptions, by StandardClassIndex; a ladder with one row for them all gives
    // that row's line fifteen times (SameLine).
    std::array<int, StandardClassCount> standard{};
    int unknown = 0; // a failure of no known class
    // The text of that report; empty: "Unknown error.".
    std::function<std::string()> unknownText;

    static std::array<int, StandardClassCount> SameLine(int line);
};

// A worker's own rows between the common ones: called inside the handler of a failure that no
// common row before it took. It rethrows the failure (`throw;`), catches the classes it
// handles, handles them (a message and Close) and returns true; any other failure: false.
using WorkerRows_t = std::function<bool()>;

// Shows the message (waiting for the user), then closes the dialog.
void ShowAndClose(MessageBoxIntf_t& box, ProgressDlgIntf_t& dialog, const std::string& text, std::uint32_t type);

// A worker's ladder around `body`, in this order: dio::ExitThread_t (Close), glo::Terminate_t
// (nothing), dio::Exception_t (a report made on this thread, then Close), the worker's rows,
// the processor fault, glo::Exception_t, the standard exceptions and anything else (each a
// proxied report, then Close). A failure inside a handler ends the worker quietly.
void RunWorkerLadder(const LadderLines_t& lines, dio::AccessPointIntf_t& accessPoint, ProgressDlgIntf_t& dialog,
                     const WorkerRows_t& rows, const std::function<void()>& body) noexcept;

// A monitor's ladder: the same rows without the worker's own and without any Close; a
// monitor never closes its dialog.
void RunMonitorLadder(const LadderLines_t& lines, dio::AccessPointIntf_t& accessPoint,
                      const std::function<void()>& body) noexcept;

} // namespace tui
