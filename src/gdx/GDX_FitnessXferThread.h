#pragma once
// Reading a receiver's fitness history (runs, laps, tracks) on a worker thread behind a modal
// progress dialog, over a link the caller opened; a monitor thread shows the progress. The
// worker fills the caller's containers, which the caller reads after the dialog has returned.

#include "dio/DIO_AccessPoint.h"
#include "dio/DIO_Thread.h"
#include "ftx/FTX_History.h"
#include "tui/TUI_ProgressDlg.h"

#include <memory>

namespace iol {
class Link_t;
}

namespace gdx {

// The heap record the dialog hands to its worker, which copies and frees it.
struct FitnessXferParams_t {
    iol::Link_t* link = nullptr;
    ftx::Runs_t* runs = nullptr;
    ftx::Laps_t* laps = nullptr;
    ftx::Tracks_t* tracks = nullptr;
};

// The worker's context, on its stack for the length of the transfer.
struct FitnessXferThread_t {
    dio::UIAccessPoint_t& accessPoint;
    tui::ProgressDlgIntf_t& dialog;
    tui::MessageBoxIntf_t& box;
    iol::Link_t& link;
    ftx::Runs_t& runs;
    ftx::Laps_t& laps;
    ftx::Tracks_t& tracks;
};

// The thread procedure the dialog starts.
unsigned FitnessThreadEntry(void* startRecord);
// The transfer with its catch ladder; never raises.
void FitnessTransfer(FitnessXferThread_t& context) noexcept;

class FitnessXferDialog_t : public tui::ProgressDlg_t {
public:
    FitnessXferDialog_t(iol::Link_t& link, ftx::Runs_t& runs, ftx::Laps_t& laps, ftx::Tracks_t& tracks);
    ~FitnessXferDialog_t() override;

protected:
    // The base initialisation, the title, then the worker on this dialog's window.
    bool OnInitDialog() override;
    // Ends the link's waits and the worker's, then joins the worker.
    void StopWorker() override;

private:
    std::unique_ptr<dio::Thread_t> m_thread;
    iol::Link_t* m_link;
    ftx::Runs_t* m_runs;
    ftx::Laps_t* m_laps;
    ftx::Tracks_t* m_tracks;
};

} // namespace gdx
