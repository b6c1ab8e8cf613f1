/*
 * Carries a D105 waypoint directly on Waypoint_t, so there is no comment field. The position comes
 * first, and the identifier is bounded text at the end.
 */
#include "iog/IOG_D105Wpt.h"

#include "iog/IOG_Fields.h"

namespace iog {

void D105Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    Waypoint_t::FromDatabase(key, waypoint);
    m_symbol.FromDatabase(waypoint.GetSymbol());
    // The name is copied as it stands, without the blank removal that D100 applies.
    m_identifier = key.GetName().GetText();
}

void D105Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    Waypoint_t::ToDatabase(key, waypoint);
    waypoint.SetSymbol(m_symbol.ToDatabase());
    key.SetName(gdb::Name_t(m_identifier));
}

void D105Wpt_t::Read(bin::istream& in)
{
    ReadPosition(in);
    m_symbol.Read(in);
    ReadBoundedText(in, m_identifier, IdentifierLimit);
}

void D105Wpt_t::Write(bin::ostream& out) const
{
    WritePosition(out);
    m_symbol.Write(out);
    WriteBoundedText(out, m_identifier, IdentifierLimit);
}

} // namespace iog
