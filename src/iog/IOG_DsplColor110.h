#pragma once
// Colour and display mode of D110 in one byte (see IOG_DsplColor109.h): colours 0 to 16;
// nothing is refused, a colour above 16 and display 3 read as 0.

#include "iog/IOG_DsplColor109.h"

namespace iog {

namespace detail {
enum DsplColor110Color_t : std::uint32_t {};
enum DsplColor110Dspl_t : std::uint32_t {};
} // namespace detail

class DsplColor110_t : public detail::PackedColorDisplay_t<DsplColor110_t, detail::DsplColor110Color_t, detail::DsplColor110Dspl_t> {
public:
    using Color_t = detail::DsplColor110Color_t;
    using Dspl_t = detail::DsplColor110Dspl_t;
    static const ColorTable_t& ColorTable();
    static const DsplTable_t& DsplTable();

    DsplColor110_t() noexcept = default;
    DsplColor110_t(std::uint32_t color, std::uint32_t display) : PackedColorDisplay_t(color, display) {}

    static constexpr std::uint32_t InitialColor = 0;
    static gdb::Color_t DatabaseColor(Color_t color)
    {
        return detail::DatabaseValue(ColorTable(), color, GLO_UNIT("IOG_DsplColor110", 78));
    }
    static gdb::DisplayMode_t DatabaseDisplay(Dspl_t display)
    {
        return detail::DatabaseValue(DsplTable(), display, GLO_UNIT("IOG_DsplColor110", 112));
    }
    static std::optional<std::uint32_t> AcceptColor(std::uint32_t raw) { return raw > 16 ? 0 : raw; }
    static std::optional<std::uint32_t> AcceptDisplay(std::uint32_t raw) { return raw > 2 ? 0 : raw; }
};

} // namespace iog
