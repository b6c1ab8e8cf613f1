#pragma once
// Small image definitions and byte helpers shared by the bio tests.

#include "bio/BIO_D908ImgDef.h"

#include <cstdint>

namespace biotest {

inline bio::D908ImgDef_t Definition(unsigned bits, unsigned orientation, int rows, int width, unsigned bytesPerRow)
{
    bio::D908ImgDef_t::Bytes_t b{};
    b[0] = 0xA5; // kept as received
    b[1] = static_cast<std::uint8_t>(bits);
    b[2] = static_cast<std::uint8_t>(orientation);
    b[4] = static_cast<std::uint8_t>(rows);
    b[5] = static_cast<std::uint8_t>(static_cast<unsigned>(rows) >> 8);
    b[6] = static_cast<std::uint8_t>(width);
    b[7] = static_cast<std::uint8_t>(static_cast<unsigned>(width) >> 8);
    b[8] = static_cast<std::uint8_t>(bytesPerRow);
    b[9] = static_cast<std::uint8_t>(bytesPerRow >> 8);
    return bio::D908ImgDef_t(b);
}

// Bytes per row rounded up to whole 32-bit words, as receivers store them.
inline unsigned WordRow(int width, unsigned bits)
{
    return (static_cast<unsigned>(width) * bits + 31) / 32 * 4;
}

} // namespace biotest
