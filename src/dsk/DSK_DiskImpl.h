/*
 * Holds what one disk needs between calls: a reference to the medium, which it does not own, its
 * own copy of the first image sector, a cache capacity, up to four owned partitions, and flags for
 * an added checksum and for being closed.
 */
#pragma once
// The state behind a dsk::Disk_t: the medium, the first image sector and the partitions.

#include "dsk/DSK_FirstImageSector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace dsk {

class Media_t;
class PrivPartition_t;
struct SectorCount_t;

class DiskImpl_t {
public:
    DiskImpl_t(Media_t& media, std::uint32_t cacheCapacity, const FirstImageSector_t& sector);
    DiskImpl_t(const DiskImpl_t&) = delete;
    DiskImpl_t& operator=(const DiskImpl_t&) = delete;
    ~DiskImpl_t();

    std::size_t GetPartitionCount() const;
    PrivPartition_t& GetPartition(std::size_t index);
    PrivPartition_t& CreatePartition(const std::string& label, const SectorCount_t& size);
    // Answers from the sector copy, so partitions added through m_sector are already counted.
    std::uint64_t GetUnpartitionedSectors() const { return m_sector.GetUnpartitionedSectors(); }
    void ShrinkLastPartition();
    const FirstImageSector_t& GetSector() const { return m_sector; }
    std::uint64_t GetWrittenEnd() const;
    Media_t& GetMedia() const { return m_media; }
    void Close();
    bool IsClosed() const { return m_closed; }

private:
    void WriteHeader(std::size_t index);

    Media_t& m_media;
    std::uint32_t m_cacheCapacity;
    FirstImageSector_t m_sector;
    // Four slots, each owning at most one partition.
    std::array<std::unique_ptr<PrivPartition_t>, 4> m_partitions;
    bool m_checksumAdded = false;
    std::uint64_t m_writtenEnd = 0; // of the first sector, and of partitions released

    bool m_closed = false;
};

} // namespace dsk
