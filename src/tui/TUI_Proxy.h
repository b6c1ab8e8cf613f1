#pragma once
// The worker's side of the progress dialog and the message box: each operation is one
// proxied call to the UI thread, and the UI thread's references that run them there.

#include "dio/DIO_AccessPoint.h"
#include "tui/TUI_ProgressDlgIntf.h"

namespace tui {

enum ProgressOp_t : std::uint32_t {
    OpSetItemText = 0,
    OpSetPos,
    OpSetTitle,
    OpHideProgress,
    OpStartIndefinite,
    OpStopIndefinite,
    OpDisableCancel,
    OpEnableCancel,
    OpSetDone,
    OpClose,
};

enum MessageBoxOp_t : std::uint32_t { OpShow = 0, OpShowAsync = 1, OpShowCaptioned = 2 };

class ProxyProgressDlg_t : public ProgressDlgIntf_t, public dio::Proxy_t {
public:
    explicit ProxyProgressDlg_t(dio::ReferenceIntf_t& reference) : dio::Proxy_t(reference) {}
    void SetItemText(std::uint32_t item, const std::string& text) override;
    void SetPos(std::uint32_t position) override;
    void SetTitle(const std::string& text) override;
    void HideProgress() override { Simple(OpHideProgress); }
    void StartIndefinite() override { Simple(OpStartIndefinite); }
    void StopIndefinite() override { Simple(OpStopIndefinite); }
    void DisableCancel() override { Simple(OpDisableCancel); }
    void EnableCancel() override { Simple(OpEnableCancel); }
    void SetDone() override { Simple(OpSetDone); }
    void Close() override { Simple(OpClose); }

private:
    void Simple(std::uint32_t operation);
};

class ProxyMessageBox_t : public MessageBoxIntf_t, public dio::Proxy_t {
public:
    explicit ProxyMessageBox_t(dio::ReferenceIntf_t& reference) : dio::Proxy_t(reference) {}
    int Show(const std::string& text, std::uint32_t type, std::uint32_t helpId) override;
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override;
    // The caption, then Show's arguments; the reply is the button id.
    int ShowCaptioned(const std::string& caption, const std::string& text, std::uint32_t type,
                      std::uint32_t helpId) override;
};

// UI side: runs the popped operation on the dialog.
class ProgressDlgRef_t : public dio::ReferenceIntf_t {
public:
    explicit ProgressDlgRef_t(ProgressDlgIntf_t& dialog) : m_dialog(&dialog) {}
    // Every operation changes the dialog: the constant slot refuses them.
    void DispatchConst(dio::Stack_t& stack) override;
    void Dispatch(dio::Stack_t& stack) override;

private:
    ProgressDlgIntf_t* m_dialog;
};

class MessageBoxRef_t : public dio::ReferenceIntf_t {
public:
    explicit MessageBoxRef_t(MessageBoxIntf_t& box) : m_box(&box) {}
    void DispatchConst(dio::Stack_t& stack) override { Dispatch(stack); }
    void Dispatch(dio::Stack_t& stack) override;

private:
    MessageBoxIntf_t* m_box;
};

} // namespace tui
