#pragma once
// Distance and initial bearing on the reference ellipsoid, and the great circle
// between two positions cut into steps of about 18 km.

#include <vector>

#include "geo/GEO_Position.h"
#include "geo/GEO_Segment.h"

namespace geo {

class Course_t {
public:
    explicit Course_t(const Segment_t& segment);

    const Position_t& GetOrigin() const { return m_origin; }
    // Metres along the ellipsoid from the from position to the to position.
    double GetDistance() const { return m_distance; }
    // Initial true bearing at the from position, degrees in [0, 360).
    double GetBearing() const { return m_bearing; }

private:
    Position_t m_origin;
    double m_distance = 0.0;
    double m_bearing = 0.0;
};

// The flattening term added to a central angle (radians) on the sphere; a and b are
// the sines of the two latitudes. Short distances get none.
double EllipsoidCorrection(double sinLatitude1, double sinLatitude2, double centralAngle);

// From the from position to the to position, neighbours at most 18 km apart on the
// equatorial radius. Only the two ends keep their altitudes.
std::vector<Position_t> GreatCirclePoints(const Segment_t& segment);

} // namespace geo
