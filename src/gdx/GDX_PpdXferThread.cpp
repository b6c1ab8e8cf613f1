/*
 * Does the Pocket PC transfer on a worker thread through the handheld library. The entry copies
 * the record into a PpdXferThread_t. The ladder runs Run and sends failures to
 * PocketPcMessageRows. Run starts a monitor thread on a shared progress record and takes the
 * direction. A send goes maps, waypoints and categories, then tracks; a receive goes maps,
 * waypoints and categories, tracks, then the nothing-received check. Records the handheld refuses
 * or cannot give are counted in m_skipped. After the work, one warning lists those counts, and it
 * ends a send early. Check, called before each remote step, turns the dialog's Cancel into an
 * aborted output and glo::Terminate_t.
 */
#include "gdx/GDX_PpdXferThread.h"

#include "bin/BIN_Stream.h"
#include "dio/DIO_Exception.h"
#include "dio/DIO_Thread.h"
#include "dsk/DSK_Exception.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Exception.h"
#include "gdb/GDB_Registry.h"
#include "gdb/GDB_Utilities.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_PpdProgressThread.h"
#include "gdx/GDX_SizeMessage.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_MBString.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "iog/IOG_PpcTrack.h"
#include "iol/IOL_Exception.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "ppd/PPD_Exception.h"
#include "tui/TUI_WorkerLadder.h"
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace gdx {

namespace {

// The image goes to the handheld in pieces of this size.
constexpr std::uint32_t kImagePiece = 5120;
// The handheld holds far fewer records than this; a larger count is a broken answer, which
// would otherwise keep the worker asking for records that are not there.
constexpr std::uint32_t kMaxRecords = 65535;

// Caps a 64-bit count to 32 bits for the progress record. For example, 5,000,000,000 becomes
// 4,294,967,295, while 70,000 passes unchanged.
std::uint32_t Capped(std::uint64_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu)); }

// A count above 65535 becomes ppd::Error_t with ErrorInvalidData, which PocketPcMessageRows shows
// as string 8216 for the device.
std::uint32_t CheckedCount(std::uint32_t count, const std::string& deviceName)
{
    if (count > kMaxRecords)
        throw ppd::Error_t(deviceName, GLO_HERE, os::rapi::ErrorInvalidData);
    return count;
}

gdb::WaypointPreferences_t::CategoryNames_t CategoryValues()
{
    // Pointers into the waypoint preferences' category names. Setting them through these pointers
    // changes the preferences themselves.
    return gdb::WaypointCategoryNames(gdb::WaypointPreferences_t::Instance()).GetCategoryNames();
}

