/*
 * Keeps a D110 colour and display mode packed in one byte and converts each half through its own
 * table to the database colour and display mode; reading accepts any byte.
 */
#include "iog/IOG_DsplColor110.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

DsplColor110_t::DsplColor110_t(std::uint32_t color, std::uint32_t display)
    : m_color(static_cast<Color_t>(color)), m_display(static_cast<Dspl_t>(display))
{
    GLO_VERIFY(detail::HasWireRow(ColorTable(), color) && detail::HasWireRow(DsplTable(), display));
}

void DsplColor110_t::FromDatabase(gdb::Color_t color, gdb::DisplayMode_t mode)
{
    // A database colour or mode without a row becomes wire 0; database colour 0 has no row, so it
    // comes back from ToDatabaseColor as 1.
    m_color = static_cast<Color_t>(detail::WireValue(ColorTable(), color).value_or(0));
    m_display = static_cast<Dspl_t>(detail::WireValue(DsplTable(), mode).value_or(0));
}

gdb::Color_t DsplColor110_t::ToDatabaseColor() const
{
    return detail::DatabaseValue(ColorTable(), m_color, "IOG_DsplColor110", 78);
}

gdb::DisplayMode_t DsplColor110_t::ToDatabaseDisplay() const
{
    return detail::DatabaseValue(DsplTable(), m_display, "IOG_DsplColor110", 112);
}

void DsplColor110_t::Read(bin::istream& in)
{
    std::uint8_t byte = 0;
    bin::Read(in, byte);
    if (!bin::IsGood(in))
        return;
    const std::uint32_t color = byte & 0x1Fu;
    const std::uint32_t display = (byte >> 5) & 0x03u;
    // Byte 0xF4 gives colour 20 and display 3, and both are stored as 0; bit 7 is dropped.
    m_color = static_cast<Color_t>(color > 16 ? 0 : color);
    m_display = static_cast<Dspl_t>(display > 2 ? 0 : display);
}

void DsplColor110_t::Write(bin::ostream& out) const
{
    bin::Write(out, static_cast<std::uint8_t>((m_color & 0x1Fu) | ((m_display & 0x03u) << 5)));
}

} // namespace iog
