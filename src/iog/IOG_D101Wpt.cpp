/*
 * Layers the D101 fields on D100. D101Base_t appends the proximity distance, and D101Wpt_t appends
 * a one-byte symbol after it. Each method calls its base first, so fields are written and read in
 * layout order.
 */
#include "iog/IOG_D101Wpt.h"

#include "iog/IOG_Fields.h"

namespace iog {

void D101Base_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D100Wpt_t::FromDatabase(key, waypoint);
    m_proximityDistance = ToWireFloatOrZero(waypoint.GetProximityDistance());
}

void D101Base_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D100Wpt_t::ToDatabase(key, waypoint);
    waypoint.SetProximityDistance(static_cast<double>(m_proximityDistance));
}

void D101Base_t::Read(bin::istream& in)
{
    D100Wpt_t::Read(in);
    // The distance is read after the 58 D100 bytes, at offset 58.
    bin::Read(in, m_proximityDistance);
}

void D101Base_t::Write(bin::ostream& out) const
{
    D100Wpt_t::Write(out);
    bin::Write(out, m_proximityDistance);
}

void D101Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D101Base_t::FromDatabase(key, waypoint);
    m_symbol.FromDatabase(waypoint.GetSymbol());
}

void D101Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D101Base_t::ToDatabase(key, waypoint);
    waypoint.SetSymbol(m_symbol.ToDatabase());
}

void D101Wpt_t::Read(bin::istream& in)
{
    D101Base_t::Read(in);
    // The symbol follows the proximity distance, at offset 62.
    m_symbol.Read(in);
}

void D101Wpt_t::Write(bin::ostream& out) const
{
    D101Base_t::Write(out);
    m_symbol.Write(out);
}

} // namespace iog
