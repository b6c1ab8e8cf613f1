#pragma once
// A progress view that shows nothing, for tests and benchmarks that drive transfer dialogs
// without a user. Derive from it to watch the calls a case cares about.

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

} // namespace test
