#pragma once
// The progress dialog as a Qt window. Behaviour stays in tui::ProgressDlg_t; the view draws and
// runs the modal loop: the worker's calls arrive as a Qt event of type dio::ProxyMessage, the
// show delay is a timer, Cancel, Escape and the close box are the dialog's cancel, and Enter
// its OK. No failure crosses Qt's event loop: it ends the loop and leaves RunModal.

#include "afx/qt/AFX_Ctrl.h"
#include "tui/TUI_ProgressView.h"

#include <QDialog>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tui {

class IndefiniteProgressCtrl_t;
class QtProgressView_t;

// The dialog window of the view.
class ProgressWindow_t : public QDialog {
public:
    explicit ProgressWindow_t(QtProgressView_t& view);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void accept() override;
    void reject() override;

private:
    QtProgressView_t& m_view;
};

class QtProgressView_t : public ProgressView_t {
public:
    explicit QtProgressView_t(const ViewSpec_t& spec);
    ~QtProgressView_t() override;

    void SetItemText(std::uint32_t item, const std::string& text) override;
    void SetPos(std::uint32_t position) override;
    void SetTitle(const std::string& text) override;
    void HideProgress() override;
    void SetBandsRunning(bool running) override;
    void SetCancelEnabled(bool enabled) override;
    void SetCancelCaption(const std::string& caption) override;
    void Collapse() override;
    void Show() override;
    void FocusCancel() override;
    void Ended(int result) override;
    // Below the progress area and above the buttons.
    void ShowCheckBox(std::uint32_t item, const std::string& text, bool checked,
                      std::function<void(bool checked)> toggled) override;
    void SetCheckBox(std::uint32_t item, bool checked) override;
    thr::Event_t& CancelRequest() override { return m_unusedCancel; }
    void Arm(bool) override {}
    void RunModal(ModalHost_t& host) override;

    ProgressWindow_t& Window() noexcept { return *m_window; }
    // The bar with moving bands, or null for a plain bar.
    IndefiniteProgressCtrl_t* Bands() const noexcept;
    // The position given last, which the bar shows a frame later.
    int Position() const noexcept { return m_position; }

private:
    friend class ProgressWindow_t;
    // Runs one handler of the modal run; a failure ends the run, and so does the dialog's end.
    void Act(void (ModalHost_t::*handler)());
    void OnProxyEvent();
    // OK and Cancel as the user gives them: refused while a call is served.
    void ActOnUser(void (ModalHost_t::*handler)());
    void OnShowTimer();
    // The position waiting for its frame goes to the bar now.
    void ShowPosition();

    std::unique_ptr<ProgressWindow_t> m_window;
    afx::Ctrl_t<QProgressBar> m_bar;
    afx::Ctrl_t<QPushButton> m_cancel;
    QTimer m_showTimer;
    // The bar shows the last position at most a frame after it came.
    static constexpr int PositionFrameMs = 20;
    QTimer m_positionTimer;
    int m_position = 0;
    // Calls being served, nested when a served call runs a loop of its own (a message box).
    int m_serving = 0;
    ModalHost_t* m_host = nullptr;
    QEventLoop* m_loop = nullptr;
    std::exception_ptr m_failure;
    thr::Event_t m_unusedCancel{true, false};
};

// The Qt event type that carries the news of a proxied call.
int ProxyEventType();

// Installs the Qt progress view and the Qt message box for every dialog made from now on.
void InstallQtViews();

} // namespace tui
