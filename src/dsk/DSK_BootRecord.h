#pragma once
// The 67-byte boot record at offset 64 of every partition's header sector.
//
//   +0  header sectors (2)       +29 heads, u16             +35 block count, u16
//   +1  "KORVEL"                 +31 sectors per track, u16 +37 label characters 20..49
//   +7  reserved u16             +33 sector exponent (9)
//   +9  label characters 0..19   +34 block exponent e: a block is 2^e sectors

#include "dsk/DSK_Geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace dsk {

constexpr std::size_t kBootRecordSize = 67;
constexpr std::size_t kBootRecordOffset = 64;
constexpr std::size_t kLabelLength = 50;
constexpr std::uint8_t kSectorExponent = 9;
// Largest block exponent accepted: 2^15 sectors make 16 MiB blocks, far beyond any partition
// this system lays out; anything larger in an image is taken as damage, not as an allocation.
constexpr std::uint8_t kMaxBlockExponent = 15;

class BootRecord_t {
public:
    BootRecord_t() { m_bytes.fill(0); }
    // A new partition's record; the label is cut to 50 characters or padded with blanks.
    BootRecord_t(const std::string& label, const Geometry_t& geometry, std::uint8_t blockExponent,
                 std::uint16_t blockCount);
    static BootRecord_t FromBytes(const std::uint8_t* bytes);

    // Checks of a stored record; dsk::BadStream_t when one fails.
    void Check() const;

    std::uint8_t HeaderSectors() const { return m_bytes[0]; }
    std::uint16_t Heads() const;
    std::uint16_t SectorsPerTrack() const;
    std::uint8_t SectorExponent() const { return m_bytes[33]; }
    std::uint8_t BlockExponent() const { return m_bytes[34]; }
    std::uint16_t BlockCount() const;
    void SetBlockCount(std::uint16_t count);
    std::string GetLabel() const;
    // Bytes per block; only meaningful for a record that passed Check or was built here.
    std::uint32_t BlockSize() const { return std::uint32_t{1} << (SectorExponent() + BlockExponent()); }

    const std::uint8_t* Bytes() const { return m_bytes.data(); }

private:
    std::array<std::uint8_t, kBootRecordSize> m_bytes;
};

} // namespace dsk
