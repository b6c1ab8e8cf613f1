#pragma once
// The removable-drive transfer on a worker thread behind its dialog: a receive reads the
// desktop mapping product's data file out of the map image on the drive into an emptied
// database; a send replaces the drive's map image by one built on the desktop. A monitor thread
// shows the phases.

#include "dio/DIO_AccessPoint.h"
#include "gdx/GDX_RemovableMediaProgressThread.h"
#include "tui/TUI_ProgressDlgIntf.h"
#include "win/WIN_Exception.h"

#include <cstdint>
#include <filesystem>

namespace gdb {
class Database_t;
}

namespace gdx {

// The heap record the dialog hands to its worker, which copies and frees it.
struct RemovableMediaXferParams_t {
    gdb::Database_t* database = nullptr;
    int direction = 0; // 0 send, anything else receive
    std::filesystem::path drive;
    std::filesystem::path workFile;
};

// A failure on the drive itself, with the system's code (ENOENT: the drive is gone,
// ECANCELED: the operation was cancelled).
class RemovableMediaDeviceError_t : public win::Error_t {
public:
    RemovableMediaDeviceError_t(const char* sourceFile, int line, std::uint32_t code)
        : win::Error_t(sourceFile, line, code)
    {
    }
};

// The worker's context, on its stack for the length of the transfer.
struct RemovableMediaXferThread_t {
    dio::UIAccessPoint_t& accessPoint;
    tui::ProgressDlgIntf_t& dialog;
    tui::MessageBoxIntf_t& box;
    gdb::Database_t& database;
    int direction;
    std::filesystem::path drive;
    std::filesystem::path workFile;
};

// The thread procedure the dialog starts.
unsigned RemovableMediaTransferThreadEntry(void* startRecord);
// The transfer with its catch ladder; never raises.
void RemovableMediaTransfer(RemovableMediaXferThread_t& context) noexcept;

// The steps of a send around the image build, each usable on its own.
namespace removable {

using Progress_t = RemovableMediaProgressThread_t::Progress_t;

// Makes the drive's "korvel" folder when it is not there; RemovableMediaDeviceError_t.
void PrepareFolder(const std::filesystem::path& drive);
// The size of the image on the drive, 0 when there is none; file failures pass on.
std::uint64_t OldImageSize(const std::filesystem::path& imagePath);
// The room a send has: the drive's free space and the image it replaces.
std::uint64_t Available(const std::filesystem::path& drive, std::uint64_t oldSize);
// The sizes the size message and the image geometry take: the room, at most 0xFFFFFFFF.
std::uint32_t CappedRoom(std::uint64_t available);

// Replaces the drive's image by the built one. The copy goes to a temporary name beside the
// image, is flushed, its size checked, and renamed over the image; only when it fits in the old
// image's room and not beside it is the old one deleted first (phase 4); one that fits in
// neither is RemovableMediaDeviceError_t ENOSPC with the old image kept. Phase 3 counts the bytes
// copied. A cancel (the abort event, polled after each chunk) removes the partial copy; then, as
// after a copy, phase 6 secures the drive (a volume that cannot be secured is given 20 seconds,
// cut short by the abort event), and a cancelled copy ends in glo::Terminate_t. A failure
// removes the partial copy too: no file cut short ever bears the image's name.
void CopyImage(const std::filesystem::path& builtImage, const std::filesystem::path& imagePath,
               const std::filesystem::path& drive, Progress_t& progress, thr::Event_t& abort);

} // namespace removable

} // namespace gdx
