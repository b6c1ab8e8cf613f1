#pragma once
// One 16-byte entry of the partition table and its CHS addresses.
//
//   +0 boot indicator (0)   +1 CHS of the first sector   +4 type (0)
//   +5 CHS of the last sector   +8 first sector (LBA), u32   +12 sector count, u32

#include "dsk/DSK_Geometry.h"

#include <array>
#include <cstdint>

namespace dsk {

constexpr std::size_t kPartitionDescriptorSize = 16;
// LBAs this system encodes stay below the largest geometry it computes.
constexpr std::uint64_t kMaxEncodableLba = 0x800000;

// byte 0 head; byte 1 sector (1-based) in bits 0..5 and cylinder bits 8..9 in bits 6..7;
// byte 2 cylinder bits 0..7.
class ChsAddress_t {
public:
    ChsAddress_t() = default;
    static ChsAddress_t FromLba(std::uint64_t lba, const Geometry_t& geometry);
    static ChsAddress_t FromBytes(const std::uint8_t* bytes);

    // The LBA the address names; a sector number of 0 yields one below the cylinder's start,
    // so the result is signed and any comparison with a real LBA fails.
    std::int64_t ToLba(const Geometry_t& geometry) const;
    void Store(std::uint8_t* bytes) const;

private:
    std::array<std::uint8_t, 3> m_bytes{};
};

class PartitionDescriptor_t {
public:
    PartitionDescriptor_t() { m_bytes.fill(0); }
    // A used entry for sectors first..first+count-1 (count > 0).
    PartitionDescriptor_t(std::uint32_t firstLba, std::uint32_t count, const Geometry_t& geometry);
    static PartitionDescriptor_t FromBytes(const std::uint8_t* bytes);

    std::uint8_t BootIndicator() const { return m_bytes[0]; }
    std::uint8_t Type() const { return m_bytes[4]; }
    ChsAddress_t FirstChs() const { return ChsAddress_t::FromBytes(&m_bytes[1]); }
    ChsAddress_t LastChs() const { return ChsAddress_t::FromBytes(&m_bytes[5]); }
    std::uint32_t FirstLba() const;
    std::uint32_t SectorCount() const;
    bool IsUsed() const { return SectorCount() != 0; }

    // New count m: the last address becomes that of first + m - 1; the first address stays.
    void Resize(std::uint32_t count, const Geometry_t& geometry);
    void Store(std::uint8_t* bytes) const;

private:
    std::array<std::uint8_t, kPartitionDescriptorSize> m_bytes;
};

} // namespace dsk
