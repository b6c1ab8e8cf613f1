#pragma once
// An opened map image: a host file as the medium, the container over it and its first
// partition, where every map file lives. Copies share the medium and the container; the file
// stays open while any copy (or a tile record holding one) exists.

#include "dsk/DSK_Disk.h"
#include "glo/GLO_SmartPtr.h"
#include "mpl/MPL_FileMedia.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dsk {
class Partition_t;
}

namespace thr {
class Event_t;
}

namespace mpl {

class DiskImage_t {
public:
    // An empty handle: no image, not opened.
    DiskImage_t() = default;
    // The image at path; never prompts for a missing medium (an empty prompt text).
    DiskImage_t(const std::filesystem::path& path, bool readOnly, const thr::Event_t& abortEvent, std::uint32_t cacheSize);
    // The same; a missing image on a removable or optical drive is asked for with the prompt text.
    DiskImage_t(const std::filesystem::path& path, bool readOnly, const std::string& promptText, const thr::Event_t& abortEvent,
                 std::uint32_t cacheSize);
    // The image on a medium the caller opened.
    DiskImage_t(const glo::SmartPtr_t<FileMedia_t>& medium, std::uint32_t cacheSize);

    DiskImage_t(const DiskImage_t& other) = default;
    // The old container is released before the old medium it reads from.
    DiskImage_t& operator=(const DiskImage_t& other);
    ~DiskImage_t() = default;

    // The stems of the image's ".TRE" files in name order; none: mpl::MapException_t.
    std::vector<std::string> GetMapNames() const;
    // The stems of its ".MDR" and ".SRT" files; possibly none.
    std::vector<std::string> GetMdrNames() const;
    std::vector<std::string> GetSortNames() const;

    bool IsOpened() const noexcept { return m_opened; }
    // The first partition; null in an empty handle.
    dsk::Partition_t* GetPartition() const noexcept { return m_partition; }
    const glo::SmartPtr_t<FileMedia_t>& GetMedium() const noexcept { return m_medium; }
    const glo::SmartPtr_t<dsk::Disk_t>& GetDisk() const noexcept { return m_disk; }

private:
    void Open(std::uint32_t cacheSize);
    void Reset() noexcept;
    std::vector<std::string> StemsOf(const char* extension) const;

    // Declared in this order so that the container goes before the medium under it.
    glo::SmartPtr_t<FileMedia_t> m_medium;
    glo::SmartPtr_t<dsk::Disk_t> m_disk;
    dsk::Partition_t* m_partition = nullptr;
    bool m_opened = false;
};

} // namespace mpl
