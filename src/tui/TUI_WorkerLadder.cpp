#include "tui/TUI_WorkerLadder.h"

#include "dio/DIO_Exception.h"
#include "err/ERR_FatalDialog.h"
#include "err/ERR_ProxyFatalDialog.h"
#include "win/WIN_Exception.h"

#include <ios>
#include <stdexcept>
#include <typeinfo>

namespace tui {

namespace {

thread_local MessageBoxIntf_t* t_workerBox = nullptr;

} // namespace

WorkerProxies_t::WorkerProxies_t(dio::UIAccessPoint_t& accessPoint)
    : progressRef({dio::KindProgressDlg, 1}, accessPoint), boxRef({dio::KindMessageBox, 1}, accessPoint),
      progress(progressRef), box(boxRef), m_outerBox(t_workerBox)
{
    t_workerBox = &box;
}

WorkerProxies_t::~WorkerProxies_t()
{
    t_workerBox = m_outerBox;
}

MessageBoxIntf_t* WorkerMessageBox() noexcept
{
    return t_workerBox;
}

void WorkerProxies_t::ReportSetUpFailure(dio::UIAccessPoint_t& accessPoint, const glo::Exception_t& failure) noexcept
{
    try {
        dio::RemoteReference_t fatalRef({dio::KindFatalDialog, 1}, accessPoint);
        err::ProxyFatalDialog_t report(fatalRef, failure);
        progress.Close();
    } catch (...) {
    }
}

std::size_t StandardClassIndex(const std::exception& failure) noexcept
{
    const std::exception* f = &failure;
    if (dynamic_cast<const std::length_error*>(f))
        return 0;
    if (dynamic_cast<const std::domain_error*>(f))
        return 1;
    if (dynamic_cast<const std::out_of_range*>(f))
        return 2;
    if (dynamic_cast<const std::invalid_argument*>(f))
        return 3;
    if (dynamic_cast<const std::ios_base::failure*>(f))
        return 4;
    if (dynamic_cast<const std::range_error*>(f))
        return 5;
    if (dynamic_cast<const std::overflow_error*>(f))
        return 6;
    if (dynamic_cast<const std::underflow_error*>(f))
        return 7;
    if (dynamic_cast<const std::bad_alloc*>(f))
        return 8;
    if (dynamic_cast<const std::bad_cast*>(f))
        return 9;
    if (dynamic_cast<const std::bad_exception*>(f))
        return 10;
    if (dynamic_cast<const std::bad_typeid*>(f))
        return 11;
    if (dynamic_cast<const std::logic_error*>(f))
        return 12;
    if (dynamic_cast<const std::runtime_error*>(f))
        return 13;
    return 14;
}

std::array<int, StandardClassCount> LadderLines_t::SameLine(int line)
{
    std::array<int, StandardClassCount> lines{};
    lines.fill(line);
    return lines;
}

void ShowAndClose(MessageBoxIntf_t& box, ProgressDlgIntf_t& dialog, const std::string& text, std::uint32_t type)
{
    box.Show(text, type, 0);
    dialog.Close();
}

namespace {

// The rows both ladders share, from the hand-over failure on. `close` is null for a monitor.
void CommonRows(const LadderLines_t& lines, dio::AccessPointIntf_t& accessPoint, ProgressDlgIntf_t* close,
                const WorkerRows_t* rows, const std::function<void()>& body)
{
    dio::RemoteReference_t fatalRef({dio::KindFatalDialog, 1}, accessPoint);
    const auto closeDialog = [close] {
        if (close != nullptr)
            close->Close();
    };
    const auto reportUnknown = [&] {
        err::ProxyFatalDialog_t report(fatalRef, lines.unit, lines.unknown,
                                       lines.unknownText ? lines.unknownText() : std::string("Unknown error."));
    };
    try {
        body();
    } catch (const dio::ExitThread_t&) {
        // A worker that has shown its own message; a monitor never raises it.
        if (close == nullptr)
            reportUnknown();
        closeDialog();
    } catch (const glo::Terminate_t&) {
        // The user cancelled, or the thread was told to stop: no message.
    } catch (const dio::Exception_t& failure) {
        // The way to the UI thread itself failed: reported from here. The dialog is still
        // asked to close, so that a terminal program with nobody to press Cancel does not wait
        // for ever; a failing close is swallowed by the caller.
        err::FatalDialog_t report(failure);
        closeDialog();
    } catch (...) {
        if (rows != nullptr && *rows && (*rows)())
            return;
        try {
            throw;
        } catch (const win::StructuredException_t& fault) {
            err::ProxyFatalDialog_t report(fatalRef, lines.unit, lines.fault, fault);
        } catch (const glo::Exception_t& failure) {
            err::ProxyFatalDialog_t report(fatalRef, failure);
        } catch (const std::exception& failure) {
            err::ProxyFatalDialog_t report(fatalRef, lines.unit, lines.standard[StandardClassIndex(failure)], failure);
        } catch (...) {
            reportUnknown();
        }
        closeDialog();
    }
}

} // namespace

void RunWorkerLadder(const LadderLines_t& lines, dio::AccessPointIntf_t& accessPoint, ProgressDlgIntf_t& dialog,
                     const WorkerRows_t& rows, const std::function<void()>& body) noexcept
{
    try {
        CommonRows(lines, accessPoint, &dialog, &rows, body);
    } catch (...) {
        // A failure inside a handler (a cancel while a message waits, a failed report) ends
        // the worker quietly.
    }
}

void RunMonitorLadder(const LadderLines_t& lines, dio::AccessPointIntf_t& accessPoint,
                      const std::function<void()>& body) noexcept
{
    try {
        CommonRows(lines, accessPoint, nullptr, nullptr, body);
    } catch (...) {
    }
}

} // namespace tui
