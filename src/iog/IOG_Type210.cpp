/*
 * Converts a D210 route link's u16 class between wire and database path type through the lookup
 * table. The class 255 is taken from the wire but has no row, so it reaches the database as the
 * default class 3.
 */
#include "iog/IOG_Type210.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Type210_t::Type210_t(std::uint32_t wire) : m_value(static_cast<Type_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Type210", 49);
}

void Type210_t::FromDatabase(gdb::Path_t::Type_t type)
{
    const auto wire = detail::WireValue(Table(), type);
    // A database type with no row fails this check and raises.
    glo::Verify(wire.has_value(), "IOG_Type210", 72);
    m_value = static_cast<Type_t>(*wire);
}

gdb::Path_t::Type_t Type210_t::ToDatabase() const
{
    // Class 255 is looked up as class 3.
    if (m_value == UnknownClass)
        return detail::DatabaseValue(Table(), DefaultClass, GLO_HERE);
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Type210_t::Read(bin::istream& in)
{
    std::uint16_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Only 0 to 3 and 255 are stored; for example, 4 or 254 goes to detail::Refuse.
    if (wire < 4 || wire == UnknownClass)
        m_value = static_cast<Type_t>(wire);
    else
        detail::Refuse(in);
}

void Type210_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint16_t>(m_value));
}

} // namespace iog
