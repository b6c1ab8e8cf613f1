#pragma once
// Unit conversion constants shared by every module.

namespace glo {

inline constexpr double DegreesPerRadian = 57.29577951308239;
inline constexpr double MetresPerMile = 1609.344;
inline constexpr double FeetPerNauticalMile = 6076.1154855643035;
inline constexpr double MetresPerFathom = 1.8288;
inline constexpr double SquareMetresPerAcre = 4046.8564224;

} // namespace glo
