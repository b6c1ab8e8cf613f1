/*
 * Extends D103 with a proximity distance that is read and written after the D103 bytes and
 * converted after the D103 fields.
 */
#include "iog/IOG_D403Prx.h"

#include "iog/IOG_Fields.h"

namespace iog {

void D403Prx_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D103Wpt_t::FromDatabase(key, waypoint);
    m_proximityDistance = ToWireFloatOrZero(waypoint.GetProximityDistance());
}

void D403Prx_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D103Wpt_t::ToDatabase(key, waypoint);
    // The float widens exactly to a double, so 25.5f is stored as 25.5.
    waypoint.SetProximityDistance(static_cast<double>(m_proximityDistance));
}

void D403Prx_t::Read(bin::istream& in)
{
    D103Wpt_t::Read(in);
    bin::Read(in, m_proximityDistance);
}

void D403Prx_t::Write(bin::ostream& out) const
{
    D103Wpt_t::Write(out);
    bin::Write(out, m_proximityDistance);
}

} // namespace iog
