#pragma once
// The layout of the language resource module (Picora_LANG.dll): a data file of our own that the
// program reads and never executes. The build packs it from lang/; the program checks it whole
// before it uses any of it. All numbers are little-endian.
//
//   offset  size  header
//        0     8  magic "PICLANG\x1a"
//        8     2  format, 1
//       10     2  header size, 40
//       12     8  file version: major, minor, build, revision (16 bits each)
//       20     2  language id (0x0409: English, United States)
//       22     2  code page of the module's language (1252 for English); the texts
//                  themselves are always UTF-8
//       24     4  entry count
//       28     4  file size
//       32     4  CRC-32 of every byte of the file except these four
//       36     4  reserved, 0
//
//       40        entries, 20 bytes each:
//                   0  2  kind: 1 string, 2 custom resource, 3 icon
//                   2  2  length of the custom resource's type name (1 to 64; 0 for other kinds)
//                   4  4  id
//                   8  4  offset of the type name
//                  12  4  offset of the data
//                  16  4  size of the data
//
//   then the type names and the data, each lying wholly after the entry table and inside the
//   file. No two entries share kind, type name and id; strings are not empty.

#include <array>
#include <cstddef>
#include <cstdint>

namespace win::resfmt {

inline constexpr std::array<unsigned char, 8> Magic = {'P', 'I', 'C', 'L', 'A', 'N', 'G', 0x1a};
inline constexpr std::uint16_t Format = 1;
inline constexpr std::size_t HeaderSize = 40;
inline constexpr std::size_t EntrySize = 20;
inline constexpr std::size_t ChecksumOffset = 32;
inline constexpr std::uint16_t KindString = 1;
inline constexpr std::uint16_t KindCustom = 2;
inline constexpr std::uint16_t KindIcon = 3;
inline constexpr std::size_t MaxTypeNameLength = 64;
// Far above any real module; a file claiming more is damaged.
inline constexpr std::size_t MaxFileSize = 64u << 20;
inline constexpr std::size_t MaxEntryCount = 1u << 16;

// CRC-32 (polynomial 0xEDB88320), continued from `crc` (start with 0).
constexpr std::uint32_t Crc32(const unsigned char* bytes, std::size_t size, std::uint32_t crc = 0) noexcept
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The checksum of a whole module image, its own four bytes left out.
constexpr std::uint32_t ModuleChecksum(const unsigned char* image, std::size_t size) noexcept
{
    const std::uint32_t head = Crc32(image, ChecksumOffset);
    return Crc32(image + ChecksumOffset + 4, size - ChecksumOffset - 4, head);
}

} // namespace win::resfmt
