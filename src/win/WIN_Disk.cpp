/*
 * Answers two questions about the volume holding a folder on Linux: its free and total space from
 * statvfs, and whether a removable drive can be taken out, found by scanning /proc for processes
 * that use the folder's device. The free functions forward to Volumes(), which returns the object
 * a VolumesOverride_t put in place or else a process-wide default, so a test can replace both
 * answers. TestVolumeLock checks removability through /sys first, then polls
 * ProcessesHoldingVolume and flushes the file system once nothing holds it.
 */
#include "win/WIN_Disk.h"

#include "os/OS_Descriptor.h"
#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_FileStream.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

// Whether the block device behind `folder` is a removable one (a card reader, a USB stick).
bool IsRemovable(const std::filesystem::path& folder)
{
    struct stat info {};
    if (os::System().Stat(folder.c_str(), &info) != 0)
        throw FileError_t(GLO_UNIT("WIN_File", 35));
    // The device number of the folder's file system, e.g. 8:17, names its entry under
    // /sys/dev/block.
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    // A partition keeps the flag on its disk, one level up.
    for (const char* flag : {"/removable", "/../removable"}) {
        FileInputStream_t file(device + flag);
        int value = 0;
        // A flag file that cannot be read falls through to the next; when neither can, the drive
        // counts as fixed.
        if (file >> value)
            return value == 1;
    }
    return false;
}

} // namespace

namespace {
std::atomic<Volumes_t*> s_volumes{nullptr};
} // namespace

Volumes_t& Volumes() noexcept
{
    // Never destroyed: threads may still ask while the process ends.
    static Volumes_t* real = new Volumes_t;
    Volumes_t* current = s_volumes.load(std::memory_order_acquire);
    // Acquire pairs with the exchange and release of VolumesOverride_t, so an installed double is
    // seen fully built.
    return current != nullptr ? *current : *real;
}

VolumesOverride_t::VolumesOverride_t(Volumes_t& replacement) noexcept
    : m_previous(s_volumes.exchange(&replacement, std::memory_order_acq_rel))
{
}

VolumesOverride_t::~VolumesOverride_t() { s_volumes.store(m_previous, std::memory_order_release); }

DiskSpace_t GetDiskSpace(const std::filesystem::path& folder) { return Volumes().GetDiskSpace(folder); }

void TestVolumeLock(const std::filesystem::path& folder) { Volumes().TestVolumeLock(folder); }

DiskSpace_t Volumes_t::GetDiskSpace(const std::filesystem::path& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        throw Error_t(GLO_UNIT("WIN_Utilities", 47));
    // Blocks free to unprivileged users times the fragment size, e.g. 1000 × 4096 gives 4096000
    // bytes.
    return DiskSpace_t{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                       static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

std::uint64_t GetFreeDiskSpace(const std::filesystem::path& folder)
{
    return GetDiskSpace(folder).availableToUser;
}

std::vector<int> ProcessesHoldingVolume(const std::filesystem::path& folder)
{
    os::System_t& system = os::System();
    struct stat drive {};
    if (system.Stat(folder.c_str(), &drive) != 0)
        throw FileError_t(GLO_UNIT("WIN_File", 35));
    const auto onDrive = [&](const std::filesystem::path& path) {
        struct stat info {};
        return system.Stat(path.c_str(), &info) == 0 && info.st_dev == drive.st_dev;
    };
    // A mapping names its file's device as "major:minor" in hexadecimal.
    char device[32];
    // Device 8:17 becomes " 08:11 "; the surrounding blanks make it match the device field of a
    // maps line, not part of an address or inode.
    std::snprintf(device, sizeof device, " %02x:%02x ", major(drive.st_dev), minor(drive.st_dev));

    std::vector<int> holders;
    std::vector<std::filesystem::path> processes;
    os::ListFolder("/proc", processes); // the processes that could be seen
    const int self = static_cast<int>(::getpid());
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& process : processes) {
        char* end = nullptr;
        const long pid = std::strtol(process.c_str(), &end, 10);
        // Only all-digit names are processes; this process is skipped so its own handles on the
        // folder do not count.
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        const std::filesystem::path base = "/proc" / process;
        // The cheap working-folder and root checks come first; the descriptor list and the maps
        // file are read only when those fail.
        bool holds = onDrive(base / "cwd") || onDrive(base / "root");
        if (!holds) {
            os::ListFolder(base / "fd", files);
            holds = std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
                // A descriptor that cannot be followed or stat'ed counts as not on the drive.
                return file.native()[0] != '.' && onDrive(base / "fd" / file);
            });
        }
        if (!holds) {
            FileInputStream_t maps(base / "maps");
            for (std::string line; !holds && std::getline(maps, line);)
                holds = line.find(device) != std::string::npos;
        }
        if (holds)
            holders.push_back(static_cast<int>(pid));
    }
    return holders;
}

void Volumes_t::TestVolumeLock(const std::filesystem::path& folder)
{
    if (!IsRemovable(folder))
        return;
    // The sleep follows every failed attempt, the fourth too, so the wait before the error is up
    // to 2 seconds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (ProcessesHoldingVolume(folder).empty()) {
            // A descriptor on the folder itself, so that syncfs flushes the file system holding
            // it; its result is not checked.
            const os::Descriptor_t opened(os::System().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
            if (!opened.IsValid())
                throw FileError_t(GLO_UNIT("WIN_File", 35));
            ::syncfs(opened.Get());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    throw Error_t(GLO_UNIT("WIN_Utilities", 531), EBUSY);
}

} // namespace win
