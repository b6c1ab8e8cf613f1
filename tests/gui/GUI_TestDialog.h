#pragma once
// A progress dialog whose worker runs a test's body through the proxies, as every transfer
// worker does.

#include "dio/DIO_Thread.h"
#include "err/ERR_FatalDialog.h"
#include "tui/TUI_ProgressDlg.h"
#include "tui/TUI_Proxy.h"

#include <atomic>
#include <functional>
#include <memory>

namespace gui {

// What the worker's body reaches the user interface with.
struct Worker_t {
    tui::ProgressDlgIntf_t& progress;
    tui::MessageBoxIntf_t& box;
    dio::ReferenceIntf_t& fatal;
    dio::UIAccessPoint_t& accessPoint;
};
using Body_t = std::function<void(Worker_t& worker)>;

class TestDialog_t : public tui::ProgressDlg_t {
public:
    TestDialog_t(Body_t body, unsigned delay = 0, int indefinite = 0,
                 std::uint32_t templateId = tui::TransferDialogTemplate,
                 std::unique_ptr<err::FatalDialogIntf_t> reporter = std::make_unique<err::FatalDialog_t>());
    ~TestDialog_t() override;

    // Set when the worker's body ended by the terminate event, and when it returned.
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    bool WorkerRunning() const { return m_thread != nullptr && !m_thread->HasEnded(); }

protected:
    bool OnInitDialog() override;
    void StopWorker() override { m_thread.reset(); }

private:
    static unsigned Proc(void* start);

    Body_t m_body;
    std::unique_ptr<dio::Thread_t> m_thread;
};

} // namespace gui
