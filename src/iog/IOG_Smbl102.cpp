/*
 * Converts the receiver's symbol numbers between the wire and the database through Table(), as a
 * 16-bit field (Smbl102_t) or as one byte (Smbl101_t, which shares the table and the held value).
 * The readers never fail the stream over an unknown number: a number without a row becomes
 * DefaultSymbol. The constructor, by contrast, raises for such a number.
 */
#include "iog/IOG_Smbl102.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

Smbl102_t::Smbl102_t(std::uint32_t wire) : m_value(static_cast<Smbl_t>(wire))
{
    if (!detail::HasWireRow(Table(), wire))
        throw glo::OutOfRange_t("IOG_Smbl102", 331);
}

void Smbl102_t::FromDatabase(gdb::Symbol_t symbol)
{
    const auto wire = detail::WireValue(Table(), symbol);
    // A database symbol without a row fails the verify, and the held value stays as it was.
    glo::Verify(wire.has_value(), "IOG_Smbl102", 355);
    m_value = static_cast<Smbl_t>(*wire);
}

gdb::Symbol_t Smbl102_t::ToDatabase() const
{
    return detail::DatabaseValue(Table(), m_value, GLO_HERE);
}

void Smbl102_t::Read(bin::istream& in)
{
    std::uint16_t wire = 0;
    bin::Read(in, wire);
    if (bin::IsGood(in))
        m_value = static_cast<Smbl_t>(detail::HasWireRow(Table(), wire) ? wire : DefaultSymbol);
}

void Smbl102_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint16_t>(m_value));
}

void Smbl101_t::Read(bin::istream& in)
{
    std::uint8_t wire = 0;
    bin::Read(in, wire);
    if (bin::IsGood(in))
        m_value = static_cast<Smbl_t>(detail::HasWireRow(Table(), wire) ? wire : DefaultSymbol);
}

void Smbl101_t::Write(bin::ostream& out) const
{
    // A held value of 256 or more goes out as 18 rather than its low byte. For example, 520 is
    // sent as 18, not as 8.
    bin::Write(out, static_cast<std::uint8_t>(m_value < 256 ? m_value : DefaultSymbol));
}

} // namespace iog
