#pragma once
// The partition table of the first image sector: four 16-byte entries at 446 and the
// 0xAA55 mark at 510. The used entries form a prefix of the table.

#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionDescriptor.h"

#include <cstdint>

namespace dsk {

constexpr std::size_t kPartitionTableOffset = 446;
constexpr std::size_t kMaxPartitions = 4;
constexpr std::uint16_t kSectorMark = 0xAA55;

// A view on the table inside a 512-byte sector; it owns nothing.
class PartitionRecord_t {
public:
    explicit PartitionRecord_t(std::uint8_t* sector) : m_sector(sector) {}

    // Entries before the first one with a zero count.
    std::size_t Count() const;
    // index below the count is asserted.
    PartitionDescriptor_t GetEntry(std::size_t index) const;
    void SetEntry(std::size_t index, const PartitionDescriptor_t& entry);
    std::uint64_t UsedSectors() const;

    // Appends an entry of n sectors right after the last used one.
    void AddEntry(std::uint32_t n, const Geometry_t& geometry);

    // Checks of a stored table: entries laid end to end from LBA 0 within the capacity,
    // CHS addresses that match, indicator and type 0, then the mark. dsk::BadStream_t.
    void Check(const Geometry_t& geometry) const;

private:
    std::uint8_t* EntryBytes(std::size_t index) const { return m_sector + kPartitionTableOffset + 16 * index; }

    std::uint8_t* m_sector;
};

} // namespace dsk
