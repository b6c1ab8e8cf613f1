#include "gdx/GDX_FitnessXferThread.h"

#include "dio/DIO_Exception.h"
#include "err/ERR_FatalDialog.h"
#include "ftx/FTX_RunPacket.h"
#include "ftx/FTX_TrackHeader.h"
#include "gdx/GDX_FitnessProgressThread.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Channel.h"
#include "ioa/IOA_Packets.h"
#include "win/WIN_Exception.h"

namespace gdx {

namespace {

constexpr std::uint32_t kTitle = 8417;

// Sends the section's command and returns the number of records the receiver announces.
std::uint16_t Announce(iol::Link_t& link, std::uint16_t command)
{
    link.Send(ioa::CommandPacket_t(command), link.GetDefaultTimeout());
    ioa::RecordsPacket_t count;
    link.Receive(count, link.GetDefaultTimeout());
    return count.GetValue();
}

// The failures a user can act on, as messages.
bool MessageRows(FitnessXferThread_t& c)
{
    try {
        throw;
    } catch (const glo::CommunicationsError_t&) {
        tui::ShowAndClose(c.box, c.dialog, glo::StringResource_t(5793, GLO_UNIT("GDX_FitnessXferThread", 250)),
                          tui::MbIconWarning);
    } catch (const win::RegError_t&) {
        const std::string text =
            glo::StringResource_t(5787, GLO_UNIT("GDX_FitnessXferThread", 260))
                .Format(glo::GetApplicationInfo().GetProductName(), GLO_UNIT("GDX_FitnessXferThread", 263));
        tui::ShowAndClose(c.box, c.dialog, text, tui::MbIconError);
    } catch (...) {
        return false;
    }
    return true;
}

void Transfer(FitnessXferThread_t& c)
{
    using Monitor_t = FitnessProgressThread_t;
    iol::Link_t& link = c.link;
    const int timeout = link.GetDefaultTimeout();

    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    Monitor_t::Progress_t progress(0, Monitor_t::PhaseStart);
    auto word = std::make_unique<Monitor_t::Progress_t*>(&progress);
    dio::Thread_t monitor(Monitor_t::ThreadProc, c.accessPoint.Window(), c.accessPoint.Message(), word.get(), false);
    word.release(); // the monitor reads the word and frees it

    c.dialog.SetTitle(glo::StringResource_t(kTitle, GLO_HERE));
    progress.SetPhase(Monitor_t::PhaseStart, 0);
    ioa::Protocols_t protocols;
    {
        ioa::Channel_t channel(link);
        protocols = channel.GetProtocols();
    }

    const std::uint16_t runCount = Announce(link, ioa::CmdTransferRuns);
    std::unique_ptr<ftx::RunPacket_t> run;
    if (protocols.Supports('A', 1000, {{1000}}))
        run = std::make_unique<ftx::D1000Run_t>();
    else
        run = std::make_unique<ftx::D1010Run_t>();
    progress.SetPhase(Monitor_t::PhaseRuns, runCount);
    for (std::uint16_t i = 0; i < runCount; ++i) {
        link.Receive(*run, timeout);
        c.runs.push_back(run->GetRun());
        progress.Increment();
    }
    ioa::AwaitXferCmplt(link, ioa::CmdTransferRuns);

    const std::uint16_t lapCount = Announce(link, ioa::CmdTransferLaps);
    progress.SetPhase(Monitor_t::PhaseLaps, lapCount);
    for (std::uint16_t i = 0; i < lapCount; ++i) {
        ftx::LapPacket_t lap;
        link.Receive(lap, timeout);
        c.laps.emplace(lap.index, lap.lap);
        progress.Increment();
    }
    ioa::AwaitXferCmplt(link, ioa::CmdTransferLaps);

    // Headers and points are counted together; points before the first header belong to
    // track 0, and a header without points makes no track.
    const std::uint16_t trackRecords = Announce(link, ioa::CmdTransferTracks);
    progress.SetPhase(Monitor_t::PhaseTracks, trackRecords);
    std::uint32_t current = 0;
    std::vector<ftx::Trackpoint_t> points;
    const auto keepTrack = [&] {
        if (!points.empty())
            c.tracks.emplace(current, std::move(points));
        points.clear();
    };
    for (std::uint16_t counted = 0; counted < trackRecords;) {
        // Frames of other ids do not count; they cannot hold the next record off for longer
        // than the time-out either.
        const thr::Deadline_t deadline(timeout);
        for (;;) {
            const iol::Frame_t frame = link.ReadUntil(deadline);
            if (frame.GetId() == ftx::TrackHeader_t::Id) {
                keepTrack();
                ftx::TrackHeader_t header;
                header.Decode(frame);
                current = header.index;
                break;
            }
            if (frame.GetId() == ftx::Trackpoint_t::Id) {
                ftx::Trackpoint_t point;
                point.Decode(frame);
                points.push_back(point);
                break;
            }
        }
        ++counted;
        progress.Increment();
    }
    ioa::AwaitXferCmplt(link, ioa::CmdTransferTracks);
    keepTrack();

    progress.SetPhase(Monitor_t::PhaseDone, 0);
    WaitForMonitor(monitor, c.accessPoint.AbortEvent());
}

} // namespace

void FitnessTransfer(FitnessXferThread_t& context) noexcept
{
    const tui::LadderLines_t lines(GLO_UNIT("GDX_FitnessXferThread", 284), 303, 312);
    tui::RunWorkerLadder(lines, context.accessPoint, context.dialog, [&] { return MessageRows(context); },
                         [&] { Transfer(context); });
}

unsigned FitnessThreadEntry(void* startRecord)
{
    return tui::RunWorkerThread<FitnessXferParams_t>(
        startRecord, [](const FitnessXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            glo::Verify(params.link != nullptr && params.runs != nullptr && params.laps != nullptr &&
                            params.tracks != nullptr,
                        GLO_HERE);
            FitnessXferThread_t context{accessPoint,  proxies.progress, proxies.box,   *params.link,
                                        *params.runs, *params.laps,     *params.tracks};
            FitnessTransfer(context);
        });
}

FitnessXferDialog_t::FitnessXferDialog_t(iol::Link_t& link, ftx::Runs_t& runs, ftx::Laps_t& laps,
                                         ftx::Tracks_t& tracks)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()), m_link(&link),
      m_runs(&runs), m_laps(&laps), m_tracks(&tracks)
{
}

FitnessXferDialog_t::~FitnessXferDialog_t()
{
    try {
        StopWorker();
    } catch (...) {
    }
}

bool FitnessXferDialog_t::OnInitDialog()
{
    tui::ProgressDlg_t::OnInitDialog();
    SetTitle(glo::StringResource_t(kTitle, GLO_HERE));
    auto params = std::make_unique<FitnessXferParams_t>(FitnessXferParams_t{m_link, m_runs, m_laps, m_tracks});
    m_thread = std::make_unique<dio::Thread_t>(FitnessThreadEntry, Window(), dio::ProxyMessage, params.get(), false);
    params.release(); // the worker copies the record and frees it
    return false;
}

void FitnessXferDialog_t::StopWorker()
{
    // A worker waiting on the link would notice the stop only when its wait ends: the link's
    // abort event ends that wait at once, so the worker is joined without delay.
    if (m_thread && !m_thread->HasEnded())
        m_link->AbortEvent().Set();
    m_thread.reset();
}

} // namespace gdx
