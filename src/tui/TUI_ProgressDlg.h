#pragma once
// The modal progress dialog behind which every transfer runs on a worker thread. The dialog
// owns its fatal-error reporter and a message box and serves the worker's proxied calls to
// them and to itself while its modal loop runs.

#include "afx/AFX_MessageQueue.h"
#include "dio/DIO_AccessPoint.h"
#include "err/ERR_FatalDialog.h"
#include "err/ERR_ProxyFatalDialog.h"
#include "glo/GLO_NonCopyable.h"
#include "thr/THR_Deadline.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"
#include "tui/TUI_Proxy.h"

#include <memory>
#include <optional>

namespace tui {

// The framework's message box on the UI thread.
class MessageBox_t : public MessageBoxIntf_t {
public:
    int Show(const std::string& text, std::uint32_t type, std::uint32_t helpId) override;
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override;
    int ShowCaptioned(const std::string& caption, const std::string& text, std::uint32_t type,
                      std::uint32_t helpId) override;
};

inline constexpr std::uint32_t TransferDialogTemplate = 5884;

class ProgressDlg_t : public ProgressDlgIntf_t, glo::NonCopyable_t {
public:
    // `indefinite` 1 shows moving bands; a show delay of 0 shows the dialog at once.
    ProgressDlg_t(unsigned showDelay, int indefinite, std::uint32_t templateId,
                  std::unique_ptr<err::FatalDialogIntf_t> reporter);
    ~ProgressDlg_t() override;

    // Runs the dialog: initialisation, then the view's modal loop until the dialog ends;
    // returns IdOk or IdCancel. A failure raised while a call or a click is served leaves
    // through here after the worker has been stopped. The window refuses the worker's calls
    // from then on.
    int DoModal();

    // The window the worker's calls are posted to.
    const afx::Window_t& Window() const noexcept { return m_window; }

    void SetItemText(std::uint32_t item, const std::string& text) override;
    void SetPos(std::uint32_t position) override;
    void SetTitle(const std::string& text) override;
    void HideProgress() override;
    void StartIndefinite() override;
    void StopIndefinite() override;
    void DisableCancel() override;
    void EnableCancel() override;
    void SetDone() override;
    void Close() override;

    // OK: ignored until done. Cancel: ignored while cancel is disabled.
    virtual void OnOK();
    virtual void OnCancel();
    void OnTimer(unsigned id);

    bool IsDone() const noexcept { return m_done; }
    bool IsCancelDisabled() const noexcept { return m_cancelDisabled; }
    std::uint32_t GetPos() const noexcept { return m_position; }
    bool IsVisible() const noexcept { return m_visible; }
    bool HasEnded() const noexcept { return m_result.has_value(); }
    std::uint32_t GetTemplateId() const noexcept { return m_templateId; }
    bool IsIndefinite() const noexcept { return m_indefinite == 1; }

protected:
    // Transfer dialogs call this first, then start their worker; a dialog without a show delay
    // is shown once it returns.
    virtual bool OnInitDialog();
    // Deletes the worker thread (which stops it and joins it) and forgets it.
    virtual void StopWorker() = 0;
    void EndDialog(int result);
    ProgressView_t& View() noexcept { return *m_view; }

private:
    // The dialog as its view's modal run sees it.
    class Host_t : public ModalHost_t {
    public:
        explicit Host_t(ProgressDlg_t& dialog) : m_dialog(dialog) {}
        afx::MessageQueue_t& Queue() override { return *m_dialog.m_window; }
        void ServeCalls() override;
        void OnOK() override { m_dialog.OnOK(); }
        void OnCancel() override { m_dialog.OnCancel(); }
        unsigned ShowTimer() const override { return m_dialog.m_showTimer; }
        int ShowTimeLeft() const override { return m_dialog.m_showDeadline.Remaining(); }
        void OnTimer(unsigned id) override { m_dialog.OnTimer(id); }
        bool HasEnded() const override { return m_dialog.HasEnded(); }

    private:
        ProgressDlg_t& m_dialog;
    };

    void Pump(const afx::Message_t& message);

    int m_indefinite;
    // The dialog layout a graphical view draws; the terminal view has none.
    std::uint32_t m_templateId;
    bool m_done = false;
    bool m_cancelDisabled = false;
    bool m_visible = false;
    std::uint32_t m_position = 0;
    std::unique_ptr<err::FatalDialogIntf_t> m_reporter;
    MessageBox_t m_messageBox;
    err::FatalDialogRef_t m_fatalRef;
    MessageBoxRef_t m_messageBoxRef;
    std::unique_ptr<ProgressDlgRef_t> m_progressRef;
    dio::LocalAccessPoint_t m_localAccessPoint;
    dio::UIServer_t m_server;
    afx::Window_t m_window;
    std::unique_ptr<ProgressView_t> m_view;
    unsigned m_showDelay;
    unsigned m_showTimer = 0;
    thr::Deadline_t m_showDeadline{0};
    std::optional<int> m_result;
    Host_t m_host{*this};
};

} // namespace tui
