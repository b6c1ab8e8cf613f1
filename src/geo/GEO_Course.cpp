/*
 * Computes a segment's length and initial bearing from unit-sphere vectors, adding a flattening
 * correction to the spherical central angle. It also densifies the great circle by repeatedly
 * turning a unit vector one fixed step toward the destination within its local north/east frame.
 * Both rely on ToUnitVector, LocalFrame and FromUnitVector.
 */
#include "geo/GEO_Course.h"

#include <cmath>

#include "geo/GEO_Constants.h"

namespace geo {

namespace {

double Length(const Vector_t& v) { return std::sqrt(Dot(v, v)); }

bool SameAltitude(const glo::Optional_t<double>& a, const glo::Optional_t<double>& b)
{
    if (a.IsSet() != b.IsSet())
        return false;
    return !a.IsSet() || a.Get() == b.Get();
}

} // namespace

double EllipsoidCorrection(double a, double b, double sigma)
{
    const double sinSigma = std::sin(sigma);
    // The sine is small both for short arcs and for arcs near half a circle, so both get no
    // correction. This also keeps 1 + cos and 1 - cos away from zero in the divisions below.
    if (sinSigma <= EllipsoidCorrectionThreshold)
        return 0.0;
    const double cosSigma = std::cos(sigma);
    const double x = (a + b) * (a + b) / (1.0 + cosSigma);
    const double y = (a - b) * (a - b) / (1.0 - cosSigma);
    return (3.0 * sinSigma * (x - y) - sigma * (x + y)) * 0.25 * Flattening;
}

Course_t::Course_t(const Segment_t& segment) : m_origin(segment.GetFrom())
{
    const Vector_t ua = ToUnitVector(segment.GetFrom());
    const Vector_t ub = ToUnitVector(segment.GetTo());
    const double cosine = Dot(ua, ub);
    const double sine = Length(Cross(ua, ub));
    // atan2 of the cross-product length and the dot product stays accurate for both small and
    // near-antipodal angles.
    const double sigma = std::atan2(sine, cosine);
    m_distance = (sigma + EllipsoidCorrection(ua.z, ub.z, sigma)) * EquatorialRadius;

    double north = 1.0;
    double east = 0.0;
    // For coincident or nearly antipodal ends the direction is undefined, so north (bearing 0) is
    // reported.
    if (sine > MillimetreAngle) {
        const LocalFrame_t frame = LocalFrame(ua);
        north = Dot(ub, frame.north) / sine;
        east = Dot(ub, frame.east) / sine;
    }
    // atan2 gives -180 to 180 degrees, and negatives are moved up, so -90 becomes 270.
    m_bearing = std::fmod(std::atan2(east, north) * DegreesPerRadian, 360.0);
    if (m_bearing < 0.0)
        m_bearing += 360.0;
}

std::vector<Position_t> GreatCirclePoints(const Segment_t& segment)
{
    const Position_t& from = segment.GetFrom();
    const Position_t& to = segment.GetTo();
    std::vector<Position_t> points{from};
    // Identical ends give just the one point. The same place with differing altitudes gives both
    // ends, because the sine test below stops at once.
    if (from.GetLatitude() == to.GetLatitude() && from.GetLongitude() == to.GetLongitude()
        && SameAltitude(from.GetAltitude(), to.GetAltitude()))
        return points;

    Vector_t cur = ToUnitVector(from);
    const Vector_t dst = ToUnitVector(to);
    const double cosStep = std::cos(DensificationStep);
    const double sinStep = std::sin(DensificationStep);
    // Every step turns the remaining angle down by one step, so half a circle takes
    // fewer than MaxSteps; the bound only guards against rounding that would not settle.
    // The test is on the sine, which also ends the loop at once for nearly antipodal ends.
    constexpr int MaxSteps = static_cast<int>(Pi / DensificationStep) + 2;
    for (int step = 0; step < MaxSteps; ++step) {
        const double sine = Length(Cross(cur, dst));
        if (sine <= DensificationStep)
            break;
        const LocalFrame_t frame = LocalFrame(cur);
        // The tangent is the unit direction toward dst in cur's frame. Rotating cur one step along
        // it keeps cur on the unit sphere.
        const Vector_t tangent = frame.north * (Dot(dst, frame.north) / sine) + frame.east * (Dot(dst, frame.east) / sine);
        cur = cur * cosStep + tangent * sinStep;
        points.push_back(FromUnitVector(cur, {}));
    }
    points.push_back(to);
    return points;
}

} // namespace geo
