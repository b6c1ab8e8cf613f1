#include "gdx/GDX_RemovableMediaXferThread.h"

#include "bin/BIN_Stream.h"
#include "dio/DIO_Exception.h"
#include "dio/DIO_Thread.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_IndexBuilder.h"
#include "gdx/GDX_MapBuilder.h"
#include "gdx/GDX_RemovableMedia.h"
#include "gdx/GDX_SizeMessage.h"
#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "mpl/MPL_FileMedia.h"
#include "os/OS_AtomicFile.h"
#include "os/OS_Tasks.h"
#include "thr/THR_Delay.h"
#include "tui/TUI_WorkerLadder.h"
#include "win/WIN_Disk.h"
#include "win/WIN_File.h"
#include "win/WIN_FileStream.h"
#include "win/WIN_FoundFile.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace gdx {

namespace {

using RemovableMonitor_t = RemovableMediaProgressThread_t;

// The copy goes in chunks of this size; the cancel is looked at after each.
constexpr std::uint32_t kCopyChunk = 1024 * 1024;
// A volume that cannot be secured is given this long before the transfer goes on.
constexpr int kSecureWaitMs = 20000;

void Message(RemovableMediaXferThread_t& c, const std::string& text)
{
    c.box.Show(text, tui::MbIconWarning, 0);
    throw dio::ExitThread_t();
}

// Shows that the drive holds no usable map image; the message is loaded at the caller's site.
[[noreturn]] void NoImage(RemovableMediaXferThread_t& c, const char* unit, int line)
{
    Message(c, glo::StringResource_t(5770, unit, line));
    throw dio::ExitThread_t();
}

void Receive(RemovableMediaXferThread_t& c, removable::Progress_t& progress)
{
    EmptyDatabase(c.database);
    try {
        mpl::FileMedia_t media(RemovableMediaImagePath(c.drive), true, {}, nullptr, c.accessPoint.AbortEvent());
        dsk::Disk_t disk(media, 8);
        // An image without a partition holds no data file either.
        if (disk.GetPartitionCount() == 0)
            NoImage(c, GLO_HERE);
        for (const dsk::File_t& entry : disk.GetPartition(0).GetRootDirectory()) {
            if (entry.GetName() != "TROVISTA.TVA")
                continue;
            dsk::File_t file(entry);
            file.Open(dsk::File_t::ModeRead);
            file.ExportTo(c.workFile);
            file.Close();
            win::FileInputStream_t in(c.workFile);
            if (!in)
                throw glo::Exception_t(GLO_UNIT("GDX_RemovableMediaXferThread", 617));
            progress.SetPhase(RemovableMonitor_t::PhaseLoadData, 0);
            try {
                c.database.ReadOldRecords(in);
            } catch (const gdb::BadStream_t&) {
                // A damaged data file: what it described of the maps cannot be trusted.
                c.database.ClearMaps();
                return;
            }
            break;
        }
        if (NothingReceived(c.database))
            Message(c, glo::StringResource_t(5762, GLO_UNIT("GDX_RemovableMediaXferThread", 631))
                           .Format(glo::StringResource_t(5766, GLO_UNIT("GDX_RemovableMediaXferThread", 632)).GetText(),
                                   GLO_UNIT("GDX_RemovableMediaXferThread", 633)));
        disk.Close();
    } catch (const win::FileNotFound_t&) {
        NoImage(c, GLO_UNIT("GDX_RemovableMediaXferThread", 641));
    } catch (const win::Error_t&) {
        NoImage(c, GLO_UNIT("GDX_RemovableMediaXferThread", 648));
    } catch (const dsk::BadStream_t&) {
        NoImage(c, GLO_UNIT("GDX_RemovableMediaXferThread", 656));
    } catch (const dsk::FileError_t&) {
        // A directory or file of the image that points past its end or bears no 8.3 name.
        NoImage(c, GLO_HERE);
    }
}

void Send(RemovableMediaXferThread_t& c, removable::Progress_t& progress)
{
    removable::PrepareFolder(c.drive);
    const std::filesystem::path imagePath = RemovableMediaImagePath(c.drive);
    const std::uint64_t oldSize = removable::OldImageSize(imagePath);
    const std::filesystem::path desktop = win::ApplicationTempFolder();
    const win::SmartTempFile_t dataFile(desktop, "doc", 0);
    const std::uint32_t estimate = MapBuilder_t::EstimateImageSize(c.database, dataFile.GetName(), true);
    const std::uint32_t mapsSize = MapBuilder_t::EstimateMapsSize(c.database, dataFile.GetName());
    const std::uint64_t available = removable::Available(c.drive, oldSize);
    const std::uint32_t room = removable::CappedRoom(available);
    // The image is built on the desktop before it goes onto the drive.
    if (win::GetFreeDiskSpace(desktop) < estimate)
        Message(c, glo::StringResource_t(5747, GLO_UNIT("GDX_RemovableMediaXferThread", 422))
                       .Format(glo::PathText(desktop), GLO_UNIT("GDX_RemovableMediaXferThread", 423)));
    if (mapsSize > available)
        Message(c, FormatSizeMessage(estimate, room));

    progress.SetPhase(RemovableMonitor_t::PhaseBuildIndex, 0);
    const IndexFileList_t index = BuildMapIndex(progress, c.accessPoint.AbortEvent(), c.database);
    progress.SetPhase(RemovableMonitor_t::PhaseBuildImage, 0);
    try {
        dsk::ComputeGeometry(room);
    } catch (const glo::OutOfRange_t&) {
        Message(c, glo::StringResource_t(5747, GLO_UNIT("GDX_RemovableMediaXferThread", 477))
                       .Format(glo::PathText(c.drive), GLO_UNIT("GDX_RemovableMediaXferThread", 479)));
    }
    const win::SmartTempFile_t built(desktop, "img", 0);
    try {
        MapBuilder_t::BuildImageFile(built.GetName(), room, c.accessPoint.AbortEvent(), c.box, c.database,
                                     index.Paths(), dataFile.GetName(), progress, true);
    } catch (const dsk::DiskFull_t&) {
        Message(c, FormatSizeMessage(estimate, room));
    }
    removable::CopyImage(built.GetName(), imagePath, c.drive, progress, c.accessPoint.AbortEvent());
}

void Run(RemovableMediaXferThread_t& c)
{
    // The record outlives the monitor thread: the thread object is destroyed (and joined) first.
    removable::Progress_t progress(0, RemovableMonitor_t::PhaseStart);
    auto params = std::make_unique<RemovableMediaProgressParams_t>(
        RemovableMediaProgressParams_t{&progress, c.direction == 0 ? 0u : 1u});
    dio::Thread_t monitor(RemovableMonitor_t::ThreadProc, c.accessPoint.Window(), c.accessPoint.Message(), params.get(), false);
    params.release(); // the monitor reads the record and frees it
    if (c.direction == 0)
        Send(c, progress);
    else
        Receive(c, progress);
    progress.SetPhase(RemovableMonitor_t::PhaseDone, 0);
    WaitForMonitor(monitor, c.accessPoint.AbortEvent());
}

// The failures a user can act on, as messages.
bool MessageRows(RemovableMediaXferThread_t& c)
{
    try {
        throw;
    } catch (const RemovableMediaDeviceError_t& failure) {
        // A cancelled operation has nothing to say.
        if (failure.GetCode() == ECANCELED)
            return true;
        const std::string text =
            failure.GetCode() == ENOENT
                ? glo::StringResource_t(8425, GLO_UNIT("GDX_RemovableMediaXferThread", 143)).GetText()
                : glo::StringResource_t(8426, GLO_UNIT("GDX_RemovableMediaXferThread", 150)).GetText() +
                      os::ErrorText(static_cast<int>(failure.GetCode()));
        tui::ShowAndClose(c.box, c.dialog, text, tui::MbIconWarning);
    } catch (const win::RegError_t&) {
        const std::string text =
            glo::StringResource_t(5787, GLO_UNIT("GDX_RemovableMediaXferThread", 166))
                .Format(glo::GetApplicationInfo().GetProductName(), GLO_UNIT("GDX_RemovableMediaXferThread", 169));
        tui::ShowAndClose(c.box, c.dialog, text, tui::MbIconError);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

namespace removable {

void PrepareFolder(const std::filesystem::path& drive)
{
    try {
        win::CreateFolder(RemovableMediaFolder(drive));
    } catch (const win::FileError_t& failure) {
        if (failure.GetCode() != EEXIST)
            throw RemovableMediaDeviceError_t(GLO_UNIT("GDX_RemovableMediaXferThread", 380), failure.GetCode());
    }
}

std::uint64_t OldImageSize(const std::filesystem::path& imagePath)
{
    try {
        win::File_t image(imagePath, win::GenericRead, win::OpenExisting, win::FileAttributeNormal,
                          win::FileShareRead | win::FileShareWrite);
        return image.GetLength();
    } catch (const win::FileError_t& failure) {
        if (failure.GetCode() == ENOENT)
            return 0;
        // Something in the image's place that is no file: the drive's own failure, told as such.
        if (failure.GetCode() == os::NotARegularFile)
            throw RemovableMediaDeviceError_t(GLO_HERE, failure.GetCode());
        throw;
    }
}

std::uint64_t Available(const std::filesystem::path& drive, std::uint64_t oldSize)
{
    return win::GetFreeDiskSpace(drive) + oldSize;
}

std::uint32_t CappedRoom(std::uint64_t available)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(available, 0xFFFFFFFFu));
}

void CopyImage(const std::filesystem::path& builtImage, const std::filesystem::path& imagePath,
               const std::filesystem::path& drive, Progress_t& progress, thr::Event_t& abort)
{
    win::File_t source(builtImage, win::GenericRead, win::OpenExisting, win::FileAttributeNormal,
                       win::FileShareRead | win::FileShareWrite);
    const std::uint64_t size = source.GetLength();
    // Images are laid out for at most 4 GiB; the count of the bar is 32 bits.
    if (size > 0xFFFFFFFFu)
        throw glo::OutOfRange_t(GLO_HERE);

    // The old image goes first only when the new one fits in its room and not beside it; an
    // image that fits in neither leaves the old one alone.
    const std::uint64_t oldSize = OldImageSize(imagePath);
    const std::uint64_t free = win::GetFreeDiskSpace(drive);
    if (size > free && size - free > oldSize)
        throw RemovableMediaDeviceError_t(GLO_HERE, ENOSPC);
    if (oldSize != 0 && size > free) {
        progress.SetPhase(RemovableMonitor_t::PhaseDeleteOld, 0);
        try {
            win::DeleteFile(imagePath);
        } catch (const win::FileError_t& failure) {
            if (failure.GetCode() != ENOENT)
                throw RemovableMediaDeviceError_t(GLO_UNIT("GDX_RemovableMediaXferThread", 519), failure.GetCode());
        }
    }

    progress.SetPhase(RemovableMonitor_t::PhaseCopy, static_cast<std::uint32_t>(size));
    os::AtomicFile_t image;
    if (const int code = image.CreateForUser(imagePath, 0644))
        throw RemovableMediaDeviceError_t(GLO_UNIT("GDX_RemovableMediaXferThread", 550),
                                          static_cast<std::uint32_t>(code));
    bool cancelled = false;
    for (std::uint64_t copied = 0; copied < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - copied));
        std::size_t got = 0;
        if (const int code = image.CopyFrom(source.Descriptor(), want, got))
            throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
        // The desktop file ended before its size: the image on the drive would be cut short.
        if (got == 0)
            throw win::FileError_t(GLO_HERE, EIO);
        progress.Add(static_cast<std::uint32_t>(got));
        copied += got;
        if (copied < size && abort.IsSet()) {
            cancelled = true;
            break;
        }
    }
    if (cancelled) {
        image.Discard();
    } else {
        // What the drive holds must be the whole image before it takes the image's name.
        win::FoundFile_t written;
        written.Find(image.TemporaryPath());
        if (written.IsEmpty() || written.GetData().size != size)
            throw win::FileError_t(GLO_HERE, EIO);
        if (const int code = image.Commit())
            throw win::FileError_t(GLO_HERE, static_cast<std::uint32_t>(code));
    }

