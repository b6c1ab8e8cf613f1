#pragma once
// Free space of a volume and the removable-drive test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win {

struct DiskSpace_t {
    std::uint64_t availableToUser;
    std::uint64_t totalBytes;
};

// The volume that holds `folder`. Failure: win::Error_t ("WIN_Utilities", 47).
DiskSpace_t GetDiskSpace(const std::filesystem::path& folder);
std::uint64_t GetFreeDiskSpace(const std::filesystem::path& folder);

// Proves that no other program holds the removable drive mounted at (or holding) `folder`, so
// that the medium can be taken out, and flushes what was written to it: up to 4 attempts 500 ms
// apart; a drive still held after the fourth raises win::Error_t ("WIN_Utilities", 531, EBUSY).
// A folder on a fixed disk returns at once. Linux has no volume lock: a program holds the drive
// when one of its open files, its memory-mapped files, its working folder or its root folder
// lies on the drive's file system. Only processes this user may look into are seen.
void TestVolumeLock(const std::filesystem::path& folder);

// The two questions above go to this object, so that a test can answer them for a folder that
// serves as a drive: free space of its choosing, a volume that cannot be secured.
// The processes other than this one that hold a file, a mapping, the working folder or the root
// folder on the file system of `folder`, as far as this user can see them.
std::vector<int> ProcessesHoldingVolume(const std::filesystem::path& folder);

class Volumes_t {
public:
    virtual ~Volumes_t() = default;
    virtual DiskSpace_t GetDiskSpace(const std::filesystem::path& folder);
    virtual void TestVolumeLock(const std::filesystem::path& folder);
};

Volumes_t& Volumes() noexcept;

// Puts a double in place for its own lifetime; installed before and removed after the threads
// that use it.
class VolumesOverride_t {
public:
    explicit VolumesOverride_t(Volumes_t& replacement) noexcept;
    ~VolumesOverride_t();
    VolumesOverride_t(const VolumesOverride_t&) = delete;
    VolumesOverride_t& operator=(const VolumesOverride_t&) = delete;

private:
    Volumes_t* m_previous;
};

} // namespace win
