#include "gdx/GDX_DcpXferThread.h"

#include "adm/ADM_Exception.h"
#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "afx/AFX_MessageBoxTypes.h"
#include "bin/BIN_Stream.h"
#include "dio/DIO_Exception.h"
#include "dio/DIO_Thread.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Exception.h"
#include "gdx/GDX_DcpMedia.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_SizeMessage.h"
#include "gdx/GDX_TransferKinds.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_Tasks.h"
#include "tui/TUI_WorkerLadder.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_Exception.h"
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>

namespace gdx {

namespace {

using Phase_t = usb::Phase_t;

// A worker's question: Yes and No, the exclamation icon, No the default.
constexpr std::uint32_t kQuestion = afx::MbYesNo | afx::MbIconWarning | afx::MbDefButton2;

const char* const kDataFile = "TROVISTA.TVA";

// The directory's "TROVISTA.TVA", or none.
dsk::FileBuffer_t* FindDataFile(dsk::Directory_t& directory)
{
    for (const dsk::File_t& entry : directory)
        if (entry.GetName() == kDataFile)
            return directory.FindFile(kDataFile);
    return nullptr;
}

bool AnyWaypointHasProximity(const gdb::Database_t& database)
{
    for (const auto& [key, waypoint] : database.GetWaypoints())
        if (waypoint.GetProximityDistance().IsSet())
            return true;
    return false;
}

// Writes one user-data file into the directory.
template <class Write>
void WriteCardFile(const char* name, dsk::Directory_t& root, Write write)
{
    dsk::File_t file(name, root, dsk::File_t::ModeWrite);
    write(file);
    file.Close();
}

// Drops the medium's blocks unwritten when the scope is left by a failure, before the image
// declared ahead of it writes its structures on the way out.
struct DiscardOnUnwind_t {
    DcpMedia_t& media;
    int failures = std::uncaught_exceptions();
    ~DiscardOnUnwind_t()
    {
        if (std::uncaught_exceptions() > failures)
            media.Discard();
    }
};

// The image's unpartitioned sectors as the user-data partition. None left, or more than a
// partition can count (a foreign image's geometry), is a card the data does not fit.
dsk::PrivPartition_t& CreateUserDataPartition(dsk::Disk_t& disk)
{
    const dsk::SectorCount_t size(disk.GetUnpartitionedSectors());
    if (size.count == 0 || size.shift > dsk::kMaxBlockExponent)
        throw dsk::DiskFull_t(GLO_HERE);
    return disk.CreatePartition("USERDATA", size);
}

} // namespace

DcpXferThread_t::DcpXferThread_t(dio::UIAccessPoint_t& accessPoint, tui::ProgressDlgIntf_t& dialog,
                                 tui::MessageBoxIntf_t& box, const DcpXferParams_t& params)
    : m_accessPoint(accessPoint), m_dialog(dialog), m_box(box), m_params(params), m_database(*params.database)
{
}

void DcpXferThread_t::Refuse(const std::string& text)
{
    m_box.Show(text, tui::MbIconWarning, 0);
    throw dio::ExitThread_t();
}

void DcpXferThread_t::Transfer()
{
    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    Progress_t progress(0, Phase_t::Started);
    auto params = std::make_unique<DcpProgressParams_t>(DcpProgressParams_t{
        m_params.devicePath, &progress, &m_accessPoint.AbortEvent(), m_params.direction == 0 ? 0u : 1u});
    dio::Thread_t monitor(DcpProgressThread_t::ThreadProc, m_accessPoint.Window(), m_accessPoint.Message(),
                          params.get(), false);
    params.release(); // the monitor reads the record and frees it
    if (m_params.direction == 0)
        Send(progress);
    else
        Receive(progress);
    progress.SetPhase(Phase_t::Done, 0);
    WaitForMonitor(monitor, m_accessPoint.AbortEvent());
}

// ---- receive ------------------------------------------------------------------------------------

void DcpXferThread_t::Receive(Progress_t& progress)
{
    EmptyDatabase(m_database);
    try {
        DcpMedia_t media(m_params.devicePath, m_accessPoint.AbortEvent(), true);
        dsk::Disk_t disk(media, 8);
        const std::size_t partitions = disk.GetPartitionCount();

        if (Requested(KindMaps) && partitions > 0) {
            if (dsk::FileBuffer_t* found = FindDataFile(disk.GetPartition(0).GetRootDirectory())) {
                dsk::File_t file(*found);
                file.Open(dsk::File_t::ModeRead);
                file.ExportTo(m_params.workFile);
                file.Close();
                win::FileInputStream_t in(m_params.workFile);
                if (!in)
                    throw glo::Exception_t(GLO_UNIT("GDX_DcpXferThread", 781));
                try {
                    m_database.ReadOldRecords(in);
                } catch (const gdb::BadStream_t&) {
                    // A damaged data file: what it said of the maps cannot be trusted.
                    m_database.ClearMaps();
                }
            }
        }

        if (Requested(KindWaypoints) || Requested(KindRoutes) || Requested(KindTracks)) {
            std::optional<std::size_t> userData;
            if (partitions == 1 && FindDataFile(disk.GetPartition(0).GetRootDirectory()) == nullptr)
                userData = 0; // a card of user data alone
            else if (partitions == 2)
                userData = 1;
            if (userData) {
                dsk::Directory_t& root = disk.GetPartition(*userData).GetRootDirectory();
                // The reader keeps its undo journal on the database while it lives.
                adm::FileReader_t reader(m_database);
                if (Requested(KindWaypoints)) {
                    progress.SetPhase(Phase_t::ProximityFile, 0);
                    ReadCardFile("USERDATA.PRX", root, reader, progress);
                    progress.SetPhase(Phase_t::WaypointsFile, 0);
                    ReadCardFile("USERDATA.WPT", root, reader, progress);
                }
                if (Requested(KindRoutes)) {
                    progress.SetPhase(Phase_t::RoutesFile, 0);
                    ReadCardFile("USERDATA.RTE", root, reader, progress);
                }
                if (Requested(KindTracks)) {
                    progress.SetPhase(Phase_t::TracksFile, 0);
                    ReadCardFile("USERDATA.TRK", root, reader, progress);
                }
            }
        }

        // A request that names nothing to move has nothing to miss.
        if (HasWork(m_params.kinds) && NothingReceived(m_database))
            Refuse(NothingReceivedText(m_params.kinds, GLO_HERE));
        disk.Close();
        media.Close();
    } catch (const dsk::BadStream_t&) {
        Refuse(glo::StringResource_t(5761, GLO_HERE));
    } catch (const dsk::FileError_t&) {
        // A directory that points past the image or holds no 8.3 name: no valid image either.
        Refuse(glo::StringResource_t(5761, GLO_HERE));
    }
}

void DcpXferThread_t::ReadCardFile(const std::string& name, dsk::Directory_t& directory, adm::FileReader_t& reader,
                                   Progress_t& progress)
{
    dsk::FileBuffer_t* found = directory.FindFile(name);
    if (found == nullptr)
        return;
    try {
        dsk::File_t file(*found);
        file.Open(dsk::File_t::ModeRead);
        reader.Read(file, progress);
        file.Close();
    } catch (const adm::VersionMismatch_t&) {
        Refuse(glo::StringResource_t(5773, GLO_HERE).Format(glo::GetApplicationInfo().GetProductName(), GLO_HERE));
    } catch (const glo::Exception_t& failure) {
        // A file that ends early, fails its checks or holds a position beyond the poles: told,
        // and the next file is read. Anything else is no fault of the file.
        if (!dynamic_cast<const dsk::BadFilePosition_t*>(&failure) &&
            !dynamic_cast<const adm::InvalidFileFormat_t*>(&failure) &&
            !dynamic_cast<const glo::OutOfRange_t*>(&failure))
            throw;
        std::uint32_t what = 0;
        switch (progress.GetPhase()) {
        case Phase_t::ProximityFile: what = 5772; break;
        case Phase_t::WaypointsFile: what = 5767; break;
        case Phase_t::RoutesFile: what = 5768; break;
        case Phase_t::TracksFile: what = 5769; break;
        default: throw glo::Assert_t(GLO_UNIT("GDX_DcpXferThread", 969));
        }
        m_box.Show(
            glo::StringResource_t(5771, GLO_HERE).Format(glo::StringResource_t(what, GLO_HERE).GetText(), GLO_HERE),
            tui::MbIconWarning, 0);
    }
}

// ---- send ---------------------------------------------------------------------------------------

void DcpXferThread_t::Send(Progress_t& progress)
{
    const std::uint32_t capacity = LookAtCard();
    if (Requested(KindMaps))
        SendMaps(progress, capacity);
    if (Requested(KindWaypoints) || Requested(KindRoutes) || Requested(KindTracks))
        SendUserData(progress, capacity);
}

std::uint32_t DcpXferThread_t::LookAtCard()
{
    DcpMedia_t media(m_params.devicePath, m_accessPoint.AbortEvent(), true);
    const auto capacity = static_cast<std::uint32_t>(media.GetSize());
    try {
        dsk::Disk_t disk(media, 8);
        // An image another program wrote: the user decides whether it may go.
        if (disk.IsUpdateFlagClear()) {
            if (m_box.Show(glo::StringResource_t(5742, GLO_UNIT("GDX_DcpXferThread", 426)), kQuestion, 0) == afx::IdNo)
                throw dio::ExitThread_t();
            if (m_box.Show(glo::StringResource_t(5741, GLO_UNIT("GDX_DcpXferThread", 437)), kQuestion, 0) == afx::IdNo)
                throw dio::ExitThread_t();
        }
    } catch (const dsk::BadStream_t&) {
        // No valid image: nothing on the card to ask about.
    }
    media.Close();
    return capacity;
}

void DcpXferThread_t::SendMaps(Progress_t& progress, std::uint32_t capacity)
{
    const win::SmartTempFile_t dataFile(win::ApplicationTempFolder(), "doc", 0);
    const std::uint32_t estimate = MapBuilder_t::EstimateImageSize(m_database, dataFile.GetName(), true);
    const std::uint32_t mapsSize = MapBuilder_t::EstimateMapsSize(m_database, dataFile.GetName());
    const std::filesystem::path tempFolder = win::ApplicationTempFolder();
    if (win::GetFreeDiskSpace(tempFolder) < estimate)
        Refuse(glo::StringResource_t(5747, GLO_UNIT("GDX_DcpXferThread", 485))
                   .Format(glo::PathText(tempFolder), GLO_UNIT("GDX_DcpXferThread", 487)));
    if (mapsSize > capacity)
        Refuse(FormatSizeMessage(estimate, capacity));

    progress.SetPhase(Phase_t::BuildingMapIndex, 0);
    // The trimmed indexes live until the end of this step.
    const IndexFileList_t indexFiles = BuildMapIndex(progress, m_accessPoint.AbortEvent(), m_database);
    progress.SetPhase(Phase_t::BuildingMapImage, 0);
    std::uint64_t size = 0;
    try {
        size = MapBuilder_t::BuildImageFile(m_params.workFile, capacity, m_accessPoint.AbortEvent(), m_box,
                                            m_database, indexFiles.Paths(), dataFile.GetName(), progress, true);
    } catch (const glo::OutOfRange_t&) {
        Refuse(glo::StringResource_t(5747, GLO_UNIT("GDX_DcpXferThread", 533))
                   .Format(glo::StringResource_t(8404, GLO_UNIT("GDX_DcpXferThread", 535)).GetText(),
                           GLO_UNIT("GDX_DcpXferThread", 535)));
    } catch (const dsk::DiskFull_t&) {
        Refuse(FormatSizeMessage(estimate, capacity));
    }
    // Nothing is erased for an image the card cannot hold.
    if (size > capacity)
        Refuse(FormatSizeMessage(static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)), capacity));

    usb::DataCard_t card(m_accessPoint.AbortEvent(), m_params.devicePath, true);
    win::FileInputStream_t in(m_params.workFile);
    glo::Verify(static_cast<bool>(in), GLO_UNIT("GDX_DcpXferThread", 574));
    card.Erase(progress);
    card.WriteAll(in, static_cast<std::uint32_t>(size), progress);
    in.clear();
    in.seekg(0);
    if (!card.Verify(in, static_cast<std::uint32_t>(size), progress))
        Refuse(glo::StringResource_t(8412, GLO_UNIT("GDX_DcpXferThread", 583)));
}

