/*
 * Builds D103 directly on D100, so it has no proximity distance. A one-byte symbol and a display
 * mode follow the D100 fields.
 */
#include "iog/IOG_D103Wpt.h"

namespace iog {

void D103Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D100Wpt_t::FromDatabase(key, waypoint);
    m_symbol.FromDatabase(waypoint.GetSymbol());
    m_display.FromDatabase(waypoint.GetDisplayMode());
}

void D103Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D100Wpt_t::ToDatabase(key, waypoint);
    waypoint.SetSymbol(m_symbol.ToDatabase());
    waypoint.SetDisplayMode(m_display.ToDatabase());
}

void D103Wpt_t::Read(bin::istream& in)
{
    D100Wpt_t::Read(in);
    m_symbol.Read(in);
    // The display byte at offset 59 must follow the symbol byte at offset 58, and Write keeps the
    // same order.
    m_display.Read(in);
}

void D103Wpt_t::Write(bin::ostream& out) const
{
    D100Wpt_t::Write(out);
    m_symbol.Write(out);
    m_display.Write(out);
}

} // namespace iog
