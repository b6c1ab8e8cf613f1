/*
 * Gives D102 the D101Base_t fields followed by a 16-bit Smbl102_t symbol, which is converted to
 * and from the database symbol.
 */
#include "iog/IOG_D102Wpt.h"

namespace iog {

void D102Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D101Base_t::FromDatabase(key, waypoint);
    m_symbol.FromDatabase(waypoint.GetSymbol());
}

void D102Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D101Base_t::ToDatabase(key, waypoint);
    waypoint.SetSymbol(m_symbol.ToDatabase());
}

void D102Wpt_t::Read(bin::istream& in)
{
    D101Base_t::Read(in);
    // The two-byte symbol follows the proximity distance, at offset 62.
    m_symbol.Read(in);
}

void D102Wpt_t::Write(bin::ostream& out) const
{
    D101Base_t::Write(out);
    m_symbol.Write(out);
}

} // namespace iog
