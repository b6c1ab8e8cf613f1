/*
 * Translates the waypoint class byte of D108 to D110 through Table(). It also accepts and holds
 * 255, which has no row.
 */
#include "iog/IOG_Type108.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Type108_t::Type108_t(std::uint32_t wire) : m_value(static_cast<Type_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Type108", 56);
}

void Type108_t::FromDatabase(gdb::WaypointId_t::Type_t type)
{
    // A database type without a row becomes 0.
    m_value = static_cast<Type_t>(detail::WireValue(Table(), type).value_or(0));
}

gdb::WaypointId_t::Type_t Type108_t::ToDatabase() const
{
    // 255 maps to type 0 before the lookup, since the table lookup would fail its verify for it.
    if (m_value == UnknownClass)
        return 0;
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Type108_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Any other byte without a row fails the stream and keeps the held value.
    if (detail::HasWireRow(Table(), wire) || wire == UnknownClass)
        m_value = static_cast<Type_t>(wire);
    else
        detail::Refuse(in);
}

void Type108_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
