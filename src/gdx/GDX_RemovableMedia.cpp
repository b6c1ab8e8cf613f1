/*
 * Locates the map folder and image on a removable drive and runs the drive's sends and receives.
 * Folder and image names are matched ignoring letter case, and the exact name wins. Send and
 * Receive both go through Transfer, which starts a temporary work file and a modal progress
 * dialog. OnInitDialog starts the worker thread with a heap record that the worker frees. Receive
 * replaces the database that any earlier Receive returned. GetMapCapacity adds the current image
 * size to the drive's free space.
 */
#include "gdx/GDX_RemovableMedia.h"

#include "gdb/GDB_Database.h"
#include "gdx/GDX_DeviceDatabase.h"
#include "gdx/GDX_NoCase.h"
#include "gdx/GDX_RemovableMediaXferThread.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_SmartTempFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace gdx {

namespace {

// The entry of the folder that is `name` ignoring case: the exact name when it is there, else
// the first match in byte order, else `name`.
// The entry of the folder that is `name` ignoring case, in the folder: the exact name when it is
// there, else the first match in byte order, else `name`.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code error;
    std::string found;
    // A folder that is missing or cannot be read sets the error, which ends the loop with no
    // match, so `name` is returned unchanged.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().native();
        if (entry == name)
            return folder / name;
        // With entries "KORVEL" and "Korvel" and name "korvel", "KORVEL" is kept, because 'O'
        // (0x4F) sorts before 'o' (0x6F).
        if (SameNameNoCase(entry, name) && (found.empty() || entry < found))
            found = entry;
    }
    return folder / (found.empty() ? name : found);
}

} // namespace

std::filesystem::path RemovableMediaFolder(const std::filesystem::path& drive)
{
    // "/media/CARD/" and "/media/CARD" are the same drive.
    std::filesystem::path root = drive;
    // A bare root such as "/" has no relative path and is kept as it is.
    if (!root.has_filename() && root.has_relative_path())
        root = root.parent_path();
    return FindNoCase(root, "korvel");
}

std::filesystem::path RemovableMediaImagePath(const std::filesystem::path& drive)
{
    return FindNoCase(RemovableMediaFolder(drive), "ztilesup.img");
}

RemovableMedia_t::RemovableMedia_t(const std::filesystem::path& drive, const std::string& displayName)
    : m_drive(drive), m_name(displayName)
{
}

RemovableMedia_t::~RemovableMedia_t() = default;

const std::set<int>& RemovableMedia_t::GetDataTypes() const
{
    static const std::set<int> types{0, 4, 23};
    return types;
}

void RemovableMedia_t::Send(gdb::Database_t& database, const std::set<int>&) { Transfer(0, database); }

gdb::Database_t* RemovableMedia_t::Receive(const std::set<int>&)
{
    // The database from an earlier Receive is destroyed here, so a pointer it returned is no
    // longer valid.
    m_database.reset();
    m_database = NewDeviceDatabase();
    Transfer(1, *m_database);
    m_database->EndTransaction();
    return m_database.get();
}

std::uint64_t RemovableMedia_t::GetMapCapacity()
{
    std::uint64_t existing = 0;
    try {
        win::File_t image(RemovableMediaImagePath(m_drive), win::GenericRead, win::OpenExisting,
                          win::FileAttributeNormal, win::FileShareRead | win::FileShareWrite);
        existing = image.GetLength();
    } catch (const win::FileError_t& failure) {
        // A missing image (ENOENT) or a missing folder (ENOTDIR) counts as size 0, and the
        // capacity is then only the free space.
        if (failure.GetCode() != ENOENT && failure.GetCode() != ENOTDIR)
            throw glo::CommunicationsError_t(GLO_HERE, {});
    }
    std::uint64_t free = 0;
    try {
        free = win::GetFreeDiskSpace(m_drive);
    } catch (const win::Error_t&) {
        throw glo::CommunicationsError_t(GLO_HERE, {});
    }
    // For a 300 MB image and 700 MB free, the result is 1000 MB, because the send may overwrite
    // the old image.
    return existing + free;
}

void RemovableMedia_t::Transfer(int direction, gdb::Database_t& database)
{
    // The temporary file exists only until Transfer returns, which is after the modal dialog has
    // closed.
    const win::SmartTempFile_t workFile(win::ApplicationTempFolder(), "tmp", 0);
    RemovableMediaXferDialog_t dialog(direction, workFile.GetName(), database, m_drive);
    // Any close other than OK, such as a cancel or a failed worker, raises IncompleteTransfer_t.
    if (dialog.DoModal() != tui::IdOk)
        throw IncompleteTransfer_t(GLO_HERE);
}

RemovableMediaXferDialog_t::RemovableMediaXferDialog_t(int direction, const std::filesystem::path& workFile,
                                                       gdb::Database_t& database, const std::filesystem::path& drive)
    : tui::ProgressDlg_t(0, 0, tui::TransferDialogTemplate, std::make_unique<err::FatalDialog_t>()),
      m_direction(direction), m_workFile(workFile), m_database(&database), m_drive(drive)
{
}

RemovableMediaXferDialog_t::~RemovableMediaXferDialog_t()
{
    // Destructors must not throw, so any failure while stopping the worker is swallowed.
    try {
        StopWorker();
    } catch (...) {
    }
}

bool RemovableMediaXferDialog_t::OnInitDialog()
{
    tui::ProgressDlg_t::OnInitDialog();
    // String 5731 is the send title; any other direction uses 5732.
    SetTitle(glo::StringResource_t(m_direction == 0 ? 5731 : 5732, GLO_HERE));
    SetItemText(tui::ItemStatusText, glo::StringResource_t(5786, GLO_HERE));
    auto params = std::make_unique<RemovableMediaXferParams_t>(
        RemovableMediaXferParams_t{m_database, m_direction, m_drive, m_workFile});
    // The worker runs against this dialog's window and reaches it through dio::ProxyMessage.
    m_thread = std::make_unique<dio::Thread_t>(RemovableMediaTransferThreadEntry, Window(), dio::ProxyMessage,
                                               params.get(), false);
    params.release(); // the worker copies the record and frees it
    return false;
}

// Destroying the thread object is how the worker is stopped, and it waits for the thread to end.
void RemovableMediaXferDialog_t::StopWorker() { m_thread.reset(); }

} // namespace gdx
