/*
 * Carries a D100 waypoint: a fixed-width identifier and comment around the position, plus a
 * reserved word. Identifier() decides whether blanks are removed, both for database names and for
 * received identifiers, so both directions keep one rule.
 */
#include "iog/IOG_D100Wpt.h"

#include "iog/IOG_Fields.h"

namespace iog {

D100Wpt_t::D100Wpt_t(const ioa::ProtocolEntry_t& protocol, bool keepBlanks)
    : Waypoint_t(protocol), m_keepBlanks(keepBlanks)
{
}

std::string D100Wpt_t::Identifier(const std::string& name) const
{
    return m_keepBlanks ? name : RemoveBlanks(name);
}

void D100Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    Waypoint_t::FromDatabase(key, waypoint);
    m_identifier = Identifier(key.GetName().GetText());
    m_reserved = 0;
    m_comment = waypoint.GetComment();
}

void D100Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    Waypoint_t::ToDatabase(key, waypoint);
    key.SetName(gdb::Name_t(m_identifier));
    waypoint.SetComment(m_comment);
}

void D100Wpt_t::Read(bin::istream& in)
{
    ReadFixedText(in, m_identifier, IdentifierWidth);
    // Applies to the received text the same blank rule that FromDatabase applies to names.
    m_identifier = Identifier(m_identifier);
    ReadPosition(in);
    bin::Read(in, m_reserved);
    ReadFixedText(in, m_comment, CommentWidth);
}

void D100Wpt_t::Write(bin::ostream& out) const
{
    // The field order must match the 58-byte layout, and Read takes the fields in the same order.
    WriteFixedText(out, m_identifier, IdentifierWidth);
    WritePosition(out);
    bin::Write(out, m_reserved);
    WriteFixedText(out, m_comment, CommentWidth);
}

} // namespace iog
