/*
 * Translates the one-byte waypoint class of D150 through Table(). A database type without a row
 * falls back to 4.
 */
#include "iog/IOG_Type150.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Type150_t::Type150_t(std::uint32_t wire) : m_value(static_cast<Type_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Type150", 51);
}

void Type150_t::FromDatabase(gdb::WaypointId_t::Type_t type)
{
    m_value = static_cast<Type_t>(detail::WireValue(Table(), type).value_or(4));
}

gdb::WaypointId_t::Type_t Type150_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Type150_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Only the range is checked: bytes 7 to 255 fail the stream and keep the held value, while 0
    // to 6 are held without a table lookup.
    if (wire > 6)
        detail::Refuse(in);
    else
        m_value = static_cast<Type_t>(wire);
}

void Type150_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