// The failures of the handheld the user is told of, then the dialog closes.
bool PocketPcMessageRows(tui::MessageBoxIntf_t& box, tui::ProgressDlgIntf_t& dialog)
{
    const std::string application = glo::GetApplicationInfo().GetProductName();
    // Must be called while an exception is being handled, because of the bare throw. Catch clauses
    // are tried in order, so a failure matching an earlier handler never reaches ppd::Error_t.
    // Anything unhandled returns false for the ladder.
    try {
        throw;
    } catch (const ppd::InitializationError_t& failure) {
        tui::ShowAndClose(box, dialog, glo::StringResource_t(8214, GLO_HERE).Format(failure.GetDeviceName(), GLO_HERE),
                          tui::MbIconError);
    } catch (const ppd::UnknownApiVersion_t& failure) {
        tui::ShowAndClose(
            box, dialog, glo::StringResource_t(8215, GLO_HERE).Format({failure.GetDeviceName(), application}, GLO_HERE),
            tui::MbIconError);
    } catch (const ppd::Error_t& failure) {
        tui::ShowAndClose(box, dialog, glo::StringResource_t(8216, GLO_HERE).Format(failure.GetDeviceName(), GLO_HERE),
                          tui::MbIconError);
    } catch (const win::RegError_t&) {
        tui::ShowAndClose(box, dialog, glo::StringResource_t(5787, GLO_HERE).Format(application, GLO_HERE),
                          tui::MbIconError);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

PpdXferThread_t::PpdXferThread_t(dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                 tui::MessageBoxIntf_t& box, const PpdXferParams_t& params)
    : m_accessPoint(accessPoint), m_dialog(dialog), m_box(box), m_database(*params.database),
      m_direction(params.direction), m_imagePath(params.imagePath), m_types(params.types), m_location(params.location)
{
}

void PpdXferThread_t::Refuse(const std::string& text)
{
    m_box.Show(text, tui::MbIconWarning, 0);
    throw dio::ExitThread_t();
}

void PpdXferThread_t::Check(ppd::Device_t& device)
{
    // Closes the handheld's open output before ending, so an aborted write leaves no open stream
    // behind.
    if (m_accessPoint.AbortEvent().IsSet()) {
        device.AbortOutput();
        throw glo::Terminate_t(GLO_HERE);
    }
}

void PpdXferThread_t::Run()
{
    const std::unique_ptr<ppd::Device_t> device = ppd::CreateDevice();
    glo::Verify(device != nullptr, GLO_HERE);
    const ioa::ProductData_t product = device->GetProductData();
    // The first product description is the device name in the title and in the skipped-records
    // warning.
    const std::string& name = product.GetDescriptions().front();
    m_kinds = TransferKindsOf(m_types);
    // No requested type maps to a transfer kind, so the dialog closes without a monitor thread or
    // any remote call.
    if (m_kinds.empty()) {
        m_dialog.Close();
        return;
    }
    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    Progress_t progress(0, ioa::PhaseStart);
    // Any nonzero direction becomes mode 1, so the monitor knows only send (0) and receive (1).
    auto params = std::make_unique<PpdProgressParams_t>(PpdProgressParams_t{&progress, m_direction != 0 ? 1u : 0u});
    dio::Thread_t monitor(PpdProgressThread_t::ThreadProc, m_accessPoint.Window(), m_accessPoint.Message(),
                          params.get(), false);
    params.release(); // the monitor reads the record and frees it
    m_dialog.SetTitle(glo::StringResource_t(m_direction != 0 ? 5782 : 5781, GLO_HERE).Format(name, GLO_HERE));
    if (m_direction != 0)
        Receive(*device, progress, product);
    else
        Send(*device, progress, product);
    // The warning gives the name and the three counts: waypoints, tracks and track-point blocks.
    if (m_skipped.Any()) {
        const std::string text = glo::StringResource_t(8221, GLO_HERE)
                                     .Format({name, std::to_string(m_skipped.waypoints),
                                              std::to_string(m_skipped.tracks), std::to_string(m_skipped.blocks)},
                                             GLO_HERE);
        m_box.Show(text, tui::MbIconWarning, 0);
        // What was received stays usable; a send that left something out is not done.
        if (m_direction == 0)
            throw dio::ExitThread_t();
    }
    // Phase done is reached only when nothing was skipped or the transfer was a receive.
    progress.SetPhase(ioa::PhaseDone, 0);
    WaitForMonitor(monitor, m_accessPoint.AbortEvent());
}

void PpdXferThread_t::Receive(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t&)
{
    m_dialog.SetItemText(tui::ItemDetailText, "");
    // The database is emptied first, so what it holds afterwards is only what this receive
    // brought.
    EmptyDatabase(m_database);

    if (m_kinds.count(KindMaps) != 0) {
        glo::Verify(m_location.IsSet(), GLO_UNIT("GDX_PpdXferThread", 751));
        // This phase has two steps: fetching the location's file, then reading it.
        progress.SetPhase(ioa::PhaseFileData, 2);
        bin::stringstream file;
        device.GetLocationTVA(m_location.Get(), file);
        progress.Increment();
        try {
            m_database.ReadOldRecords(file);
        } catch (const gdb::BadStream_t&) {
            // A damaged file clears the maps, so no half-read map data is left behind.
            m_database.ClearMaps();
        }
        progress.Increment();
    }

    if (m_kinds.count(KindWaypoints) != 0) {
        // The count is checked before it sizes the phase and the loop.
        const std::uint32_t count = CheckedCount(device.GetWaypointCount(), device.GetName());
        progress.SetPhase(ioa::PhaseWaypoints, count);
        // Names that are not texts of the system code page are cut once the others are in, so
        // that a cut name never takes the place of a name the handheld holds whole.
        std::vector<std::pair<gdb::WaypointId_t, gdb::Waypoint_t>> cut;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each record fetch is a remote call, so Cancel is checked before each one.
            Check(device);
            const std::unique_ptr<ppd::OrbyWaypoint_t> record = device.GetWaypoint(i);
            if (!record) {
                ++m_skipped.waypoints;
                continue;
            }
            progress.Increment();
            gdb::WaypointId_t key;
            gdb::Waypoint_t waypoint;
            try {
                // A record that cannot be converted is counted as skipped and does not reach the
                // database.
                record->ToDatabase(key, waypoint);
            } catch (const ppd::BadRecord_t&) {
                ++m_skipped.waypoints;
                continue;
            }
            if (!glo::IsValidMB(key.GetName().GetText()))
                cut.emplace_back(std::move(key), std::move(waypoint));
            // The first of equal names wins.
            else if (!m_database.HasWaypoint(key.GetName()))
                m_database.InsertWaypoint(key, waypoint);
        }
        for (auto& [key, waypoint] : cut) {
            // By the time this runs, all whole names are in, so the new name is made against them.
            gdb::MakeValidWaypointName(m_database, key);
            m_database.InsertWaypoint(key, waypoint);
        }
        progress.SetPhase(ioa::PhaseCategories, 1);
        Check(device);
        // The handheld may rename categories. Its names overwrite the preferences only at
        // positions that both lists have.
        const auto values = CategoryValues();
        std::vector<std::string> names;
        for (const auto* value : values)
            names.push_back(value->GetValue());
        device.GetWaypointCategories(names);
        for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
            values[i]->Set(names[i]);
        progress.Increment();
    }

    if (m_kinds.count(KindTracks) != 0)
        ReceiveTracks(device, progress);

    if (NothingReceived(m_database)) {
        std::set<int> asked;
        for (const int kind : {KindMaps, KindWaypoints, KindRoutes, KindTracks})
            if (m_kinds.count(kind) != 0)
                asked.insert(kind);
        // The message lists the kinds that were asked for, in the fixed order maps, waypoints,
        // routes, tracks.
        Refuse(NothingReceivedText(asked, GLO_UNIT("GDX_PpdXferThread", 1022)));
    }
}

// Works in two passes. The first fetches every description, so the phase total is known before any
// point is asked for. The second reads the points block by block and splits them into database
// tracks.
void PpdXferThread_t::ReceiveTracks(ppd::Device_t& device, Progress_t& progress)
{
    const std::uint32_t count = CheckedCount(device.GetTrackCount(), device.GetName());
    std::vector<ppd::TrackDescription_t> descriptions;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Check(device);
        const auto description = device.GetTrackDescription(i);
        // A missing description still takes a slot, so the list index stays equal to the
        // handheld's track index used in GetTrackPoints.
        descriptions.push_back(description ? *description : ppd::TrackDescription_t{});
        if (!description)
            ++m_skipped.tracks;
        total += descriptions.back().pointCount;
    }
    progress.SetPhase(ioa::PhaseTracks, Capped(total));

    for (std::uint32_t index = 0; index < descriptions.size(); ++index) {
        const ppd::TrackDescription_t& description = descriptions[index];
        if (description.pointCount == 0)
            continue;
        Check(device);
        gdb::TrackId_t key;
        gdb::Track_t track;
        try {
            // A header the reader rejects skips the whole track, and its points are never
            // requested.
            iog::ReadD310TrackHeader(description, key, track);
        } catch (const iol::BadFrame_t&) {
            ++m_skipped.tracks;
            continue;
        }
        gdb::MakeValidTrackName(key);
        // Stores the track built so far under a free id based on the key, then clears it. It does
        // nothing for an empty segment, so a new-track flag on the first point adds no empty
        // track.
        const auto finish = [&] {
            if (track.GetSummary().count == 0)
                return;
            m_database.InsertTrack(gdb::MakeFreeTrackId(m_database, key), gdb::Track_t(track));
            track.Clear();
        };
        for (std::uint32_t first = 0; first < description.pointCount;) {
            Check(device);
            // The last block holds the remainder. For a block size of 50 and 120 points, the
            // requests would be 50, 50 and 20 points starting at 0, 50 and 100.
            const std::uint32_t n = std::min(ppd::TrackPointBlock, description.pointCount - first);
            std::vector<ppd::TrackPoint_t> records(n);
            bool taken = device.GetTrackPoints({index, first, n}, records);
            std::vector<std::pair<gdb::Trackpoint_t, bool>> points;
            if (taken) {
                try {
                    for (const ppd::TrackPoint_t& record : records) {
                        gdb::Trackpoint_t point;
                        bool newTrack = false;
                        iog::ReadD301TrackPoint(record, point, newTrack);
                        points.emplace_back(std::move(point), newTrack);
                    }
                } catch (const glo::OutOfRange_t&) {
                    // One bad point discards its whole block, because the converted points are
                    // only appended when the block is still taken.
                    taken = false;
                }
            }
            // A block the handheld fails to give is left out; the blocks after it are still asked for.
            if (taken) {
                for (auto& [point, newTrack] : points) {
                    // A point flagged as the start of a new track closes the current segment, so
                    // one handheld track can become several database tracks.
                    if (newTrack)
                        finish();
                    track.Append(std::move(point));
                }
            } else {
                ++m_skipped.blocks;
            }
            first += n;
            // Progress moves by the block's size even when the block was left out, so the bar
            // reaches its total.
            progress.Add(n);
        }
        // Stores the last segment of this handheld track.
        finish();
    }
}

