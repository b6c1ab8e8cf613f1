#pragma once
// Cylinder/head/sector geometry of a map image.

#include <cstdint>

namespace dsk {

// Limits of the geometry fields: a CHS address keeps the sector number in 6 bits, the head in
// one byte and the cylinder in 10 bits.
constexpr std::uint32_t kMaxSectorsPerTrack = 63;
constexpr std::uint32_t kMaxHeads = 256;
constexpr std::uint32_t kMaxCylinders = 1024;
constexpr std::uint32_t kSectorSize = 512;

class Geometry_t {
public:
    // Every field must be non-zero and within the limits above (the program's own values;
    // geometry read from an image is checked before one is built).
    Geometry_t(std::uint8_t sectorsPerTrack, std::uint16_t heads, std::uint16_t cylinders);

    std::uint8_t SectorsPerTrack() const noexcept { return m_sectorsPerTrack; }
    std::uint16_t Heads() const noexcept { return m_heads; }
    std::uint16_t Cylinders() const noexcept { return m_cylinders; }
    std::uint32_t SectorsPerCylinder() const noexcept
    {
        return std::uint32_t{m_sectorsPerTrack} * m_heads;
    }
    std::uint64_t CapacityInSectors() const noexcept
    {
        return std::uint64_t{SectorsPerCylinder()} * m_cylinders;
    }

    friend bool operator==(const Geometry_t&, const Geometry_t&) = default;

private:
    std::uint8_t m_sectorsPerTrack;
    std::uint16_t m_heads;
    std::uint16_t m_cylinders;
};

// The largest geometry whose capacity does not exceed byteSize / 512 sectors;
// glo::OutOfRange_t when none does (under one sector, or above 32 x 256 x 1024 sectors).
Geometry_t ComputeGeometry(std::uint64_t byteSize);

} // namespace dsk
