#pragma once
// The numbers of the geodesy. Pi is the shortened decimal value, not the full double:
// the stored semicircle values and the computed distances of the data files depend on it.

#include <cstdint>

namespace geo {

inline constexpr double Pi = 3.14159265358979;
inline constexpr double TwoPi = 6.28318530717958;
inline constexpr double InverseTwoPi = 0.1591549430918955;
inline constexpr double SemicirclesPerRadian = 683565275.5764323;
inline constexpr double RadiansPerSemicircle = 1.0 / SemicirclesPerRadian;
inline constexpr double DegreesPerRadian = 57.29577951308239;
inline constexpr double EquatorialRadius = 6378137.0;
// One millimetre on the equator as an angle.
inline constexpr double MillimetreAngle = 1.5678559428873979e-10;
inline constexpr double Flattening = 0.0033528106647474805;
// 18 km on the equatorial radius: the spacing of great-circle points.
inline constexpr double DensificationStep = 0.0028221406971973163;
// Below this sine of the central angle the ellipsoid correction is left out.
inline constexpr double EllipsoidCorrectionThreshold = 0.00290435536;

inline constexpr std::int32_t HighestLatitude = 0x40000000;
inline constexpr std::int32_t LowestLatitude = -0x40000000;
inline constexpr std::int32_t HighestLongitude = 0x7FFFFFFF;
inline constexpr std::int32_t LowestLongitude = INT32_MIN;

} // namespace geo
