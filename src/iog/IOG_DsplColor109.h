#pragma once
// Colour and display mode sharing one byte in D109 and D110: colour in bits 0 to 4, display in
// bits 5 and 6, bit 7 written as 0 and ignored when read. D109 has colours 0 to 15 and 31 for
// the receiver's default and refuses the rest; D110 has colours 0 to 16 and refuses nothing.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {

template <class Derived, class ColorEnum, class DsplEnum>
class PackedColorDisplay_t {
public:
    using ColorTable_t = glo::TwoWayLookupTable_t<ColorEnum, gdb::Color_t>;
    using DsplTable_t = glo::TwoWayLookupTable_t<DsplEnum, gdb::DisplayMode_t>;

    PackedColorDisplay_t() noexcept : m_color(static_cast<ColorEnum>(Derived::InitialColor)), m_display() {}
    // Wire values without a row raise glo::Assert_t.
    PackedColorDisplay_t(std::uint32_t color, std::uint32_t display)
        : m_color(static_cast<ColorEnum>(color)), m_display(static_cast<DsplEnum>(display))
    {
        GLO_VERIFY(HasWireRow(Derived::ColorTable(), color) && HasWireRow(Derived::DsplTable(), display));
    }

    // A colour without a row becomes the initial colour, a display mode without a row 0.
    void FromDatabase(gdb::Color_t color, gdb::DisplayMode_t mode)
    {
        m_color = static_cast<ColorEnum>(WireValue(Derived::ColorTable(), color).value_or(Derived::InitialColor));
        m_display = static_cast<DsplEnum>(WireValue(Derived::DsplTable(), mode).value_or(0));
    }
    gdb::Color_t ToDatabaseColor() const { return Derived::DatabaseColor(m_color); }
    gdb::DisplayMode_t ToDatabaseDisplay() const { return Derived::DatabaseDisplay(m_display); }
    std::uint32_t Color() const noexcept { return m_color; }
    std::uint32_t Display() const noexcept { return m_display; }

    // A refused colour or display fails the stream and leaves both values as they were.
    void Read(bin::istream& in)
    {
        std::uint8_t byte = 0;
        bin::Read(in, byte);
        if (!bin::IsGood(in))
            return;
        const std::optional<std::uint32_t> color = Derived::AcceptColor(byte & 0x1Fu);
        const std::optional<std::uint32_t> display = Derived::AcceptDisplay((byte >> 5) & 0x03u);
        if (!color || !display) {
            Refuse(in);
            return;
        }
        m_color = static_cast<ColorEnum>(*color);
        m_display = static_cast<DsplEnum>(*display);
    }
    void Write(bin::ostream& out) const
    {
        bin::Write(out, static_cast<std::uint8_t>((m_color & 0x1Fu) | ((m_display & 0x03u) << 5)));
    }

private:
    ColorEnum m_color;
    DsplEnum m_display;
};

enum DsplColor109Color_t : std::uint32_t {};
enum DsplColor109Dspl_t : std::uint32_t {};

} // namespace detail

class DsplColor109_t : public detail::PackedColorDisplay_t<DsplColor109_t, detail::DsplColor109Color_t, detail::DsplColor109Dspl_t> {
public:
    using Color_t = detail::DsplColor109Color_t;
    using Dspl_t = detail::DsplColor109Dspl_t;
    static const ColorTable_t& ColorTable();
    static const DsplTable_t& DsplTable();

    static constexpr std::uint32_t DefaultColor = 31;

    DsplColor109_t() noexcept = default;
    DsplColor109_t(std::uint32_t color, std::uint32_t display) : PackedColorDisplay_t(color, display) {}

    static constexpr std::uint32_t InitialColor = DefaultColor;
    static gdb::Color_t DatabaseColor(Color_t color)
    {
        return detail::DatabaseValue(ColorTable(), color, GLO_UNIT("IOG_DsplColor109", 78));
    }
    static gdb::DisplayMode_t DatabaseDisplay(Dspl_t display)
    {
        return detail::DatabaseValue(DsplTable(), display, GLO_UNIT("IOG_DsplColor109", 112));
    }
    static std::optional<std::uint32_t> AcceptColor(std::uint32_t raw)
    {
        return raw <= 15 || raw == DefaultColor ? std::optional<std::uint32_t>(raw) : std::nullopt;
    }
    static std::optional<std::uint32_t> AcceptDisplay(std::uint32_t raw)
    {
        return raw <= 2 ? std::optional<std::uint32_t>(raw) : std::nullopt;
    }
};

} // namespace iog
