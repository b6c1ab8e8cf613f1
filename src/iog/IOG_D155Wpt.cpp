/*
 * Adds the D152 class, a 16-bit symbol and a display mode after the shared aviation fields, and
 * keeps blanks inside identifiers. It follows the same steps as D151: clearing after loading or a
 * good read, and SetType after storing.
 */
#include "iog/IOG_D155Wpt.h"

namespace iog {

void D155Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D151Base_t::FromDatabase(key, waypoint);
    m_class.FromDatabase(key.GetType());
    m_symbol.FromDatabase(waypoint.GetSymbol());
    m_display.FromDatabase(waypoint.GetDisplayMode());
    ClearForType(m_class.ToDatabase());
}

void D155Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D151Base_t::ToDatabase(key, waypoint);
    SetType(key, waypoint, m_class.ToDatabase());
    waypoint.SetSymbol(m_symbol.ToDatabase());
    waypoint.SetDisplayMode(m_display.ToDatabase());
}

void D155Wpt_t::Read(bin::istream& in)
{
    D151Base_t::Read(in);
    m_class.Read(in);
    m_symbol.Read(in);
    m_display.Read(in);
    // Clearing waits until the class, symbol and display are all read, so a record cut short is
    // left as read.
    if (bin::IsGood(in))
        ClearForType(m_class.ToDatabase());
}

void D155Wpt_t::Write(bin::ostream& out) const
{
    D151Base_t::Write(out);
    m_class.Write(out);
    m_symbol.Write(out);
    m_display.Write(out);
}

} // namespace iog
