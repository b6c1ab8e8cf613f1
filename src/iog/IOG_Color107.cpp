/*
 * Maps a D107 colour between its one-byte wire value and the database colour through Table(), and
 * reads and writes that byte. Read refuses any byte above 3.
 */
#include "iog/IOG_Color107.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Color107_t::Color107_t(std::uint32_t wire) : m_value(static_cast<Color_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Color107", 48);
}

void Color107_t::FromDatabase(gdb::Color_t color)
{
    m_value = static_cast<Color_t>(detail::WireValue(Table(), color).value_or(0));
}

gdb::Color_t Color107_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Color107_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // For example, 3 is stored, while 4 is refused and m_value keeps its earlier value.
    if (wire > 3)
        detail::Refuse(in);
    else
        m_value = static_cast<Color_t>(wire);
}

void Color107_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
