#pragma once
// The 64-byte header at the start of the first image sector: signature, sector size, geometry.
//
//   0  XOR byte (written 0)     14 flags (bit 0: update)   22 bytes per sector, u16 (512)
//   10 update month             15 checksum byte           24 sectors per track, u16
//   11 update year - 1900       16 "DSKIMG" or "DSDIMG"    26 heads, u16   28 cylinders, u16
//   48..56 part number, 12 six-bit characters   57 creation year, u16   59..63 month .. second

#include "dsk/DSK_Geometry.h"

#include <cstdint>

namespace dsk {

class ImageHeader_t {
public:
    // Whether a stored sector is scrambled, and with which byte: the signature is tried
    // plain, then XORed with (byte 16 XOR 'D').
    static bool NeedsXor(const std::uint8_t* sector);
    static std::uint8_t XorByte(const std::uint8_t* sector);

    // Checks signature, sector size and geometry of an unscrambled sector (dsk::BadStream_t)
    // and returns the geometry.
    static Geometry_t Check(const std::uint8_t* sector);
    // The geometry of a sector that passed Check.
    static Geometry_t GetGeometry(const std::uint8_t* sector);
};

} // namespace dsk