void PpdXferThread_t::Send(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t& product)
{
    m_dialog.SetItemText(tui::ItemDetailText, "");

    if (m_kinds.count(KindMaps) != 0)
        SendMapImage(device, progress, product);

    if (m_kinds.count(KindWaypoints) != 0) {
        // A first pass counts the type 0 waypoints, so the phase gets an exact total. Only those
        // waypoints are sent.
        std::uint32_t users = 0;
        for (const auto& entry : m_database.GetWaypoints())
            if (entry.first.GetType() == 0)
                ++users;
        if (users != 0) {
            progress.SetPhase(ioa::PhaseWaypoints, users);
            for (const auto& [key, waypoint] : m_database.GetWaypoints()) {
                Check(device);
                if (key.GetType() != 0)
                    continue;
                progress.Increment();
                const std::unique_ptr<ppd::OrbyWaypoint_t> record = device.NewWaypoint();
                record->FromDatabase(key, waypoint);
                // A refused waypoint is counted, and the send goes on with the next one.
                if (!device.PutWaypoint(*record))
                    ++m_skipped.waypoints;
            }
        }
        // The categories are sent whenever waypoints are requested, even when there are no type 0
        // waypoints to send.
        progress.SetPhase(ioa::PhaseCategories, 1);
        Check(device);
        std::vector<std::string> names;
        for (const auto* value : CategoryValues())
            names.push_back(value->GetValue());
        device.PutWaypointCategories(names);
        progress.Increment();
    }

    if (m_kinds.count(KindTracks) != 0)
        SendTracks(device, progress);
}

