#pragma once
// A position in 32-bit semicircles with an optional altitude, and the unit-sphere
// vectors that the geodesy computes with.

#include <cstdint>

#include "glo/GLO_Optional.h"

namespace geo {

// A direction in space on the unit sphere: x towards latitude 0 / longitude 0,
// y towards latitude 0 / longitude +90 degrees, z towards the north pole.
struct Vector_t {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vector_t operator+(const Vector_t& a, const Vector_t& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector_t operator*(const Vector_t& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Vector_t& a, const Vector_t& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector_t Cross(const Vector_t& a, const Vector_t& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Semicircles: 2^31 of them are 180 degrees. The latitude always lies within
// -2^30 to +2^30; every longitude is valid and longitudes wrap modulo 2^32.
class Position_t {
public:
    Position_t() = default;
    Position_t(std::int32_t latitude, std::int32_t longitude, const glo::Optional_t<double>& altitude);
    Position_t(std::int32_t latitude, std::int32_t longitude);

    std::int32_t GetLatitude() const { return m_latitude; }
    std::int32_t GetLongitude() const { return m_longitude; }
    const glo::Optional_t<double>& GetAltitude() const { return m_altitude; }

    void SetLatitude(std::int32_t latitude);
    void SetLongitude(std::int32_t longitude) { m_longitude = longitude; }
    void SetAltitude(const glo::Optional_t<double>& altitude) { m_altitude = altitude; }

    void SetLatitudeRadians(double radians);
    void SetLongitudeRadians(double radians);

private:
    std::int32_t m_latitude = 0;
    std::int32_t m_longitude = 0;
    glo::Optional_t<double> m_altitude;
};

Vector_t ToUnitVector(const Position_t& position);
Position_t FromUnitVector(const Vector_t& vector, const glo::Optional_t<double>& altitude);

// The north and east directions of the tangent plane at a point of the unit sphere.
struct LocalFrame_t {
    Vector_t north;
    Vector_t east;
};
LocalFrame_t LocalFrame(const Vector_t& p);

// An angle in radians as semicircles: normalised into [-pi, pi), rounded half away
// from zero, kept to its low 32 bits (so +pi is -2^31, the same meridian).
std::int32_t RadiansToSemicircles(double radians);

} // namespace geo
