#pragma once
// A latitude/longitude box. Its longitude range runs eastward from the west
// longitude to the east longitude and may cross the 180th meridian.

#include <cstdint>

#include "geo/GEO_Position.h"
#include "geo/GEO_Segment.h"

namespace geo {

class Box_t {
public:
    // The empty box.
    Box_t() = default;
    // The corners are built with the checked position constructor; nothing is normalised.
    Box_t(std::int32_t north, std::int32_t south, std::int32_t east, std::int32_t west,
          const glo::Optional_t<double>& upperAltitude, const glo::Optional_t<double>& lowerAltitude);
    // The corners are copied as they stand.
    Box_t(const Position_t& northEast, const Position_t& southWest);

    // The box between the ends of a segment: from is taken as the north-east corner
    // and to as the south-west corner, then the box is normalised.
    static Box_t FromCorners(const Segment_t& segment);
    static Box_t Union(const Box_t& a, const Box_t& b);

    bool IsEmpty() const { return m_empty; }
    const Position_t& GetNorthEast() const { return m_northEast; }
    const Position_t& GetSouthWest() const { return m_southWest; }

    // Each of these raises glo::OutOfRange_t on an empty box.
    std::int32_t GetNorth() const;
    std::int32_t GetSouth() const;
    std::int32_t GetEast() const;
    std::int32_t GetWest() const;
    glo::Optional_t<double> MaxAltitude() const;
    glo::Optional_t<double> MinAltitude() const;
    // East minus west modulo 2^32.
    std::uint32_t Width() const;
    // Upper minus lower altitude when both are known.
    glo::Optional_t<double> Height() const;

    // Both ends of the range count as inside; an empty box contains nothing.
    bool ContainsLongitude(std::int32_t longitude) const;
    bool LongitudesOverlap(const Box_t& other) const;

    // Puts north above south, takes the shorter arc between the two longitudes and
    // keeps altitudes only as an ordered pair. An empty box is left alone.
    void Normalise();
    void Extend(const Box_t& other) { *this = Union(*this, other); }

private:
    bool m_empty = true;
    Position_t m_northEast;
    Position_t m_southWest;
};

} // namespace geo
