/*
 * Converts the one-byte symbol of D103 and D403 between wire, database and stream. The reader
 * checks only the range 0 to 15, not the table.
 */
#include "iog/IOG_Smbl103.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Smbl103_t::Smbl103_t(std::uint32_t wire) : m_value(static_cast<Smbl_t>(wire))
{
    if (!detail::HasWireRow(Table(), wire))
        throw glo::OutOfRange_t("IOG_Smbl103", 61);
}

void Smbl103_t::FromDatabase(gdb::Symbol_t symbol)
{
    // A database symbol without a row becomes 0.
    m_value = static_cast<Smbl_t>(detail::WireValue(Table(), symbol).value_or(0));
}

gdb::Symbol_t Smbl103_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Smbl103_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (!bin::IsGood(in))
        return;
    // Bytes 16 to 255 fail the stream and leave the held value unchanged.
    if (wire > 15)
        detail::Refuse(in);
    else
        m_value = static_cast<Smbl_t>(wire);
}

void Smbl103_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>(m_value));
}

} // namespace iog
