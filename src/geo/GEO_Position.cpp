/*
 * Converts between semicircle positions, radians and unit-sphere vectors. Every latitude write is
 * checked against ±2^30 and raises glo::OutOfRange_t before anything is stored, so a refused value
 * leaves the position unchanged. Longitudes are never checked and wrap through
 * RadiansToSemicircles.
 */
#include "geo/GEO_Position.h"

#include <cmath>

#include "geo/GEO_Constants.h"
#include "glo/GLO_Exception.h"

namespace geo {

namespace {

void CheckLatitude(std::int32_t latitude, const char* sourceFile, int line)
{
    if (latitude < LowestLatitude || latitude > HighestLatitude)
        throw glo::OutOfRange_t(sourceFile, line);
}

} // namespace

Position_t::Position_t(std::int32_t latitude, std::int32_t longitude, const glo::Optional_t<double>& altitude)
    : m_latitude(latitude), m_longitude(longitude), m_altitude(altitude)
{
    CheckLatitude(latitude, GLO_UNIT("GEO_Position", 62));
}

Position_t::Position_t(std::int32_t latitude, std::int32_t longitude)
    : m_latitude(latitude), m_longitude(longitude)
{
    CheckLatitude(latitude, GLO_UNIT("GEO_Position", 62));
}

void Position_t::SetLatitude(std::int32_t latitude)
{
    CheckLatitude(latitude, GLO_UNIT("GEO_Position", 129));
    m_latitude = latitude;
}

std::int32_t RadiansToSemicircles(double radians)
{
    // This shifts the angle by whole turns into [-pi, pi). For example, 3pi/2 gives floor(1.25) =
    // 1 and so -pi/2, which scales to -2^30.
    const double normalised = radians - std::floor((radians + Pi) * InverseTwoPi) * TwoPi;
    const double scaled = normalised * SemicirclesPerRadian;
    // A non-finite or enormous angle has no semicircle value; converting it to an
    // integer would be undefined, so it is refused as out of range.
    if (!(std::fabs(scaled) < 0x1p62))
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Position", 74));
    const auto rounded = static_cast<std::int64_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(rounded)));
}

void Position_t::SetLatitudeRadians(double radians)
{
    const std::int32_t latitude = RadiansToSemicircles(radians);
    // The conversion comes first, so an angle beyond ±pi/2 after normalising throws here and
    // m_latitude keeps its old value.
    CheckLatitude(latitude, GLO_UNIT("GEO_Position", 74));
    m_latitude = latitude;
}

void Position_t::SetLongitudeRadians(double radians)
{
    m_longitude = RadiansToSemicircles(radians);
}

Vector_t ToUnitVector(const Position_t& position)
{
    const double lat = position.GetLatitude() * RadiansPerSemicircle;
    const double lon = position.GetLongitude() * RadiansPerSemicircle;
    const double cosLat = std::cos(lat);
    return {cosLat * std::cos(lon), cosLat * std::sin(lon), std::sin(lat)};
}

Position_t FromUnitVector(const Vector_t& v, const glo::Optional_t<double>& altitude)
{
    Position_t position;
    position.SetLongitudeRadians(std::atan2(v.y, v.x));
    // atan2 against the horizontal length needs no unit-length vector and yields a latitude within
    // ±pi/2.
    position.SetLatitudeRadians(std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
    position.SetAltitude(altitude);
    return position;
}

LocalFrame_t LocalFrame(const Vector_t& p)
{
    // c is the cosine of the latitude, clamped to zero when rounding puts |z| above 1.
    const double square = 1.0 - p.z * p.z;
    const double c = square < 0.0 ? 0.0 : std::sqrt(square);
    LocalFrame_t frame;
    // Within a millimetre of a pole, east has no defined direction, so a fixed frame is used
    // instead.
    if (c < MillimetreAngle) {
        frame.east = {1.0, 0.0, 0.0};
        frame.north = {0.0, p.z, 0.0};
    } else {
        // East is the horizontal (-y, x) scaled to unit length, and north is perpendicular to it
        // and to p. At (1, 0, 0) east is (0, 1, 0) and north is (0, 0, 1).
        frame.east = {-p.y / c, p.x / c, 0.0};
        frame.north = {-p.z * frame.east.y, p.z * frame.east.x, c};
    }
    return frame;
}

} // namespace geo
