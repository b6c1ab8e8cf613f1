/*
 * Runs a receiver database transfer on the worker thread. GpsTransferThreadEntry picks the serial
 * or USB worker from the start record. Run wraps Body in the worker ladder, which first asks
 * ReceiverMessageRows whether a failure can be shown to the user and the dialog closed. Body opens
 * the link and channel, splits the requested kinds into those the receiver's protocols support and
 * those it does not, starts the progress monitor thread and hands off to Send or Receive. Both run
 * the kinds through Steps_t in a fixed order, maps first, with a pause between steps, and Refuse
 * ends the thread after a warning.
 */
#include "gdx/GDX_GpsXferThread.h"

#include "dio/DIO_Exception.h"
#include "dio/DIO_Thread.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Geometry.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_SerialGpsXferThread.h"
#include "gdx/GDX_SizeMessage.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "ioa/IOA_Packets.h"
#include "iog/IOG_Channel.h"
#include "iog/IOG_Exception.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "iou/IOU_UsbLink.h"
#include "mpl/MPL_FileMedia.h"
#include "mpl/MPL_MediaPrompter.h"
#include "tui/TUI_WorkerLadder.h"
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_SmartTempFile.h"

#include <functional>
#include <thread>

namespace gdx {

namespace {

// Puts the link's default time-out back however the send ends.
class TimeoutGuard_t {
public:
    // The link's current default is saved before the new one is set, so the destructor puts back
    // whatever was there, not a fixed value.
    TimeoutGuard_t(iol::Link_t& link, int timeout) : m_link(link), m_saved(link.GetDefaultTimeout())
    {
        link.SetDefaultTimeout(timeout);
    }
    ~TimeoutGuard_t() { m_link.SetDefaultTimeout(m_saved); }
    TimeoutGuard_t(const TimeoutGuard_t&) = delete;
    TimeoutGuard_t& operator=(const TimeoutGuard_t&) = delete;

private:
    iol::Link_t& m_link;
    int m_saved;
};

// The receiver's name for titles and messages; a receiver that sent no description still has one.
std::string ReceiverName(const ioa::ProductData_t& product)
{
    const auto& descriptions = product.GetDescriptions();
    // An empty description list falls back to the product data's NoDescription text; otherwise the
    // first description names the receiver.
    return descriptions.empty() ? std::string(ioa::ProductData_t::NoDescription) : descriptions.front();
}

// The transfers of one call in turn: each kind to do runs, with the channel's pause between
// two of them.
class Steps_t {
public:
    Steps_t(iog::Channel_t& channel, const std::set<int>& kinds) : m_channel(channel), m_kinds(kinds) {}
    void operator()(int kind, const std::function<void()>& transfer)
    {
        // A kind not to do returns before the pause, so pauses fall only between transfers that
        // actually run: with {waypoints, tracks} to do, maps and routes return at once, waypoints
        // runs unpaused and tracks runs after one pause.
        if (m_kinds.count(kind) == 0)
            return;
        if (!m_first)
            m_channel.Pause();
        m_first = false;
        transfer();
    }

private:
    iog::Channel_t& m_channel;
    // Held by reference, so the set must outlive this object; both callers pass m_kindsToDo, a
    // member of the worker.
    const std::set<int>& m_kinds;
    bool m_first = true;
};

// The failures a user can act on, as messages.
bool ReceiverMessageRows(tui::MessageBoxIntf_t& box, tui::ProgressDlgIntf_t& dialog)
{
    // The bare throw rethrows the exception being handled, so this must be called from inside a
    // catch handler. True means the failure was shown and the dialog closed; false hands it back
    // to the ladder.
    try {
        throw;
    } catch (const iol::Abort_t& abort) {
        switch (abort.GetCode()) {
        case iol::Abort_t::ReceiverAborted:
            tui::ShowAndClose(box, dialog, glo::StringResource_t(5788, GLO_HERE), tui::MbIconWarning);
            return true;
        case iol::Abort_t::RegionRefused:
            tui::ShowAndClose(box, dialog, glo::StringResource_t(5789, GLO_HERE), tui::MbIconWarning);
            return true;
        default:
            // The local image stream failed: a fault of this program, reported and closed.
            return false;
        }
    } catch (const glo::CommunicationsError_t&) {
        tui::ShowAndClose(box, dialog, glo::StringResource_t(5793, GLO_HERE), tui::MbIconWarning);
    } catch (const iog::SendLimitExceeded_t& limit) {
        tui::ShowAndClose(box, dialog, limit.what(), tui::MbIconWarning);
    } catch (const win::RegError_t&) {
        // A registry failure names the product in its text and uses the error icon, unlike the
        // warnings above.
        const std::string text =
            glo::StringResource_t(5787, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE);
        tui::ShowAndClose(box, dialog, text, tui::MbIconError);
    } catch (...) {
        return false;
    }
    // Reached only by the catch branches that have shown their message without returning.
    return true;
}

} // namespace

bool SupportsA914(const ioa::Protocols_t& protocols)
{
    return protocols.Supports('A', 914);
}

bool SupportsA001(const ioa::Protocols_t& protocols)
{
    return protocols.Supports('A', 1);
}

GpsXferThread_t::GpsXferThread_t(tui::ProgressDlgIntf_t& dialog, const dio::UIAccessPoint_t& accessPoint,
                                 tui::MessageBoxIntf_t& box, const GpsXferParams_t& params)
    : m_dialog(dialog), m_accessPoint(accessPoint), m_box(box), m_params(params)
{
    // Send and Receive dereference the database without a further check, so a null one is stopped
    // here, before any link is opened.
    glo::Verify(m_params.database != nullptr, GLO_HERE);
}

GpsXferThread_t::~GpsXferThread_t() = default;

std::set<int> GpsXferThread_t::TransferKinds(const ioa::Protocols_t& p)
{
    std::set<int> kinds;
    // A kind is offered when any one of its protocol numbers is listed: tracks by A300, A301 or
    // A302, routes by A200 or A201, the others by one number each.
    if (p.Supports('A', 300) || p.Supports('A', 301) || p.Supports('A', 302))
        kinds.insert(KindTracks);
    if (p.Supports('A', 200) || p.Supports('A', 201))
        kinds.insert(KindRoutes);
    if (p.Supports('A', 400))
        kinds.insert(KindProximity);
    if (p.Supports('A', 100))
        kinds.insert(KindWaypoints);
    if (p.Supports('A', 900))
        kinds.insert(KindMaps);
    return kinds;
}

std::string GpsXferThread_t::UnsupportedKindsText(const std::set<int>& unsupported)
{
    std::string text = glo::StringResource_t(5733, GLO_HERE).GetText();
    int number = 0;
    // Kinds are numbered from 1 in the set's ascending order, each followed by the resource at
    // 5734 plus the kind: kinds {0, 2} give "1" with text 5734, then "2" with text 5736, before
    // the closing text with the product name.
    for (const int kind : unsupported)
        text += std::to_string(++number) +
                glo::StringResource_t(5734 + static_cast<std::uint32_t>(kind), GLO_HERE).GetText();
    return text + glo::StringResource_t(5739, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE);
}

void GpsXferThread_t::Refuse(const std::string& text)
{
    m_box.Show(text, tui::MbIconWarning, 0);
    // Thrown only after Show returns, so the user sees the text before the transfer ends; callers
    // count on this never returning.
    throw dio::ExitThread_t();
}

std::unique_ptr<iol::Link_t> GpsXferThread_t::OpenLink()
{
    // A set USB path wins; otherwise the serial port must be set, and it opens at a fixed 9600
    // baud whatever baudRate holds. Both links watch the dialog's abort event.
    if (m_params.usbPath)
        return std::make_unique<iou::UsbLink_t>(m_accessPoint.AbortEvent(), m_params.usbPath.Get());
    return std::make_unique<ios::SerialLink_t>(m_accessPoint.AbortEvent(), m_params.serialPort.Get(), 9600);
}

void GpsXferThread_t::Run() noexcept
{
    const tui::LadderLines_t lines(GLO_UNIT("GDX_GpsXferThread", 342),
                                   {361, 370, 379, 388, 398, 407, 416, 425, 435, 444, 453, 462, 471, 480, 489}, 498);
    tui::RunWorkerLadder(lines, m_accessPoint, m_dialog, [this] { return ReceiverMessageRows(m_box, m_dialog); },
                         [this] { Body(); });
}

void GpsXferThread_t::Body()
{
    // The link is declared before the channel, so it outlives the channel that talks over it; both
    // are also released explicitly below, channel first.
    std::unique_ptr<iol::Link_t> link = OpenLink();
    auto channel = std::make_unique<iog::Channel_t>(*link);

    const std::set<int> supported = TransferKinds(channel->GetProtocols());
    std::set<int> unsupported;
    m_kindsToDo.clear();
    for (const int kind : m_params.requestedKinds)
        (supported.count(kind) != 0 ? m_kindsToDo : unsupported).insert(kind);
    // Proximity waypoints come with the waypoints on a receive: never missing there.
    if (m_params.direction == 1)
        unsupported.erase(KindProximity);
    // The warning does not stop the transfer: the supported kinds proceed once the user closes it.
    if (!unsupported.empty())
        m_box.Show(UnsupportedKindsText(unsupported), tui::MbIconWarning, 0);
    // Proximity waypoints alone move nothing: as if no kind were left.
    if (!HasWork(m_kindsToDo)) {
        // With nothing to do the dialog is closed before any monitor thread is started.
        m_dialog.Close();
        return;
    }

    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    Progress_t progress(0, ioa::PhaseStart);
    auto params = std::make_unique<GpsProgressParams_t>(
        GpsProgressParams_t{&progress, m_params.direction, m_params.turnOff});
    dio::Thread_t monitor(GpsProgressThread_t::ThreadProc, m_accessPoint.Window(), m_accessPoint.Message(),
                          params.get(), false);
    params.release(); // the monitor copies the record and frees it
    // Gives the monitor a chance to start before the first blocking exchange with the receiver.
    std::this_thread::yield();

    const ioa::ProductData_t product = channel->GetProductData();
    Transfer(*channel, *link, product, progress);
    // The turn-off command goes only when Transfer returned without throwing, so a failed or
    // refused transfer leaves the receiver on.
    if (m_params.turnOff)
        channel->SendCommand(ioa::CmdTurnOff);
    channel.reset();
    link.reset();
    // The done phase is set only after channel and link are released, so the monitor shows
    // completion once the receiver is let go.
    progress.SetPhase(ioa::PhaseDone, 0);
    // The wait also watches the abort event, so a cancel does not leave the worker blocked here.
    WaitForMonitor(monitor, m_accessPoint.AbortEvent());
}

void GpsXferThread_t::Transfer(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product,
                               Progress_t& progress)
{
    // Direction 0 sends; any other value receives.
    if (m_params.direction == 0)
        Send(channel, link, product, progress);
    else
        Receive(channel, product, progress);
}

void GpsXferThread_t::UploadMapImage(iog::Channel_t& channel, iol::Link_t&, Progress_t& progress, std::int16_t region,
                                     bin::istream& image)
{
    channel.UploadRegion(region, image, progress);
}

std::int16_t GpsXferThread_t::CheckMapMemory(iog::Channel_t& channel)
{
    // Only the maps step calls this, and that step runs only when KindMaps is to do.
    glo::Verify(m_kindsToDo.count(KindMaps) != 0, GLO_UNIT("GDX_GpsXferThread", 807));
    ioa::ZtileRgnInfo_t info;
    channel.ReceiveMemoryInfo(info);
    // Both values are kept for Send: the limit caps the number of maps and the memory size bounds
    // the image.
    m_mapLimit = info.second;
    m_mapMemory = info.memorySize;
    // Statuses 1 and 2 share one refusal, 3 has its own; 4 asks for confirmation only on a send,
    // defaulting to No; any other status goes on. Refuse never returns, so no case falls into the
    // next.
    switch (info.status) {
    case 1:
    case 2: Refuse(glo::StringResource_t(5743, GLO_HERE));
    case 3: Refuse(glo::StringResource_t(5744, GLO_HERE));
    case 4:
        if (m_params.direction == 0 &&
            m_box.Show(glo::StringResource_t(5742, GLO_HERE), afx::MbYesNo | tui::MbIconWarning | afx::MbDefButton2,
                       0) != afx::IdYes)
            throw dio::ExitThread_t();
        break;
    default: break;
    }
    // The region number is the first field narrowed to 16 bits.
    return static_cast<std::int16_t>(info.first);
}

void GpsXferThread_t::Receive(iog::Channel_t& channel, const ioa::ProductData_t& product, Progress_t& progress)
{
    m_dialog.SetTitle(glo::StringResource_t(5782, GLO_HERE).Format(ReceiverName(product), GLO_HERE));
    gdb::Database_t& database = *m_params.database;
    // Emptied first, so whatever the database holds afterwards came from this receive, which is
    // what NothingReceived judges.
    EmptyDatabase(database);

    Steps_t step(channel, m_kindsToDo);
    // Maps come first, so the memory check can refuse or end the thread before any waypoint is
    // fetched.
    step(KindMaps, [&] {
        CheckMapMemory(channel);
        channel.ReceiveDatabaseFile(database, m_params.workFile, progress);
    });
    step(KindWaypoints, [&] { channel.ReceiveWaypoints(database, progress); });
    step(KindRoutes, [&] { channel.ReceiveRoutes(database, progress); });
    step(KindTracks, [&] { channel.ReceiveTracks(database, progress); });

    // Judged after all steps: a receive that brought nothing is refused with a text naming the
    // kinds asked for.
    if (NothingReceived(database))
        Refuse(NothingReceivedText(m_kindsToDo, GLO_HERE));
}

void GpsXferThread_t::Send(iog::Channel_t& channel, iol::Link_t& link, const ioa::ProductData_t& product,
                           Progress_t& progress)
{
    m_dialog.SetTitle(glo::StringResource_t(5781, GLO_HERE).Format(ReceiverName(product), GLO_HERE));
    // The longer time-out holds for every send step and is restored when Send ends, normally or by
    // a throw.
    const TimeoutGuard_t timeout(link, SendTimeout);
    const gdb::Database_t& database = *m_params.database;

    Steps_t step(channel, m_kindsToDo);
    step(KindMaps, [&] {
        const std::int16_t region = CheckMapMemory(channel);
        // More maps than the receiver's limit are refused with the excess count: 12 maps against a
        // limit of 10 reports 2.
        if (database.GetMaps().size() > *m_mapLimit)
            Refuse(glo::StringResource_t(5780, GLO_HERE)
                       .Format(std::to_string(database.GetMaps().size() - *m_mapLimit), GLO_HERE));

        const std::filesystem::path folder = win::ApplicationTempFolder();
        const win::SmartTempFile_t dataFile(folder, "doc", 0);
        // Elevation sub-files are included only when the receiver reports A914; the same flag
        // feeds the full image estimate.
        const bool dem = SupportsA914(channel.GetProtocols());
        const std::uint32_t full = MapBuilder_t::EstimateImageSize(database, dataFile.GetName(), dem);
        const std::uint32_t maps = MapBuilder_t::EstimateMapsSize(database, dataFile.GetName());
        glo::Verify(m_mapMemory.has_value(), GLO_UNIT("GDX_GpsXferThread", 567));
        // Host disk space is checked against the full image estimate, receiver memory against the
        // maps-only estimate; both refusals come before any index is built.
        if (win::GetFreeDiskSpace(folder) < full)
            Refuse(glo::StringResource_t(5747, GLO_HERE).Format(glo::PathText(folder), GLO_HERE));
        if (*m_mapMemory < maps)
            Refuse(FormatSizeMessage(full, *m_mapMemory));

        progress.SetPhase(ioa::PhaseMapIndexBuild, 0);
        // The list deletes the index files however this step ends.
        const IndexFileList_t indexes = BuildMapIndex(progress, m_accessPoint.AbortEvent(), database);
        const std::vector<std::filesystem::path>& indexFiles = indexes.Paths();

        progress.SetPhase(ioa::PhaseMapImageBuild, 0);
        {
            // This block closes the media and the image before the work file is reopened for
            // reading below.
            mpl::FileMedia_t media(m_params.workFile, false, std::string(), &mpl::DefaultPrompter(),
                                   m_accessPoint.AbortEvent());
            // An OutOfRange from sizing the geometry on the receiver's memory becomes a refusal;
            // Refuse never returns, so that path needs no value.
            const dsk::Geometry_t geometry = [&] {
                try {
                    return dsk::ComputeGeometry(*m_mapMemory);
                } catch (const glo::OutOfRange_t&) {
                    Refuse(glo::StringResource_t(5747, GLO_HERE).Format(ReceiverName(product), GLO_HERE));
                }
            }();
            dsk::Disk_t image(media, 32, geometry, false);
            try {
                MapBuilder_t::BuildImage(image, m_accessPoint.AbortEvent(), m_box, database, indexFiles,
                                         dataFile.GetName(), progress, dem, IsSerialLink());
            } catch (const dsk::DiskFull_t&) {
                // The disk filling up during the build means the image did not fit the receiver's
                // memory; the user gets the same size message as above.
                Refuse(FormatSizeMessage(full, *m_mapMemory));
            }
            image.Close();
            // The work file may hold an older, longer image.
            media.CutTo(image.GetWrittenEnd());
        }
        win::FileInputStream_t stream(m_params.workFile);
        // A work file that cannot be reopened is not a user matter: a plain exception goes to the
        // ladder's report.
        if (!stream)
            throw glo::Exception_t(GLO_UNIT("GDX_GpsXferThread", 657));
        UploadMapImage(channel, link, progress, region, stream);
    });
    // Waypoints, routes and tracks follow, each separated from the previous step by the channel's
    // pause.
    step(KindWaypoints, [&] { channel.SendWaypoints(database, progress); });
    step(KindRoutes, [&] { channel.SendRoutes(database, progress); });
    step(KindTracks, [&] { channel.SendTracks(database, progress); });
}

unsigned GpsTransferThreadEntry(void* startRecord)
{
    // RunWorkerThread takes over the start record and supplies the proxies through which the
    // worker reaches the dialog.
    return tui::RunWorkerThread<GpsXferParams_t>(
        startRecord, [](const GpsXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            const bool serial = params.serialPort && params.baudRate;
            // Serial needs both port and rate; the check demands exactly one of serial and USB and
            // no port without a rate: a port with no rate and no USB path fails, as does a port
            // with no rate plus a USB path.
            glo::Verify(serial != static_cast<bool>(params.usbPath) && (serial || !params.serialPort),
                        GLO_UNIT("GDX_GpsXferThread", 73));
            if (serial) {
                SerialGpsXferThread_t worker(proxies.progress, accessPoint, proxies.box, params);
                worker.Run();
            } else {
                GpsXferThread_t worker(proxies.progress, accessPoint, proxies.box, params);
                worker.Run();
            }
        });
}

} // namespace gdx
