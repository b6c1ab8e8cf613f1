#pragma once
// A double of the volumes that answers every free-space question with the same room, for the
// workers' checks of the room on the desktop. Install it with win::VolumesOverride_t.

#include "win/WIN_Disk.h"

#include <cstdint>
#include <string>

namespace test {

class Room_t : public win::Volumes_t {
public:
    explicit Room_t(std::uint64_t free) : m_free(free) {}
    win::DiskSpace_t GetDiskSpace(const std::filesystem::path&) override { return {m_free, m_free}; }

private:
    std::uint64_t m_free;
};

} // namespace test
