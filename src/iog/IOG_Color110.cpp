/*
 * Maps a D312 colour between its one-byte wire value and the database colour through Table(), and
 * reads and writes that byte. Unlike the D107 and D108 readers, Read never refuses a byte.
 */
#include "iog/IOG_Color110.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Color110_t::Color110_t(std::uint32_t wire) : m_value(static_cast<Color_t>(wire))
{
    if (!detail::HasWireRow(Table(), wire))
        throw glo::OutOfRange_t("IOG_Color110", 62);
}

void Color110_t::FromDatabase(gdb::Color_t color)
{
    m_value = static_cast<Color_t>(detail::WireValue(Table(), color).value_or(0));
}

gdb::Color_t Color110_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Color110_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (bin::IsGood(in))
        m_value = static_cast<Color_t>(wire > 16 ? 0 : wire);
}

void Color110_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
