/*
 * Runs the modal progress dialog on the UI thread and serves the worker's proxied calls while it
 * runs. The constructor registers the fatal-error reporter, the message box and the dialog itself
 * with a local access point, which the UI server dispatches incoming calls through. DoModal runs
 * the initialisation, then hands control to the view's RunModal. That loop calls back through
 * Host_t: proxy messages from the window's queue go to Pump, a cancel request to OnCancel, and the
 * show timer's expiry to OnTimer. Everything stops once EndDialog has stored a result in m_result.
 */
#include "tui/TUI_ProgressDlg.h"

#include "dio/DIO_Stack.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringResource.h"

#include <algorithm>
#include <climits>

namespace tui {

int MessageBox_t::Show(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    return ShowMessageBox(text, type, helpId);
}

void MessageBox_t::ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId)
{
    ShowMessageBox(text, type, helpId);
}

int MessageBox_t::ShowCaptioned(const std::string& caption, const std::string& text, std::uint32_t type,
                                std::uint32_t helpId)
{
    return ShowCaptionedMessageBox(caption, text, type, helpId);
}

namespace {

// m_reporter is declared before m_fatalRef, so it has already taken the reporter when this binds
// the reference to it.
err::FatalDialogIntf_t& Required(const std::unique_ptr<err::FatalDialogIntf_t>& reporter)
{
    GLO_VERIFY(reporter != nullptr);
    return *reporter;
}

} // namespace

ProgressDlg_t::ProgressDlg_t(unsigned showDelay, int indefinite, std::uint32_t templateId,
                             std::unique_ptr<err::FatalDialogIntf_t> reporter)
    : m_indefinite(indefinite), m_templateId(templateId), m_reporter(std::move(reporter)),
      m_fatalRef(Required(m_reporter)), m_messageBoxRef(m_messageBox),
      m_progressRef(std::make_unique<ProgressDlgRef_t>(*this)), m_server(m_localAccessPoint),
      m_window(std::make_shared<afx::MessageQueue_t>()), m_view(MakeView({templateId, indefinite})),
      m_showDelay(showDelay)
{
    // Each key pairs a kind with 1; the worker's proxies reach these objects under the same keys.
    m_localAccessPoint.Register({dio::KindFatalDialog, 1}, m_fatalRef);
    m_localAccessPoint.Register({dio::KindMessageBox, 1}, m_messageBoxRef);
    m_localAccessPoint.Register({dio::KindProgressDlg, 1}, *m_progressRef);
}

ProgressDlg_t::~ProgressDlg_t()
{
    // Nothing may be posted to the dialog's objects once they are gone.
    m_window->Close();
    // A destructor must not throw, so a failure to unregister is swallowed; the reference is still
    // reset next.
    try {
        m_localAccessPoint.Unregister({dio::KindProgressDlg, 1});
    } catch (...) {
    }
    m_progressRef.reset();
    m_localAccessPoint.Clear();
}

bool ProgressDlg_t::OnInitDialog()
{
    SetItemText(ItemStatusText, {});
    // The detail line starts with string resource 5886; the status and percent lines start empty.
    SetItemText(ItemDetailText, glo::StringResource_t(5886, GLO_HERE));
    SetItemText(ItemPercentText, {});
    if (m_indefinite == 1)
        m_view->SetBandsRunning(true);
    if (m_showDelay != 0) {
        m_view->Collapse();
        m_visible = false;
        m_showTimer = 1;
        // The deadline takes an int, so the delay is clamped: a delay of 4000000000 becomes
        // INT_MAX milliseconds. Timer id 1 is what OnTimer later checks against.
        m_showDeadline = thr::Deadline_t(static_cast<int>(std::min<unsigned>(m_showDelay, INT_MAX)));
    } else {
        // Shown once the initialisation is over (DoModal), as a modal dialog appears: with its
        // title and texts, and while the worker the dialog has started gets going.
        m_visible = true;
    }
    // Returns false in both cases.
    return false;
}

int ProgressDlg_t::DoModal()
{
    // Clears any result from an earlier run, so a dialog can run again.
    m_result.reset();
    try {
        OnInitDialog();
        // OnInitDialog may already end the dialog, for instance when a subclass's worker fails to
        // start; then it is neither shown nor run.
        if (!m_result && m_visible)
            m_view->Show();
        if (!m_result)
            m_view->RunModal(m_host);
    } catch (...) {
        // A failure on the UI thread ends the dialog; its worker must not outlive it.
        try {
            StopWorker();
        } catch (...) {
        }
        m_window->Close();
        m_view->Ended(IdCancel);
        // The view has been told the run ended with IdCancel, but the original failure still
        // reaches the caller.
        throw;
    }
    // A call posted from now on is refused: no window serves it any more.
    m_window->Close();
    m_view->Ended(*m_result);
    return *m_result;
}

