#pragma once
// The sentence that tells how much room a transfer needs and how much there is.

#include <cstdint>
#include <string>

namespace gdx {

// String 5746 with %0 the required and %1 the available size, both in the unit the available
// size calls for: whole kilobytes below 1000 KB, else megabytes with 2 decimals below 10000 KB
// and 1 decimal from there on.
std::string FormatSizeMessage(std::uint32_t requiredBytes, std::uint32_t availableBytes);

} // namespace gdx
