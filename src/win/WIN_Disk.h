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

} // namespace win
