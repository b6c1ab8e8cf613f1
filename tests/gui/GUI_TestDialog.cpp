#include "tests/gui/GUI_TestDialog.h"

#include "glo/GLO_Exception.h"

namespace gui {

TestDialog_t::TestDialog_t(Body_t body, unsigned delay, int indefinite, std::uint32_t templateId,
                           std::unique_ptr<err::FatalDialogIntf_t> reporter)
    : tui::ProgressDlg_t(delay, indefinite, templateId, std::move(reporter)), m_body(std::move(body))
{
}

TestDialog_t::~TestDialog_t()
{
    m_thread.reset();
}

bool TestDialog_t::OnInitDialog()
{
    const bool result = tui::ProgressDlg_t::OnInitDialog();
    m_thread = std::make_unique<dio::Thread_t>(Proc, Window(), dio::ProxyMessage, this, false);
    return result;
}

unsigned TestDialog_t::Proc(void* start)
{
    dio::UIAccessPoint_t accessPoint = dio::Thread_t::AccessPoint(start);
    auto& dialog = *static_cast<TestDialog_t*>(dio::Thread_t::Parameter(start));
    dio::RemoteReference_t progressRef({dio::KindProgressDlg, 1}, accessPoint);
    dio::RemoteReference_t boxRef({dio::KindMessageBox, 1}, accessPoint);
    dio::RemoteReference_t fatalRef({dio::KindFatalDialog, 1}, accessPoint);
    tui::ProxyProgressDlg_t progress(progressRef);
    tui::ProxyMessageBox_t box(boxRef);
    try {
        Worker_t worker{progress, box, fatalRef, accessPoint};
        dialog.m_body(worker);
    } catch (const glo::Terminate_t&) {
        dialog.terminated = true;
    } catch (...) {
    }
    dialog.finished = true;
    return 0;
}

} // namespace gui
