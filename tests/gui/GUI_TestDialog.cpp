/*
 * Runs a test body on a worker thread while the progress dialog's modal loop runs. OnInitDialog
 * starts the thread, bound to the dialog window. Proc builds the worker proxies and a fatal-dialog
 * reference over the thread's access point, then hands them to the body. Leaving through
 * glo::Terminate_t sets terminated, every other exception is swallowed, and finished is set in
 * every case.
 */
#include "tests/gui/GUI_TestDialog.h"

#include "glo/GLO_Exception.h"
#include "tui/TUI_WorkerLadder.h"

namespace gui {

TestDialog_t::TestDialog_t(Body_t body, unsigned delay, int indefinite, std::uint32_t templateId,
                           std::unique_ptr<err::FatalDialogIntf_t> reporter)
    : tui::ProgressDlg_t(delay, indefinite, templateId, std::move(reporter)), m_body(std::move(body))
{
}

TestDialog_t::~TestDialog_t()
{
    // The thread is released in the destructor body, before any member or the base dialog is
    // destroyed.
    m_thread.reset();
}

bool TestDialog_t::OnInitDialog()
{
    const bool result = tui::ProgressDlg_t::OnInitDialog();
    // The thread is created only after the base dialog has initialised, with Window() as the
    // target of its proxy messages and this dialog as its parameter.
    m_thread = std::make_unique<dio::Thread_t>(Proc, Window(), dio::ProxyMessage, this, false);
    return result;
}

unsigned TestDialog_t::Proc(void* start)
{
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(start);
    auto& dialog = *static_cast<TestDialog_t*>(dio::Thread_t::Parameter(start));
    tui::WorkerProxies_t proxies(accessPoint);
    dio::RemoteReference_t fatalRef({dio::KindFatalDialog, 1}, accessPoint);
    try {
        Worker_t worker{proxies.progress, proxies.box, fatalRef, accessPoint};
        dialog.m_body(worker);
    } catch (const glo::Terminate_t&) {
        dialog.terminated = true;
    } catch (...) {
    }
    dialog.finished = true;
    return 0;
}

} // namespace gui
