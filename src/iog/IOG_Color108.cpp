/*
 * Maps a D108 colour between its one-byte wire value and the database colour through Table(), and
 * reads and writes that byte. The value 255 stands for the receiver's default.
 */
#include "iog/IOG_Color108.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Color108_t::Color108_t(std::uint32_t wire) : m_value(static_cast<Color_t>(wire))
{
    if (!detail::HasWireRow(Table(), wire))
        throw glo::OutOfRange_t("IOG_Color108", 62);
}

void Color108_t::FromDatabase(gdb::Color_t color)
{
    m_value = static_cast<Color_t>(detail::WireValue(Table(), color).value_or(DefaultColor));
}

gdb::Color_t Color108_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Color108_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Accepts 0 to 15 and 255. For example, 16 and 254 are refused, and m_value is left unchanged.
    if (wire > 15 && wire != DefaultColor)
        detail::Refuse(in);
    else
        m_value = static_cast<Color_t>(wire);
}

void Color108_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
