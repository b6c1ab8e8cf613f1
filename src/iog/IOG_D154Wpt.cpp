/*
 * Adds the D154 class and a 16-bit symbol after the shared aviation fields, with the class before
 * the symbol in wire order. It follows the same steps as D151: clearing after loading or a good
 * read, and SetType after storing.
 */
#include "iog/IOG_D154Wpt.h"

namespace iog {

void D154Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D151Base_t::FromDatabase(key, waypoint);
    m_class.FromDatabase(key.GetType());
    m_symbol.FromDatabase(waypoint.GetSymbol());
    ClearForType(m_class.ToDatabase());
}

void D154Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D151Base_t::ToDatabase(key, waypoint);
    SetType(key, waypoint, m_class.ToDatabase());
    waypoint.SetSymbol(m_symbol.ToDatabase());
}

bool D154Wpt_t::IsTransferable() const
{
    // This tests the raw class value, not the database type: for example, 4 and 9 pass, while 5
    // through 8 do not.
    return m_class.Value() < 5 || m_class.Value() > 8;
}

void D154Wpt_t::Read(bin::istream& in)
{
    D151Base_t::Read(in);
    m_class.Read(in);
    m_symbol.Read(in);
    if (bin::IsGood(in))
        ClearForType(m_class.ToDatabase());
}

void D154Wpt_t::Write(bin::ostream& out) const
{
    D151Base_t::Write(out);
    m_class.Write(out);
    m_symbol.Write(out);
}

} // namespace iog
