#pragma once
// Colour and display mode of D110 sharing one byte: colour in bits 0 to 4 (0 to 16), display
// in bits 5 and 6 (0 to 2), bit 7 zero. Nothing is refused: values out of range read as 0.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class DsplColor110_t {
public:
    enum Color_t : std::uint32_t {};
    enum Dspl_t : std::uint32_t {};
    using ColorTable_t = glo::TwoWayLookupTable_t<Color_t, gdb::Color_t>;
    using DsplTable_t = glo::TwoWayLookupTable_t<Dspl_t, gdb::DisplayMode_t>;
    static const ColorTable_t& ColorTable();
    static const DsplTable_t& DsplTable();

    DsplColor110_t() noexcept = default;
    // Wire values without a row raise glo::Assert_t.
    DsplColor110_t(std::uint32_t color, std::uint32_t display);

    // A colour or display mode without a row becomes 0.
    void FromDatabase(gdb::Color_t color, gdb::DisplayMode_t mode);
    gdb::Color_t ToDatabaseColor() const;
    gdb::DisplayMode_t ToDatabaseDisplay() const;
    std::uint32_t Color() const noexcept { return m_color; }
    std::uint32_t Display() const noexcept { return m_display; }

    // A colour above 16 reads as 0, display 3 as 0; bit 7 is ignored.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Color_t m_color = Color_t{};
    Dspl_t m_display = Dspl_t{};
};

} // namespace iog
