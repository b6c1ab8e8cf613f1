/*
 * Holds a D210 route-link direction as its wire number and converts it to and from the database
 * direction through Table(), and to and from one byte on the stream.
 */
#include "iog/IOG_Direction210.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Direction210_t::Direction210_t(std::uint32_t wire) : m_value(static_cast<Direction_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Direction210", 45);
}

void Direction210_t::FromDatabase(gdb::Path_t::Direction_t direction)
{
    const auto wire = detail::WireValue(Table(), direction);
    glo::Verify(wire.has_value(), "IOG_Direction210", 69);
    m_value = static_cast<Direction_t>(*wire);
}

gdb::Path_t::Direction_t Direction210_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Direction210_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Bytes 3 to 255 fail the stream and keep the previous value; wire 0 to 2 map onto the same
    // database numbers.
    if (wire > 2)
        detail::Refuse(in);
    else
        m_value = static_cast<Direction_t>(wire);
}

void Direction210_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
