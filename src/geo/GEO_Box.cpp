/*
 * Implements the latitude/longitude box: value accessors on its two corner positions, longitude
 * tests in unsigned 32-bit arithmetic, corner normalisation, and the union of two boxes. The
 * unsigned arithmetic means ranges that cross the 180th meridian need no special case. Union uses
 * ContainsLongitude and LongitudesOverlap to tell nested, overlapping and disjoint longitude
 * ranges apart, and handles latitude and altitude separately. An empty box makes every test false,
 * and its value accessors throw rather than return its default corners.
 */
#include "geo/GEO_Box.h"

#include <algorithm>
#include <utility>

#include "glo/GLO_Exception.h"

namespace geo {

namespace {

// The widest range a box can hold runs from -2^31 eastward to 2^31-1 semicircles, a width of
// 2^32-1. Union uses it when two ranges together wrap the whole circle.
constexpr std::uint32_t WholeCircleWest = 0x80000000u;
constexpr std::uint32_t WholeCircleEast = 0x7FFFFFFFu;

// These convert between signed semicircles and their modulo-2^32 form. Differences of the unsigned
// values are eastward distances that wrap correctly.
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t S(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// An absent altitude orders before any present one.
bool AltitudeLess(const glo::Optional_t<double>& a, const glo::Optional_t<double>& b)
{
    if (!a.IsSet())
        return b.IsSet();
    return b.IsSet() && a.Get() < b.Get();
}

} // namespace

Box_t::Box_t(std::int32_t north, std::int32_t south, std::int32_t east, std::int32_t west,
             const glo::Optional_t<double>& upperAltitude, const glo::Optional_t<double>& lowerAltitude)
    : m_empty(false), m_northEast(north, east, upperAltitude), m_southWest(south, west, lowerAltitude)
{
}

Box_t::Box_t(const Position_t& northEast, const Position_t& southWest)
    : m_empty(false), m_northEast(northEast), m_southWest(southWest)
{
}

Box_t Box_t::FromCorners(const Segment_t& segment)
{
    Box_t box(segment.GetFrom(), segment.GetTo());
    box.Normalise();
    return box;
}

std::int32_t Box_t::GetNorth() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 188));
    return m_northEast.GetLatitude();
}

std::int32_t Box_t::GetSouth() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 202));
    return m_southWest.GetLatitude();
}

std::int32_t Box_t::GetEast() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 216));
    return m_northEast.GetLongitude();
}

std::int32_t Box_t::GetWest() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 230));
    return m_southWest.GetLongitude();
}

glo::Optional_t<double> Box_t::MaxAltitude() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 244));
    return m_northEast.GetAltitude();
}

glo::Optional_t<double> Box_t::MinAltitude() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 258));
    return m_southWest.GetAltitude();
}

std::uint32_t Box_t::Width() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 230));
    // With west -10 and east 10 the width is 20. With west 10 and east -10 it is 2^32-20, the arc
    // across the 180th meridian.
    return U(m_northEast.GetLongitude()) - U(m_southWest.GetLongitude());
}

glo::Optional_t<double> Box_t::Height() const
{
    if (m_empty)
        throw glo::OutOfRange_t(GLO_UNIT("GEO_Box", 258));
    const auto& upper = m_northEast.GetAltitude();
    const auto& lower = m_southWest.GetAltitude();
    if (upper.IsSet() && lower.IsSet())
        return glo::Optional_t<double>(upper.Get() - lower.Get());
    return {};
}

bool Box_t::ContainsLongitude(std::int32_t longitude) const
{
    if (m_empty)
        return false;
    const std::uint32_t l = U(longitude);
    const std::uint32_t east = U(m_northEast.GetLongitude());
    const std::uint32_t west = U(m_southWest.GetLongitude());
    // l - west is the eastward distance from the west edge to l, and l - east is the distance from
    // the east edge. Inside the range the second wraps to nearly 2^32; outside, the first exceeds
    // the second. With west 10 and east 20, l = 15 compares 5 < 2^32-5 and is inside, while l = 25
    // compares 15 < 5 and is outside. The east edge itself gives 0 on the right, hence the
    // equality case.
    return l - west < l - east || l == east;
}

bool Box_t::LongitudesOverlap(const Box_t& other) const
{
    if (m_empty || other.m_empty)
        return false;
    // Two arcs overlap exactly when one holds an end of the other, so these four end tests cover
    // nesting and partial overlap from either side.
    return ContainsLongitude(other.GetEast()) || ContainsLongitude(other.GetWest())
        || other.ContainsLongitude(GetEast()) || other.ContainsLongitude(GetWest());
}

