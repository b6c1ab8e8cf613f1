/*
 * Builds, loads, checks and reads the partition boot record as a 67-byte array, with u16 fields
 * stored through the little-endian bin helpers. A record copied in with FromBytes holds raw bytes,
 * so Check must pass before BlockSize is trusted, since Check bounds both shift exponents.
 */
#include "dsk/DSK_BootRecord.h"

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>

namespace dsk {

namespace {
constexpr char kMakerSignature[6] = {'K', 'O', 'R', 'V', 'E', 'L'};
constexpr std::uint8_t kHeaderSectors = 2;
} // namespace

BootRecord_t::BootRecord_t(const std::string& label, const Geometry_t& geometry, std::uint8_t blockExponent,
                           std::uint16_t blockCount)
{
    GLO_VERIFY(blockExponent <= kMaxBlockExponent);
    m_bytes.fill(0);
    m_bytes[0] = kHeaderSectors;
    std::memcpy(&m_bytes[1], kMakerSignature, sizeof kMakerSignature);
    // Example: a 12-character label becomes those 12 plus 38 blanks; its first 20 go at +9 and the
    // other 30 at +37, around the geometry fields at +29 to +36.
    std::string padded = label.substr(0, kLabelLength);
    padded.resize(kLabelLength, ' ');
    std::memcpy(&m_bytes[9], padded.data(), 20);
    std::memcpy(&m_bytes[37], padded.data() + 20, 30);
    bin::PutU16(&m_bytes[29], geometry.Heads());
    bin::PutU16(&m_bytes[31], geometry.SectorsPerTrack());
    m_bytes[33] = kSectorExponent;
    m_bytes[34] = blockExponent;
    bin::PutU16(&m_bytes[35], blockCount);
}

BootRecord_t BootRecord_t::FromBytes(const std::uint8_t* source)
{
    BootRecord_t record;
    // Copies exactly 67 bytes, so source must hold that many; nothing is validated until Check.
    std::copy_n(source, kBootRecordSize, record.m_bytes.begin());
    return record;
}

void BootRecord_t::Check() const
{
    // The sector exponent is pinned before any shift uses it.
    if (SectorExponent() != kSectorExponent)
        throw BadStream_t(GLO_HERE);
    // With the sector exponent pinned at 9, a block exponent of at most 15 keeps the shift in
    // BlockSize at 24 or less, inside 32 bits.
    if (BlockExponent() > kMaxBlockExponent)
        throw BadStream_t(GLO_HERE);
    if (std::memcmp(&m_bytes[1], kMakerSignature, sizeof kMakerSignature) != 0)
        throw BadStream_t(GLO_HERE);
}

std::uint16_t BootRecord_t::Heads() const { return bin::GetU16(&m_bytes[29]); }
std::uint16_t BootRecord_t::SectorsPerTrack() const { return bin::GetU16(&m_bytes[31]); }
std::uint16_t BootRecord_t::BlockCount() const { return bin::GetU16(&m_bytes[35]); }
void BootRecord_t::SetBlockCount(std::uint16_t count) { bin::PutU16(&m_bytes[35], count); }

std::string BootRecord_t::GetLabel() const
{
    // All 50 characters come back, trailing blanks included, as the constructor padded them.
    std::string label(reinterpret_cast<const char*>(&m_bytes[9]), 20);
    label.append(reinterpret_cast<const char*>(&m_bytes[37]), 30);
    return label;
}

} // namespace dsk