void ProgressDlg_t::Host_t::ServeCalls()
{
    afx::Message_t message{};
    // Stops as soon as a served call ends the dialog. Anything left in the queue is never served,
    // because DoModal closes the window next.
    while (!m_dialog.m_result && m_dialog.m_window->Take(message))
        m_dialog.Pump(message);
}

void ProgressView_t::RunModal(ModalHost_t& host)
{
    struct Disarm_t {
        ProgressView_t& view;
        // Disarms on every exit, including a failure raised by the host.
        ~Disarm_t() { view.Arm(false); }
    } disarm{*this};
    // A request left set by an earlier run would otherwise cancel the dialog as soon as it is
    // armed.
    CancelRequest().Reset();
    Arm(true);
    while (!host.HasEnded()) {
        int timeout = thr::Infinite;
        // Without a pending show timer the wait has no timeout.
        if (host.ShowTimer() != 0)
            timeout = host.ShowTimeLeft();
        const std::size_t which = thr::WaitForAny({host.Queue().ReadyEvent(), CancelRequest()}, timeout);
        if (which == 0) {
            host.ServeCalls();
        } else if (which == 1) {
            CancelRequest().Reset();
            host.OnCancel();
        } else if (host.ShowTimer() != 0) {
            host.OnTimer(host.ShowTimer());
        }
    }
}

void ProgressDlg_t::Pump(const afx::Message_t& message)
{
    // Only proxy messages carry calls; any other message is dropped.
    if (message.id != dio::ProxyMessage)
        return;
    // The message's two words hold the call's stack and the event that signals its completion.
    m_server.Serve(reinterpret_cast<dio::Stack_t*>(message.first), reinterpret_cast<thr::Event_t*>(message.second));
}

void ProgressDlg_t::EndDialog(int result)
{
    // Only records the result; the modal loop sees it through HasEnded and stops.
    m_result = result;
}

void ProgressDlg_t::SetItemText(std::uint32_t item, const std::string& text)
{
    switch (item) {
    case ItemPercentText:
    case ItemStatusText:
    case ItemDetailText:
    case ItemCancel:
        break;
    default:
        // The template has no such item.
        throw glo::Assert_t(GLO_HERE);
    }
    // The Cancel item is the button, so its text becomes the button's caption.
    if (item == ItemCancel)
        m_view->SetCancelCaption(text);
    else
        m_view->SetItemText(item, text);
}

void ProgressDlg_t::SetPos(std::uint32_t position)
{
    // Kept for OnTimer, which decides whether the dialog appears.
    m_position = position;
    m_view->SetPos(position);
}

void ProgressDlg_t::SetTitle(const std::string& text)
{
    m_view->SetTitle(text);
}

void ProgressDlg_t::HideProgress()
{
    m_view->HideProgress();
}

void ProgressDlg_t::StartIndefinite()
{
    if (m_indefinite == 1)
        m_view->SetBandsRunning(true);
}

void ProgressDlg_t::StopIndefinite()
{
    if (m_indefinite == 1)
        m_view->SetBandsRunning(false);
}

void ProgressDlg_t::DisableCancel()
{
    m_view->SetCancelEnabled(false);
    // While set, OnCancel ignores every cancel request.
    m_cancelDisabled = true;
}

void ProgressDlg_t::EnableCancel()
{
    m_view->SetCancelEnabled(true);
    m_cancelDisabled = false;
}

void ProgressDlg_t::SetDone()
{
    m_view->FocusCancel();
    // The button's caption becomes string resource 5885.
    m_view->SetCancelCaption(glo::StringResource_t(5885, GLO_HERE));
    // From now on both Close and OnCancel end with IdOk.
    m_done = true;
}

void ProgressDlg_t::Close()
{
    // Unlike OnOK and OnCancel, this does not stop the worker.
    EndDialog(m_done ? IdOk : IdCancel);
}

void ProgressDlg_t::OnOK()
{
    if (!m_done)
        return;
    StopWorker();
    EndDialog(IdOk);
}

void ProgressDlg_t::OnCancel()
{
    if (m_cancelDisabled)
        return;
    StopWorker();
    // After SetDone, cancelling counts as OK.
    EndDialog(m_done ? IdOk : IdCancel);
}

void ProgressDlg_t::OnTimer(unsigned id)
{
    if (id == 0 || id != m_showTimer)
        return;
    // Clearing the timer gives the modal loop an infinite wait again.
    m_showTimer = 0;
    // A short task never flashes a dialog; one past half-way stays invisible.
    if (m_indefinite == 1 || m_position < 50) {
        m_visible = true;
        m_view->Show();
    }
}

} // namespace tui