void DcpXferThread_t::SendUserData(Progress_t& progress, std::uint32_t capacity)
{
    DcpMedia_t media(m_params.devicePath, m_accessPoint.AbortEvent(), false);
    std::optional<dsk::Disk_t> disk;
    try {
        disk.emplace(media, 32);
    } catch (const dsk::BadStream_t&) {
        std::optional<dsk::Geometry_t> geometry;
        try {
            geometry = dsk::ComputeGeometry(capacity);
        } catch (const glo::OutOfRange_t&) {
            Refuse(glo::StringResource_t(5747, GLO_UNIT("GDX_DcpXferThread", 614))
                       .Format(glo::StringResource_t(8404, GLO_UNIT("GDX_DcpXferThread", 616)).GetText(),
                               GLO_UNIT("GDX_DcpXferThread", 616)));
        }
        disk.emplace(media, 32, *geometry, false);
    }
    // A step that fails leaves the card as it was: what the image would still write on its way
    // out stays in memory.
    const DiscardOnUnwind_t discard{media};
    try {
        const std::size_t partitions = disk->GetPartitionCount();
        dsk::PrivPartition_t* userData = nullptr;
        if (partitions == 0) {
            userData = &CreateUserDataPartition(*disk);
        } else if (partitions == 1) {
            if (FindDataFile(disk->GetPartition(0).GetRootDirectory()) != nullptr) {
                if (disk->GetUnpartitionedSectors() == 0)
                    disk->ShrinkLastPartition();
                userData = &CreateUserDataPartition(*disk);
            } else {
                userData = &disk->GetPartition(0);
            }
        } else if (partitions == 2) {
            userData = &disk->GetPartition(1);
        } else {
            // Another program's layout: which partition holds the user data is unknown, and
            // nothing is written over it.
            Refuse(glo::StringResource_t(5761, GLO_UNIT("GDX_DcpXferThread", 689)));
        }
        glo::Verify(userData != nullptr, GLO_UNIT("GDX_DcpXferThread", 692));
        userData->FormatDefault();
        dsk::Directory_t& root = userData->GetRootDirectory();
        adm::FileWriter_t writer(m_database);
        if (Requested(KindWaypoints)) {
            progress.SetPhase(Phase_t::WaypointsFile, 0);
            WriteCardFile("USERDATA.WPT", root, [&](dsk::File_t& file) { writer.WriteWaypoints(file, progress); });
            if (AnyWaypointHasProximity(m_database)) {
                progress.SetPhase(Phase_t::ProximityFile, 0);
                WriteCardFile("USERDATA.PRX", root,
                              [&](dsk::File_t& file) { writer.WriteProximityWaypoints(file, progress); });
            }
        }
        if (Requested(KindRoutes)) {
            progress.SetPhase(Phase_t::RoutesFile, 0);
            WriteCardFile("USERDATA.RTE", root, [&](dsk::File_t& file) { writer.WriteRoutes(file, progress); });
        }
        if (Requested(KindTracks)) {
            progress.SetPhase(Phase_t::TracksFile, 0);
            WriteCardFile("USERDATA.TRK", root, [&](dsk::File_t& file) { writer.WriteTracks(file, progress); });
        }
        // The image's structures go through the medium, then the medium's blocks onto the card;
        // a failure of either reaches the ladder and the send is not done.
        disk->Close();
    } catch (const dsk::DiskFull_t&) {
        Refuse(glo::StringResource_t(5776, GLO_UNIT("GDX_DcpXferThread", 734)));
    } catch (const dsk::RootDirFull_t&) {
        // The directory of a small partition has no block after it to grow into.
        Refuse(glo::StringResource_t(5776, GLO_UNIT("GDX_DcpXferThread", 734)));
    } catch (const dsk::BadStream_t&) {
        // A damaged partition table or directory: nothing is written over it.
        Refuse(glo::StringResource_t(5761, GLO_HERE));
    } catch (const dsk::FileError_t&) {
        Refuse(glo::StringResource_t(5761, GLO_HERE));
    }
    media.Close();
}

