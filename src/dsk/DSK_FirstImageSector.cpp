/*
 * Builds, reads and edits sector 0 of a map image, kept as 512 plain bytes together with its
 * geometry and scrambling key. A new sector is filled from a geometry and a clock reading. A
 * stored sector is unscrambled first and then checked as a header, a boot record and a partition
 * table, with the boot record's geometry matched against the header's. Partition queries and edits
 * go through a PartitionRecord_t view laid over the same bytes, so every change lands directly in
 * the sector.
 */
#include "dsk/DSK_FirstImageSector.h"

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_ImageHeader.h"
#include "dsk/DSK_Media.h"
#include "dsk/DSK_PartitionRecord.h"
#include "glo/GLO_Exception.h"

#include <cstring>
#include <ctime>

namespace dsk {

DateTime_t DateTime_t::LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    DateTime_t result;
    result.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    result.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    result.day = static_cast<std::uint8_t>(local.tm_mday);
    result.hour = static_cast<std::uint8_t>(local.tm_hour);
    result.minute = static_cast<std::uint8_t>(local.tm_min);
    // tm_sec can be 60 during a leap second; it is capped at 59.
    result.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    return result;
}

void PackSixBitText(const std::string& text, std::uint8_t* field)
{
    const std::size_t n = text.size() < 12 ? text.size() : 12;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t group = i / 4;
        // Character 5, for example, is in group 1: its 24-bit value starts at field+3 and the
        // character takes bits 12..17, just below character 4 in bits 18..23.
        std::uint8_t* low = field + 6 - 3 * group; // least significant byte of the group
        std::uint32_t value = bin::GetU24(low);
        const unsigned shift = 18 - 6 * static_cast<unsigned>(i % 4);
        // The code is the character minus 0x20, kept to 6 bits: 'A' (0x41) becomes 0x21 and a
        // space becomes 0.
        const std::uint32_t code = static_cast<std::uint8_t>(text[i] - 0x20) & 0x3Fu;
        value = (value & ~(0x3Fu << shift)) | (code << shift);
        bin::PutU24(low, value);
    }
}

FirstImageSector_t FirstImageSector_t::CreateNew(const Geometry_t& geometry, bool dsdImage)
{
    return CreateNew(geometry, dsdImage, DateTime_t::LocalNow());
}

FirstImageSector_t FirstImageSector_t::CreateNew(const Geometry_t& geometry, bool dsdImage, const DateTime_t& now)
{
    // Zero-filled, so every field not set below is 0.
    std::array<std::uint8_t, kSize> b{};
    b[10] = now.month;
    b[11] = static_cast<std::uint8_t>(now.year - 1900);
    b[14] = 1;
    std::memcpy(&b[16], dsdImage ? "DSDIMG" : "DSKIMG", 6);
    bin::PutU16(&b[22], kSectorSize);
    bin::PutU16(&b[24], geometry.SectorsPerTrack());
    bin::PutU16(&b[26], geometry.Heads());
    bin::PutU16(&b[28], geometry.Cylinders());
    // Twelve spaces, each packed as code 0.
    PackSixBitText(std::string(std::strlen("xxx-xxxxx-xx"), ' '), &b[48]);
    // The year is stored twice: as its offset from 1900 at byte 11 and in full at byte 57.
    bin::PutU16(&b[57], now.year);
    b[59] = now.month;
    b[60] = now.day;
    b[61] = now.hour;
    b[62] = now.minute;
    b[63] = now.second;
    bin::PutU16(&b[510], kSectorMark);
    return FirstImageSector_t(b, geometry, 0);
}

FirstImageSector_t FirstImageSector_t::Read(Media_t& media)
{
    std::uint8_t stored[kSize];
    media.Seek(0);
    // A medium shorter than one sector is malformed.
    if (media.Read(stored, kSize) != kSize)
        throw BadStream_t(GLO_HERE);
    return FromStoredBytes(stored);
}

FirstImageSector_t FirstImageSector_t::FromStoredBytes(const std::uint8_t* stored)
{
    std::array<std::uint8_t, kSize> b;
    std::memcpy(b.data(), stored, kSize);
    // Every byte, the header included, is XORed with the key that ImageHeader_t::XorByte reads
    // from the stored bytes, and this happens before anything is checked.
    const std::uint8_t key = ImageHeader_t::XorByte(b.data());
    if (key != 0)
        for (auto& byte : b)
            byte ^= key;

    const Geometry_t geometry = ImageHeader_t::Check(b.data());
    const BootRecord_t boot = BootRecord_t::FromBytes(&b[kBootRecordOffset]);
    boot.Check();
    PartitionRecord_t(b.data()).Check(geometry);
    // The boot record and the header must agree on sectors per track and on heads.
    if (boot.SectorsPerTrack() != geometry.SectorsPerTrack() || boot.Heads() != geometry.Heads())
        throw BadStream_t(GLO_HERE);
    return FirstImageSector_t(b, geometry, key);
}

std::size_t FirstImageSector_t::GetPartitionCount() const
{
    // PartitionRecord_t takes a writable pointer; only its reading calls are used here.
    return PartitionRecord_t(const_cast<std::uint8_t*>(m_bytes.data())).Count();
}

PartitionDescriptor_t FirstImageSector_t::GetPartition(std::size_t index) const
{
    return PartitionRecord_t(const_cast<std::uint8_t*>(m_bytes.data())).GetEntry(index);
}

void FirstImageSector_t::ResizePartition(std::size_t index, std::uint32_t sectors)
{
    PartitionRecord_t table(m_bytes.data());
    PartitionDescriptor_t entry = table.GetEntry(index);
    entry.Resize(sectors, m_geometry);
    table.SetEntry(index, entry);
}

std::uint64_t FirstImageSector_t::GetUnpartitionedSectors() const
{
    const std::uint64_t used = PartitionRecord_t(const_cast<std::uint8_t*>(m_bytes.data())).UsedSectors();
    const std::uint64_t capacity = m_geometry.CapacityInSectors();
    // A table that claims more sectors than the capacity gives 0 rather than wrapping.
    return used < capacity ? capacity - used : 0;
}

void FirstImageSector_t::AddPartition(std::uint32_t n)
{
    PartitionRecord_t table(m_bytes.data());
    if (n > GetUnpartitionedSectors())
        throw DiskFull_t(GLO_HERE);
    // Beyond the addressable sectors (an image with a larger geometry than this system makes)
    // the entry could not be encoded: it does not fit either.
    if (table.UsedSectors() + n > kMaxEncodableLba)
        throw DiskFull_t(GLO_HERE);
    table.AddEntry(n, m_geometry);
    // Sets bit 0 of byte 14, the bit that IsUpdateFlagClear tests, once the entry has been added.
    m_bytes[14] |= 1;
}

void FirstImageSector_t::SetBootRecord(const BootRecord_t& record)
{
    std::memcpy(&m_bytes[kBootRecordOffset], record.Bytes(), kBootRecordSize);
}

bool FirstImageSector_t::IsDsdImage() const { return std::memcmp(&m_bytes[16], "DSDIMG", 6) == 0; }

} // namespace dsk
