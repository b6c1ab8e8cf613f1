#pragma once

#include "glo/GLO_Exception.h"

#include <cstdint>

namespace glo {

// Stores a 32-bit value into a 16-bit field; a value that does not fit raises OutOfRange_t
// with the caller's site and leaves the field as it was.
inline void CheckedUShort(std::uint32_t value, std::uint16_t& destination, const char* sourceFile, int line)
{
    if (value > 0xFFFFu)
        throw OutOfRange_t(sourceFile, line);
    destination = static_cast<std::uint16_t>(value);
}

} // namespace glo
