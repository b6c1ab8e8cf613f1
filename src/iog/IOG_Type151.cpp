/*
 * Translates the D151 waypoint class byte through Table(). The locked class 3 may be held and
 * sent, but it cannot become a database type.
 */
#include "iog/IOG_Type151.h"

#include "iog/IOG_Exception.h"
#include "iog/IOG_LookupTable.h"

namespace iog {

Type151_t::Type151_t(std::uint32_t wire) : m_value(static_cast<Type_t>(wire))
{
    // The locked class is accepted whether or not it has a row.
    glo::Verify(detail::HasWireRow(Table(), wire) || wire == LockedClass, "IOG_Type151", 50);
}

void Type151_t::FromDatabase(gdb::WaypointId_t::Type_t type)
{
    // A database type without a row becomes 2.
    m_value = static_cast<Type_t>(detail::WireValue(Table(), type).value_or(2));
}

gdb::WaypointId_t::Type_t Type151_t::ToDatabase() const
{
    // The locked check runs before the lookup.
    if (IsLocked())
        throw WaypointLocked_t("IOG_Type151", 62);
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Type151_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Bytes 0 to 3 are kept. Bytes 4 to 255 fail the stream and keep the held value.
    if (wire > LockedClass)
        detail::Refuse(in);
    else
        m_value = static_cast<Type_t>(wire);
}

void Type151_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
