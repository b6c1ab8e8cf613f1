#pragma once
// Colour and display mode of D109 sharing one byte: colour in bits 0 to 4 (0 to 15, 31 for the
// receiver's default), display in bits 5 and 6 (0 to 2), bit 7 zero.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class DsplColor109_t {
public:
    enum Color_t : std::uint32_t {};
    enum Dspl_t : std::uint32_t {};
    using ColorTable_t = glo::TwoWayLookupTable_t<Color_t, gdb::Color_t>;
    using DsplTable_t = glo::TwoWayLookupTable_t<Dspl_t, gdb::DisplayMode_t>;
    static const ColorTable_t& ColorTable();
    static const DsplTable_t& DsplTable();

    static constexpr std::uint32_t DefaultColor = 31;

    DsplColor109_t() noexcept = default;
    // Wire values without a row raise glo::Assert_t.
    DsplColor109_t(std::uint32_t color, std::uint32_t display);

    // A colour without a row becomes 31, a display mode without a row 0.
    void FromDatabase(gdb::Color_t color, gdb::DisplayMode_t mode);
    gdb::Color_t ToDatabaseColor() const;
    gdb::DisplayMode_t ToDatabaseDisplay() const;
    std::uint32_t Color() const noexcept { return m_color; }
    std::uint32_t Display() const noexcept { return m_display; }

    // Colours 16 to 30 and display 3 are refused; bit 7 is ignored.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Color_t m_color = static_cast<Color_t>(DefaultColor);
    Dspl_t m_display = Dspl_t{};
};

} // namespace iog
