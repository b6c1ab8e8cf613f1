#pragma once
// What shows a progress dialog and a message box to the user. The dialog's behaviour lives in
// tui::ProgressDlg_t; a view only draws. The terminal view serves command-line mode; a
// graphical toolkit plugs in its own view through SetViewFactory and SetMessageBoxView.

#include "thr/THR_Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tui {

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
    // The modal run has ended with this result.
    virtual void Ended(int result) = 0;

    // Set when the user asks to cancel (the Cancel button, the close box, Escape, Ctrl-C); the
    // modal loop waits on it with the window's queue. Armed only while the dialog runs.
    virtual thr::Event_t& CancelRequest() = 0;
    virtual void Arm(bool armed) = 0;
};

using ViewFactory_t = std::function<std::unique_ptr<ProgressView_t>()>;
// Returns the previous factory; the default makes terminal views.
ViewFactory_t SetViewFactory(ViewFactory_t factory);
std::unique_ptr<ProgressView_t> MakeView();

// Shows a message box and returns the button chosen (IdOk for an OK box). The default prints
// the text on standard error and does not wait for a key.
using MessageBoxView_t = std::function<int(const std::string& text, std::uint32_t type, std::uint32_t helpId)>;
MessageBoxView_t SetMessageBoxView(MessageBoxView_t view);
int ShowMessageBox(const std::string& text, std::uint32_t type, std::uint32_t helpId);

// The terminal view: progress on standard error, a bar when that is a terminal, and Ctrl-C
// as the Cancel button while the dialog runs.
std::unique_ptr<ProgressView_t> MakeTerminalView();

} // namespace tui