void Box_t::Normalise()
{
    if (m_empty)
        return;

    const std::int32_t north = m_northEast.GetLatitude();
    const std::int32_t south = m_southWest.GetLatitude();
    if (north < south) {
        m_northEast.SetLatitude(south);
        m_southWest.SetLatitude(north);
    }

    const std::uint32_t east = U(m_northEast.GetLongitude());
    const std::uint32_t west = U(m_southWest.GetLongitude());
    // east - west is the stored eastward width and west - east is the width of the opposite arc;
    // swapping the ends keeps the smaller. Stored east 10 and west 20 give 2^32-10 against 10, so
    // the ends swap to west 10, east 20. An exact half circle stays as it is.
    if (west - east < east - west) {
        m_northEast.SetLongitude(S(west));
        m_southWest.SetLongitude(S(east));
    }

    const glo::Optional_t<double> upper = m_northEast.GetAltitude();
    const glo::Optional_t<double> lower = m_southWest.GetAltitude();
    // A single altitude cannot bound a range, so both are dropped.
    if (upper.IsSet() != lower.IsSet()) {
        m_northEast.SetAltitude({});
        m_southWest.SetAltitude({});
    } else if (upper.IsSet() && upper.Get() < lower.Get()) {
        m_northEast.SetAltitude(lower);
        m_southWest.SetAltitude(upper);
    }
}

Box_t Box_t::Union(const Box_t& a, const Box_t& b)
{
    if (a.m_empty)
        return b;
    if (b.m_empty)
        return a;

    const std::int32_t north = std::max(a.GetNorth(), b.GetNorth());
    const std::int32_t south = std::min(a.GetSouth(), b.GetSouth());

    const std::uint32_t aWest = U(a.GetWest());
    const std::uint32_t aEast = U(a.GetEast());
    const std::uint32_t bWest = U(b.GetWest());
    const std::uint32_t bEast = U(b.GetEast());
    std::uint32_t west = 0;
    std::uint32_t east = 0;
    // If each range holds both ends of the other, the ranges are either equal or together wrap the
    // circle. For example, a from 0 to 2^31 and b from 2^31 to 0 wrap the circle and become the
    // whole-circle range.
    if (a.ContainsLongitude(S(bWest)) && a.ContainsLongitude(S(bEast)) && b.ContainsLongitude(S(aWest))
        && b.ContainsLongitude(S(aEast))) {
        if (aWest == aEast && aEast == bWest && bWest == bEast) {
            west = east = aWest;
        } else if (aWest == bWest && aEast == bEast) {
            west = aWest;
            east = aEast;
        } else {
            west = WholeCircleWest;
            east = WholeCircleEast;
        }
    } else if (a.LongitudesOverlap(b)) {
        const std::uint32_t aWidth = a.Width();
        // aEast - bWest exceeds a's width only when bWest lies west of a's range, and bEast -
        // aWest does so only when bEast lies east of it. With a from 10 to 20 and b from 5 to 15:
        // 15 > 10 takes west 5, and 5 < 10 keeps east 20.
        west = aWidth < aEast - bWest ? bWest : aWest;
        east = aWidth < bEast - aWest ? bEast : aEast;
    } else if (bWest - aEast < aWest - bEast) {
        // Disjoint: join the two ranges the shorter way round.
        west = aWest;
        east = bEast;
    } else {
        // Equal gaps also land here, so the join runs from b's west to a's east.
        west = bWest;
        east = aEast;
    }

    const glo::Optional_t<double>& aUpper = a.m_northEast.GetAltitude();
    const glo::Optional_t<double>& aLower = a.m_southWest.GetAltitude();
    const glo::Optional_t<double>& bUpper = b.m_northEast.GetAltitude();
    const glo::Optional_t<double>& bLower = b.m_southWest.GetAltitude();
    const bool aHasAltitudes = aUpper.IsSet() || aLower.IsSet();
    const bool bHasAltitudes = bUpper.IsSet() || bLower.IsSet();
    glo::Optional_t<double> upper;
    glo::Optional_t<double> lower;
    if (aHasAltitudes && bHasAltitudes) {
        // Upper takes the later value under AltitudeLess and lower the earlier, so a present upper
        // wins over an absent one while an absent lower wins over a present one. Ties keep a's
        // value.
        upper = AltitudeLess(aUpper, bUpper) ? bUpper : aUpper;
        lower = AltitudeLess(bLower, aLower) ? bLower : aLower;
    } else if (aHasAltitudes) {
        upper = aUpper;
        lower = aLower;
    } else if (bHasAltitudes) {
        upper = bUpper;
        lower = bLower;
    }

    // The checked constructor builds the result without normalising it.
    return Box_t(north, south, S(east), S(west), upper, lower);
}

} // namespace geo