    progress.SetPhase(RemovableMonitor_t::PhaseSecure, 0);
    source.Close();
    try {
        win::TestVolumeLock(drive);
    } catch (const win::Error_t&) {
        thr::Delay(kSecureWaitMs, abort);
    }
    // A cancelled copy never reaches the done phase.
    if (cancelled)
        throw glo::Terminate_t(GLO_HERE);
}

} // namespace removable

void RemovableMediaTransfer(RemovableMediaXferThread_t& context) noexcept
{
    const tui::LadderLines_t lines(GLO_UNIT("GDX_RemovableMediaXferThread", 192),
                                   {211, 220, 229, 238, 248, 257, 266, 275, 285, 294, 303, 312, 321, 330, 339}, 348);
    tui::RunWorkerLadder(lines, context.accessPoint, context.dialog, [&] { return MessageRows(context); },
                         [&] { Run(context); });
}

unsigned RemovableMediaTransferThreadEntry(void* startRecord)
{
    return tui::RunWorkerThread<RemovableMediaXferParams_t>(
        startRecord,
        [](RemovableMediaXferParams_t& params, dio::UIAccessPoint_t& accessPoint, tui::WorkerProxies_t& proxies) {
            glo::Verify(params.database != nullptr, GLO_UNIT("GDX_RemovableMediaXferThread", 48));
            RemovableMediaXferThread_t context{accessPoint,      proxies.progress, proxies.box,    *params.database,
                                               params.direction, params.drive,     params.workFile};
            RemovableMediaTransfer(context);
        });
}

} // namespace gdx
