/*
 * Route points and legs: a leg's bounds come from its intermediate positions, and a route's bounds
 * come from the boxes of its legs. The sent-point walk can skip special points whose stored
 * waypoint has no extra text 1. AppendWaypoint keeps each leg on the point it starts from.
 */
#include "gdb/GDB_Route.h"

#include "gdb/GDB_Utilities.h"

namespace gdb {

Path_t::Path_t() : m_subclassBytes(DefaultSubclass())
{
}

void Path_t::SetPoints(const std::vector<geo::Position_t>& points)
{
    m_points = points;
    // The bounds are cleared before the early return, so an empty list leaves empty bounds rather
    // than the old ones.
    m_bounds = geo::Box_t();
    if (m_points.empty())
        return;
    // Each step contributes the normalised box of one segment, so a leg that crosses
    // the 180th meridian keeps the short box over it.
    const geo::Position_t* previous = &m_points.front();
    // The first pass pairs the front with itself, so a single position still gives its own point
    // box.
    for (const geo::Position_t& position : m_points) {
        m_bounds.Extend(geo::Box_t::FromCorners(geo::Segment_t(*previous, position)));
        previous = &position;
    }
}

Route_t& Route_t::operator=(const Route_t& other)
{
    if (this == &other)
        return *this;
    m_points.clear();
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    m_bounds = other.m_bounds;
    m_comment = other.m_comment;
    return *this;
}

void Route_t::AppendWaypoint(const WaypointId_t& waypoint, const Path_t& leg)
{
    // On an empty route the given leg has no point to start from and is dropped.
    if (!m_points.empty())
        m_points.back().SetLeg(leg);
    m_points.emplace_back(waypoint, Path_t());
    UpdateBounds();
}

void Route_t::UpdateBounds()
{
    m_bounds = geo::Box_t();
    for (const RouteWaypoint_t& point : m_points)
        m_bounds.Extend(point.GetLeg().GetBox());
}

void Route_t::NextSentWaypoint(const Database_t& database, Points_t::const_iterator& position, bool skip) const
{
    ++position;
    while (skip && position != m_points.end() && IsSpecialRoutePoint(position->GetWaypoint()) &&
           LookupRouteWaypoint(*this, position, database).GetExtraText1().empty())
        ++position;
}

std::size_t Route_t::CountSentWaypoints(const Database_t& database, bool skip) const
{
    std::size_t count = 0;
    // The first point is counted before any skipping. For points A, S, B, where S is special and
    // has no extra text 1, the count is 2 with skip set and 3 without.
    for (auto position = m_points.begin(); position != m_points.end(); NextSentWaypoint(database, position, skip))
        ++count;
    return count;
}

bool IsSpecialRoutePoint(const WaypointId_t& key)
{
    const std::vector<std::uint8_t>& bytes = key.GetSubclassBytes();
    return !bytes.empty() && (bytes.front() == 0x1F || bytes.front() == 0x21);
}

} // namespace gdb
