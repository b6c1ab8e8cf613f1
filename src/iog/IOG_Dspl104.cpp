/*
 * Holds the D104 display mode as its wire number (1, 3 or 5), converting it through Table() to
 * database modes 0, 1 and 2 and as one byte.
 */
#include "iog/IOG_Dspl104.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Dspl104_t::Dspl104_t(std::uint32_t wire) : m_value(static_cast<Dspl_t>(wire))
{
    glo::Verify(detail::HasWireRow(Table(), wire), "IOG_Dspl104", 47);
}

void Dspl104_t::FromDatabase(gdb::DisplayMode_t mode)
{
    const auto wire = detail::WireValue(Table(), mode);
    glo::Verify(wire.has_value(), "IOG_Dspl104", 70);
    m_value = static_cast<Dspl_t>(*wire);
}

gdb::DisplayMode_t Dspl104_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Dspl104_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // A 0 byte is stored as 3, so it is written back as 3; bytes 2, 4 and anything above 5 fail
    // the stream.
    if (wire == 0)
        wire = 3;
    if (wire == 1 || wire == 3 || wire == 5)
        m_value = static_cast<Dspl_t>(wire);
    else
        detail::Refuse(in);
}

void Dspl104_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