// ---- the ladder ---------------------------------------------------------------------------------

bool DcpXferThread_t::MessageRows()
{
    const auto show = [&](const std::string& text, std::uint32_t type) { tui::ShowAndClose(m_box, m_dialog, text, type); };
    try {
        throw;
    } catch (const usb::DataCardMissing_t&) {
        show(glo::StringResource_t(5751, GLO_HERE), tui::MbIconWarning);
    } catch (const usb::DataCardUnknown_t& failure) {
        show(glo::StringResource_t(5752, GLO_HERE).GetText() + failure.what(), tui::MbIconWarning);
    } catch (const usb::EzUsbDeviceError_t& failure) {
        // A pipe aborted by the cancel: nothing to say.
        if (failure.GetCode() == ECANCELED)
            return true;
        if (failure.GetCode() == ENOENT || failure.GetCode() == ENODEV)
            show(glo::StringResource_t(5753, GLO_HERE), tui::MbIconWarning);
        else if (failure.GetCode() == ETIMEDOUT)
            show(glo::StringResource_t(5756, GLO_HERE), tui::MbIconWarning);
        else
            show(glo::StringResource_t(5754, GLO_HERE).GetText() + os::ErrorText(static_cast<int>(failure.GetCode())),
                 tui::MbIconWarning);
    } catch (const usb::CardCorrupted_t&) {
        show(glo::StringResource_t(5755, GLO_HERE), tui::MbIconWarning);
    } catch (const win::RegError_t&) {
        show(glo::StringResource_t(5787, GLO_UNIT("GDX_DcpXferThread", 216))
                 .Format(glo::GetApplicationInfo().GetProductName(), GLO_UNIT("GDX_DcpXferThread", 219)),
             tui::MbIconError);
    } catch (...) {
        return false;
    }
    return true;
}

void DcpXferThread_t::Run() noexcept
{
    const tui::LadderLines_t lines(GLO_UNIT("GDX_DcpXferThread", 242),
                                   {261, 270, 279, 288, 298, 307, 316, 325, 335, 344, 353, 362, 371, 380, 389}, 398);
    tui::RunWorkerLadder(lines, m_accessPoint, m_dialog, [&] { return MessageRows(); }, [&] { Transfer(); });
}

unsigned DcpTransferThreadEntry(void* startRecord)
{
    return tui::RunWorkerThread<DcpXferParams_t>(
        startRecord, [](DcpXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            glo::Verify(params.database != nullptr, GLO_UNIT("GDX_DcpXferThread", 59));
            DcpXferThread_t worker(accessPoint, proxies.progress, proxies.box, params);
            worker.Run();
        });
}

} // namespace gdx
