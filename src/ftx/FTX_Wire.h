#pragma once
// Field forms shared by the fitness records: fixed-width names, receiver times and positions.

#include "bin/BIN_Stream.h"
#include "geo/GEO_Position.h"
#include "glo/GLO_Optional.h"

#include <cstdint>
#include <string>

namespace ftx {

// Every fitness name takes 16 bytes on the wire.
inline constexpr std::size_t NameWidth = 16;
// Both coordinates at this value: no position.
inline constexpr std::int32_t NoCoordinate = 0x7FFFFFFF;

// Exactly 16 bytes; the text is what lies before the first NUL (all 16 without one).
std::string ReadName(bin::istream& in);
// At most 15 bytes of the text, NUL bytes up to 16.
void WriteName(bin::ostream& out, const std::string& name);

// Absent for the no-position pair and for a latitude outside the valid range.
glo::Optional_t<geo::Position_t> ToPosition(std::int32_t latitude, std::int32_t longitude,
                                            const glo::Optional_t<double>& altitude = {});

} // namespace ftx
