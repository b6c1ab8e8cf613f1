#pragma once
// What shows a progress dialog and a message box to the user. The dialog's behaviour lives in
// tui::ProgressDlg_t; a view only draws. The terminal view serves command-line mode; a
// graphical toolkit plugs in its own view through SetViewFactory and SetMessageBoxView.

#include "afx/AFX_MessageQueue.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tui {

// What a view's modal run may ask of its dialog. Each call may end the dialog (HasEnded) or
// raise the failure that ends the run.
class ModalHost_t {
public:
    virtual ~ModalHost_t() = default;
    // The queue the worker's calls arrive in; ServeCalls serves what it holds.
    virtual afx::MessageQueue_t& Queue() = 0;
    virtual void ServeCalls() = 0;
    // Enter, and Cancel (the Cancel button, Escape, the close box, Ctrl-C).
    virtual void OnOK() = 0;
    virtual void OnCancel() = 0;
    // The pending show timer (0 when none), the time left until it fires, and its firing.
    virtual unsigned ShowTimer() const = 0;
    virtual int ShowTimeLeft() const = 0; // milliseconds, rounded up
    virtual void OnTimer(unsigned id) = 0;
    virtual bool HasEnded() const = 0;
};

class ProgressView_t {
public:
    virtual ~ProgressView_t() = default;

    virtual void SetItemText(std::uint32_t item, const std::string& text) = 0;
    // 0 to 100.
    virtual void SetPos(std::uint32_t position) = 0;
    virtual void SetTitle(const std::string& text) = 0;
    virtual void HideProgress() = 0;
    // Moving bands for work that cannot measure its own length.
    virtual void SetBandsRunning(bool running) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    virtual void SetCancelCaption(const std::string& caption) = 0;
    // Collapse hides the dialog without ending it; Show makes it visible.
    virtual void Collapse() = 0;
    virtual void Show() = 0;
    // The focus goes to the Cancel button (the dialog is done).
    virtual void FocusCancel() {}
    // The modal run has ended with this result.
    virtual void Ended(int result) = 0;
    // A check box of the dialog's below the progress area, with its text and state; the view
    // tells `toggled` (on the dialog's thread) of every change the user makes. Only a graphical
    // view shows one; the dialog keeps the state either way.
    virtual void ShowCheckBox(std::uint32_t item, const std::string& text, bool checked,
                              std::function<void(bool checked)> toggled)
    {
    }
    virtual void SetCheckBox(std::uint32_t item, bool checked) {}

    // Waits, serving the host, until the host has ended. The default waits on the queue, the
    // cancel request and the show timer; a toolkit runs its own modal loop instead. A failure
    // raised by the host leaves through here.
    virtual void RunModal(ModalHost_t& host);

    // Set when the user asks to cancel (the Cancel button, the close box, Escape, Ctrl-C); the
    // modal loop waits on it with the window's queue. Armed only while the dialog runs.
    virtual thr::Event_t& CancelRequest() = 0;
    virtual void Arm(bool armed) = 0;
};

// What a view is made for: the dialog's layout and whether its bar shows moving bands.
struct ViewSpec_t {
    std::uint32_t templateId = 0;
    int indefinite = 0;
};

using ViewFactory_t = std::function<std::unique_ptr<ProgressView_t>(const ViewSpec_t& spec)>;
// Returns the previous factory; the default makes terminal views.
ViewFactory_t SetViewFactory(ViewFactory_t factory);
// A factory that needs neither the layout nor the bar's kind.
ViewFactory_t SetViewFactory(std::function<std::unique_ptr<ProgressView_t>()> factory);
std::unique_ptr<ProgressView_t> MakeView(const ViewSpec_t& spec);

// Shows a message box and returns the button chosen (IdOk for an OK box). The default prints
// the text on standard error, on a line of its own below a progress bar; a question (a box of
// more than one button) it asks on the terminal and reads the answer, or, where standard input
// is no terminal, answers with the box's most cautious button and says so.
using MessageBoxView_t = std::function<int(const std::string& text, std::uint32_t type, std::uint32_t helpId)>;
MessageBoxView_t SetMessageBoxView(MessageBoxView_t view);
int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId);
// The same titled `caption` in place of the application's name.
int ShowCaptionedMessageBox(const std::string& caption, const std::string& text, std::uint32_t type,
                            std::uint32_t helpId);
// The caption of the box being shown on this thread; empty: the application's name. A view
// titles its box with it.
const std::string& MessageBoxCaption();

// The terminal view: progress on standard error, a bar when that is a terminal (one line,
// fitted to the terminal's width at each update), and Ctrl-C as the Cancel button while the
// dialog runs.
std::unique_ptr<ProgressView_t> MakeTerminalView();

} // namespace tui
