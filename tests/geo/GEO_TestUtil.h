#pragma once
// Degrees as semicircles and altitudes as optionals, for readable test tables.

#include <cmath>
#include <cstdint>

#include "glo/GLO_Optional.h"

namespace geo::test {

inline std::int32_t Deg(double degrees)
{
    const auto rounded = std::llround(degrees * 2147483648.0 / 180.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(rounded)));
}

inline glo::Optional_t<double> Alt(double metres) { return glo::Optional_t<double>(metres); }

} // namespace geo::test
