#pragma once
// A progress view and a worker's progress dialog that show nothing, for tests and benchmarks that
// drive transfers without a user. Derive from them to watch the calls a case cares about.

#include "tui/TUI_ProgressDlgIntf.h"
#include "tui/TUI_ProgressView.h"

namespace test {

class QuietProgressView_t : public tui::ProgressView_t {
public:
    void SetItemText(std::uint32_t, const std::string&) override {}
    void SetPos(std::uint32_t) override {}
    void SetTitle(const std::string&) override {}
    void HideProgress() override {}
    void SetBandsRunning(bool) override {}
    void SetCancelEnabled(bool) override {}
    void SetCancelCaption(const std::string&) override {}
    void Collapse() override {}
    void Show() override {}
    void Ended(int) override {}
    thr::Event_t& CancelRequest() override { return m_cancel; }
    void Arm(bool) override {}

private:
    thr::Event_t m_cancel{true, false};
};

class QuietProgressDlg_t : public tui::ProgressDlgIntf_t {
public:
    void SetItemText(std::uint32_t, const std::string&) override {}
    void SetPos(std::uint32_t) override {}
    void SetTitle(const std::string&) override {}
    void HideProgress() override {}
    void StartIndefinite() override {}
    void StopIndefinite() override {}
    void DisableCancel() override {}
    void EnableCancel() override {}
    void SetDone() override {}
    void Close() override {}
};

} // namespace test