void PpdXferThread_t::SendMapImage(ppd::Device_t& device, Progress_t& progress, const ioa::ProductData_t& product)
{
    glo::Verify(m_location.IsSet(), GLO_UNIT("GDX_PpdXferThread", 430));
    // The room is the location's free and reclaimable bytes, as reported when the location was
    // listed.
    const std::uint64_t room = m_location.Get().GetRoom();
    const std::filesystem::path folder = win::ApplicationTempFolder();
    const win::SmartTempFile_t dataFile(folder, "doc", 0);
    // The handheld's application reads elevation data.
    const bool dem = true;
    // The desktop needs room for the full image, but the handheld location is checked only against
    // the maps estimate.
    const std::uint32_t full = MapBuilder_t::EstimateImageSize(m_database, dataFile.GetName(), dem);
    const std::uint32_t maps = MapBuilder_t::EstimateMapsSize(m_database, dataFile.GetName());
    if (win::GetFreeDiskSpace(folder) < full)
        Refuse(glo::StringResource_t(5747, GLO_HERE).Format(glo::PathText(folder), GLO_HERE));
    if (room < maps)
        Refuse(FormatSizeMessage(full, Capped(room)));

    progress.SetPhase(ioa::PhaseMapIndexBuild, 0);
    // The trimmed indexes and their folder go when this step ends.
    const IndexFileList_t indexes = BuildMapIndex(progress, m_accessPoint.AbortEvent(), m_database);
    const std::vector<std::filesystem::path>& indexFiles = indexes.Paths();

    progress.SetPhase(ioa::PhaseMapImageBuild, 0);
    std::uint64_t size = 0;
    try {
        // The builder is limited to the location's room, capped to 32 bits. Overshooting it
        // surfaces as glo::OutOfRange_t, and a full desktop disk as dsk::DiskFull_t.
        size = MapBuilder_t::BuildImageFile(m_imagePath, Capped(room), m_accessPoint.AbortEvent(), m_box, m_database,
                                            indexFiles, dataFile.GetName(), progress, dem);
    } catch (const glo::OutOfRange_t&) {
        Refuse(glo::StringResource_t(5747, GLO_HERE).Format(product.GetDescriptions().front(), GLO_HERE));
    } catch (const dsk::DiskFull_t&) {
        Refuse(FormatSizeMessage(full, Capped(room)));
    }

    win::FileInputStream_t image(m_imagePath);
    if (!image)
        throw win::FileError_t(GLO_UNIT("GDX_PpdXferThread", 538));
    // The handheld takes a file of at most 4 GiB.
    glo::Verify(size <= 0xFFFFFFFFu, GLO_HERE);
    progress.SetPhase(ioa::PhaseRegionData, static_cast<std::uint32_t>(size));
    // The size announced to the handheld is exactly the number of bytes the loop below writes.
    device.OpenLocationForWrite(m_location.Get(), static_cast<std::uint32_t>(size));
    std::vector<char> buffer(kImagePiece);
    // The image goes in pieces of kImagePiece bytes. For example, 12,000 bytes are sent as 5120,
    // 5120 and 1760, and the remaining count drops 12000, 6880, 1760, 0.
    for (std::uint64_t left = size; left > 0;) {
        Check(device);
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kImagePiece, left));
        image.read(buffer.data(), n);
        if (image.bad())
            throw win::FileError_t(GLO_UNIT("GDX_PpdXferThread", 569));
        // A short read means the file holds fewer bytes than the builder reported, and it fails
        // here.
        glo::Verify(static_cast<std::uint32_t>(image.gcount()) == n, GLO_UNIT("GDX_PpdXferThread", 573));
        device.Write(buffer.data(), n);
        left -= n;
        progress.Add(n);
    }
    // The handheld must have taken the whole file before the send goes on as done.
    device.CloseOutput();
}

