/*
 * Recognizes and validates the image header in a raw first sector. XorByte finds the scrambling
 * byte. On an unscrambled sector, Check rejects a bad signature, sector size or geometry before
 * GetGeometry narrows the fields into a Geometry_t.
 */
#include "dsk/DSK_ImageHeader.h"

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Exception.h"

#include <cstring>

namespace dsk {

namespace {

bool IsSignature(const std::uint8_t* six)
{
    return std::memcmp(six, "DSKIMG", 6) == 0 || std::memcmp(six, "DSDIMG", 6) == 0;
}

bool IsSignatureUnder(const std::uint8_t* six, std::uint8_t key)
{
    std::uint8_t plain[6];
    for (int i = 0; i < 6; ++i)
        plain[i] = static_cast<std::uint8_t>(six[i] ^ key);
    return IsSignature(plain);
}

} // namespace

std::uint8_t ImageHeader_t::XorByte(const std::uint8_t* sector)
{
    if (IsSignature(sector + 16))
        return 0;
    // Both signatures begin with 'D', so the first stored byte XOR 'D' is the only key that could
    // yield either, and the other five bytes must agree. A sector matching neither way yields 0,
    // as a plain one does, and Check then refuses it.
    const auto key = static_cast<std::uint8_t>(sector[16] ^ 'D');
    return IsSignatureUnder(sector + 16, key) ? key : 0;
}

bool ImageHeader_t::NeedsXor(const std::uint8_t* sector) { return XorByte(sector) != 0; }

Geometry_t ImageHeader_t::Check(const std::uint8_t* sector)
{
    if (!IsSignature(sector + 16))
        throw BadStream_t(GLO_HERE);
    if (bin::GetU16(sector + 22) != kSectorSize)
        throw BadStream_t(GLO_HERE);
    const std::uint16_t spt = bin::GetU16(sector + 24);
    const std::uint16_t heads = bin::GetU16(sector + 26);
    const std::uint16_t cylinders = bin::GetU16(sector + 28);
    if (spt == 0)
        throw BadStream_t(GLO_HERE);
    if (heads == 0)
        throw BadStream_t(GLO_HERE);
    if (cylinders == 0)
        throw BadStream_t(GLO_HERE);
    // A CHS address cannot name more; a larger field is damage, refused before a geometry exists.
    if (spt > kMaxSectorsPerTrack || heads > kMaxHeads || cylinders > kMaxCylinders)
        throw BadStream_t(GLO_HERE);
    return GetGeometry(sector);
}

Geometry_t ImageHeader_t::GetGeometry(const std::uint8_t* sector)
{
    return Geometry_t(static_cast<std::uint8_t>(bin::GetU16(sector + 24)), bin::GetU16(sector + 26),
                      bin::GetU16(sector + 28));
}

} // namespace dsk
