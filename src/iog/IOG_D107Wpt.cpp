/*
 * Extends the D103 conversions and stream handling with a proximity distance and a colour. Each
 * method runs the D103 version first, so the two extra fields always follow the D103 bytes, in the
 * same order for reading and writing.
 */
#include "iog/IOG_D107Wpt.h"

#include "iog/IOG_Fields.h"

namespace iog {

void D107Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D103Wpt_t::FromDatabase(key, waypoint);
    m_proximityDistance = ToWireFloatOrZero(waypoint.GetProximityDistance());
    m_color.FromDatabase(waypoint.GetColor());
}

void D107Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D103Wpt_t::ToDatabase(key, waypoint);
    // The distance is always set, so a received 0 is stored as a distance of 0.
    waypoint.SetProximityDistance(static_cast<double>(m_proximityDistance));
    waypoint.SetColor(m_color.ToDatabase());
}

void D107Wpt_t::Read(bin::istream& in)
{
    D103Wpt_t::Read(in);
    bin::Read(in, m_proximityDistance);
    m_color.Read(in);
}

void D107Wpt_t::Write(bin::ostream& out) const
{
    D103Wpt_t::Write(out);
    bin::Write(out, m_proximityDistance);
    m_color.Write(out);
}

} // namespace iog