void PpdXferThread_t::SendTracks(ppd::Device_t& device, Progress_t& progress)
{
    std::uint64_t total = 0;
    for (const auto& entry : m_database.GetTracks())
        total += entry.second.GetSummary().count;
    // With no track points at all, no tracks are sent, not even empty ones.
    if (total == 0)
        return;
    progress.SetPhase(ioa::PhaseTracks, Capped(total));
    for (const auto& [key, track] : m_database.GetTracks()) {
        Check(device);
        ppd::TrackDescription_t description;
        iog::WriteD310TrackHeader(key, track, description);
        // The handle starts as RefusedTrack, so a PutTrack that reports success without setting a
        // handle still counts as refused.
        std::uint32_t handle = ppd::RefusedTrack;
        if (!device.PutTrack(description, handle) || handle == ppd::RefusedTrack) {
            ++m_skipped.tracks;
            // The refused track's points still count toward the progress, so the bar reaches its
            // total.
            progress.Add(track.GetSummary().count);
            continue;
        }
        // Each point once, without the copies that begin the database's blocks.
        std::vector<const gdb::Trackpoint_t*> points;
        gdb::ForEachAppendedPoint(track, [&](const gdb::Trackpoint_t& point) { points.push_back(&point); });
        std::size_t at = 0;
        do {
            const std::size_t n = std::min<std::size_t>(ppd::TrackPointBlock, points.size() - at);
            std::vector<ppd::TrackPoint_t> block(n);
            for (std::size_t k = 0; k < n; ++k) {
                Check(device);
                // The second argument is true only for the track's first point.
                iog::WriteD301TrackPoint(*points[at + k], at + k == 0, block[k]);
            }
            // A refused block is counted, and the next block is still sent to the same handle.
            if (!device.PutTrackPoints(handle, block))
                ++m_skipped.blocks;
            progress.Add(static_cast<std::uint32_t>(n));
            at += n;
        } while (at < points.size());
    }
}

unsigned PpdTransferThreadEntry(void* startRecord)
{
    // RunWorkerThread takes the heap record and passes the lambda a copy, the access point and the
    // dialog and message-box proxies.
    return tui::RunWorkerThread<PpdXferParams_t>(
        startRecord,
        [](const PpdXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            glo::Verify(params.database != nullptr, GLO_HERE);
            // The worker copies everything it needs from the record, including the database
            // reference, which was checked just above.
            PpdXferThread_t worker(accessPoint, proxies.progress, proxies.box, params);
            const tui::LadderLines_t lines(GLO_UNIT("GDX_PpdXferThread", 251),
                                           {270, 279, 288, 297, 307, 316, 325, 334, 344, 353, 362, 371, 380, 389, 398},
                                           407);
            // Run does the transfer; PocketPcMessageRows decides whether a failure became a
            // message before the dialog closed.
            tui::RunWorkerLadder(lines, accessPoint, proxies.progress,
                                 [&] { return PocketPcMessageRows(proxies.box, proxies.progress); }, [&] { worker.Run(); });
        });
}

} // namespace gdx
