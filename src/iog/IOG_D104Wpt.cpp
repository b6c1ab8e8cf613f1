/*
 * Extends D102 with a display mode byte that Dspl104_t converts. The constructor passes true, so
 * identifiers keep their inner blanks.
 */
#include "iog/IOG_D104Wpt.h"

namespace iog {

void D104Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D102Wpt_t::FromDatabase(key, waypoint);
    m_display.FromDatabase(waypoint.GetDisplayMode());
}

void D104Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D102Wpt_t::ToDatabase(key, waypoint);
    waypoint.SetDisplayMode(m_display.ToDatabase());
}

void D104Wpt_t::Read(bin::istream& in)
{
    D102Wpt_t::Read(in);
    // The display byte follows the two-byte symbol, at offset 64.
    m_display.Read(in);
}

void D104Wpt_t::Write(bin::ostream& out) const
{
    D102Wpt_t::Write(out);
    m_display.Write(out);
}

} // namespace iog
