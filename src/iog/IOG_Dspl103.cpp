/*
 * Holds the D103 display mode as its wire number, converting it through Table() to the database
 * mode and as one byte on the stream.
 */
#include "iog/IOG_Dspl103.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Dspl103_t::Dspl103_t(std::uint32_t wire) : m_value(static_cast<Dspl_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Dspl103", 47);
}

void Dspl103_t::FromDatabase(gdb::DisplayMode_t mode)
{
    const auto wire = detail::WireValue(Table(), mode);
    glo::Verify(wire.has_value(), "IOG_Dspl103", 70);
    m_value = static_cast<Dspl_t>(*wire);
}

gdb::DisplayMode_t Dspl103_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Dspl103_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Wire 0 and 1 swap on the way to the database (0 onto 1, 1 onto 0, 2 onto 2); a byte above 2
    // fails the stream.
    if (wire > 2)
        detail::Refuse(in);
    else
        m_value = static_cast<Dspl_t>(wire);
}

void Dspl103_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
