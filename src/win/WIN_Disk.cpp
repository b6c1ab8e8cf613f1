#include "win/WIN_Disk.h"

#include "os/OS_System.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

// Whether the block device behind `folder` is a removable one (a card reader, a USB stick).
bool IsRemovable(const std::string& folder)
{
    struct stat info {};
    if (os::System().Stat(folder.c_str(), &info) != 0)
        throw FileError_t("WIN_File", 35);
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
    // A partition keeps the flag on its disk, one level up.
    for (const char* flag : {"/removable", "/../removable"}) {
        std::ifstream file(device + flag);
        int value = 0;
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
    return current != nullptr ? *current : *real;
}

VolumesOverride_t::VolumesOverride_t(Volumes_t& replacement) noexcept
    : m_previous(s_volumes.exchange(&replacement, std::memory_order_acq_rel))
{
}

VolumesOverride_t::~VolumesOverride_t() { s_volumes.store(m_previous, std::memory_order_release); }

DiskSpace_t GetDiskSpace(const std::string& folder) { return Volumes().GetDiskSpace(folder); }

void TestVolumeLock(const std::string& folder) { Volumes().TestVolumeLock(folder); }

DiskSpace_t Volumes_t::GetDiskSpace(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        throw Error_t("WIN_Utilities", 47);
    return DiskSpace_t{static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
                       static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize};
}

std::uint64_t GetFreeDiskSpace(const std::string& folder)
{
    return GetDiskSpace(folder).availableToUser;
}

void Volumes_t::TestVolumeLock(const std::string& folder)
{
    if (!IsRemovable(folder))
        return;
    const int descriptor = os::System().Open(folder.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (descriptor < 0)
        throw FileError_t("WIN_File", 35);
    int code = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::syncfs(descriptor) == 0) {
            os::System().Close(descriptor);
            return;
        }
        code = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    os::System().Close(descriptor);
    throw Error_t("WIN_Utilities", 531, static_cast<std::uint32_t>(code));
}

} // namespace win
