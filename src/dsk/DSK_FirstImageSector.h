#pragma once
// Sector 0 of a map image: the header, partition 0's boot record at 64, the partition table
// at 446 and the 0xAA55 mark at 510.

#include "dsk/DSK_BootRecord.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionDescriptor.h"

#include <array>
#include <cstdint>
#include <string>

namespace dsk {

class Media_t;

// One reading of the local clock.
struct DateTime_t {
    std::uint16_t year = 0; // full year
    std::uint8_t month = 0; // 1..12
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;

    static DateTime_t LocalNow();
};

// Packs up to 12 characters as (c - 0x20) in 6 bits each into the 9 bytes at field
// (field[8], field[7], field[6] hold characters 0..3 as one big-endian 24-bit number, and so
// on downwards); only the bits of the characters given change.
void PackSixBitText(const std::string& text, std::uint8_t* field);

class FirstImageSector_t {
public:
    static constexpr std::size_t kSize = 512;

    // A fresh sector: header from the clock, no boot record, no partition, the mark.
    static FirstImageSector_t CreateNew(const Geometry_t& geometry, bool dsdImage);
    static FirstImageSector_t CreateNew(const Geometry_t& geometry, bool dsdImage, const DateTime_t& now);
    // Reads sector 0 of the medium, unscrambles it and checks it (dsk::BadStream_t).
    static FirstImageSector_t Read(Media_t& media);
    // The same from 512 stored bytes.
    static FirstImageSector_t FromStoredBytes(const std::uint8_t* stored);

    FirstImageSector_t(const FirstImageSector_t&) = default;
    FirstImageSector_t& operator=(const FirstImageSector_t&) = default;

    const Geometry_t& GetGeometry() const { return m_geometry; }
    // 0 for a new image; the key a stored image was scrambled with.
    std::uint8_t GetXorByte() const { return m_xorByte; }

    std::size_t GetPartitionCount() const;
    // index below the count is asserted.
    PartitionDescriptor_t GetPartition(std::size_t index) const;
    void ResizePartition(std::size_t index, std::uint32_t sectors);
    std::uint64_t GetUnpartitionedSectors() const;
    // dsk::DiskFull_t when n sectors do not fit; otherwise appends an entry and sets the update flag.
    void AddPartition(std::uint32_t n);

    BootRecord_t GetBootRecord() const { return BootRecord_t::FromBytes(&m_bytes[kBootRecordOffset]); }
    void SetBootRecord(const BootRecord_t& record);

    bool IsUpdateFlagClear() const { return (m_bytes[14] & 1) == 0; }
    bool IsDsdImage() const;
    std::uint8_t GetChecksumByte() const { return m_bytes[15]; }
    void AddToChecksum(std::uint8_t delta) { m_bytes[15] = static_cast<std::uint8_t>(m_bytes[15] + delta); }

    // The plain (unscrambled) sector.
    const std::array<std::uint8_t, kSize>& Bytes() const { return m_bytes; }

private:
    FirstImageSector_t(const std::array<std::uint8_t, kSize>& bytes, const Geometry_t& geometry, std::uint8_t xorByte)
        : m_bytes(bytes), m_geometry(geometry), m_xorByte(xorByte)
    {
    }

    std::array<std::uint8_t, kSize> m_bytes;
    Geometry_t m_geometry;
    std::uint8_t m_xorByte;
};

} // namespace dsk
