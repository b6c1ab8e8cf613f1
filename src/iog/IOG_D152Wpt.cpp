/*
 * Gives D152 the D151 flow with its own class type. The base fields come first, then the class
 * byte. Fields are cleared by the class's database type after loading or a good read, and SetType
 * runs after storing.
 */
#include "iog/IOG_D152Wpt.h"

namespace iog {

void D152Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D151Base_t::FromDatabase(key, waypoint);
    m_class.FromDatabase(key.GetType());
    ClearForType(m_class.ToDatabase());
}

void D152Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D151Base_t::ToDatabase(key, waypoint);
    SetType(key, waypoint, m_class.ToDatabase());
}

void D152Wpt_t::Read(bin::istream& in)
{
    D151Base_t::Read(in);
    m_class.Read(in);
    if (bin::IsGood(in))
        ClearForType(m_class.ToDatabase());
}

void D152Wpt_t::Write(bin::ostream& out) const
{
    D151Base_t::Write(out);
    m_class.Write(out);
}

} // namespace iog
