#pragma once
// Free space of a volume and the removable-drive test.

#include <cstdint>
#include <string>

namespace win {

struct DiskSpace_t {
    std::uint64_t availableToUser;
    std::uint64_t totalBytes;
};

// The volume that holds `folder`. Failure: win::Error_t ("WIN_Utilities", 47).
DiskSpace_t GetDiskSpace(const std::string& folder);
std::uint64_t GetFreeDiskSpace(const std::string& folder);

// Proves that what was written to the removable drive mounted at (or holding) `folder` has
// reached it, so that the medium can be taken out: the drive's file system is flushed, up to
// 4 attempts 500 ms apart; all failing raises win::Error_t ("WIN_Utilities", 531). A folder
// on a fixed disk returns at once.
void TestVolumeLock(const std::string& folder);

// The two questions above go to this object, so that a test can answer them for a folder that
// serves as a drive: free space of its choosing, a volume that cannot be secured.
class Volumes_t {
public:
    virtual ~Volumes_t() = default;
    virtual DiskSpace_t GetDiskSpace(const std::string& folder);
    virtual void TestVolumeLock(const std::string& folder);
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
