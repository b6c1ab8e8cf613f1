#pragma once
// The seventeen colours of the D312 track header (and of the handheld files), 0 to 16.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Color110Wire_t : std::uint32_t {};
}

class Color110_t : public detail::TableValue_t<Color110_t, detail::Color110Wire_t, gdb::Color_t, std::uint8_t> {
public:
    using Color_t = detail::Color110Wire_t;
    static const Table_t& Table();

    Color110_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Color110_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 0;
    // One byte; a value above 16 is taken as 0.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return raw > 16 ? 0 : raw; }
    // A database colour without a row becomes 0.
    static std::uint32_t Absent(gdb::Color_t) noexcept { return 0; }
    [[noreturn]] static void RefuseWire() { throw glo::OutOfRange_t(GLO_UNIT("IOG_Color110", 62)); }
};

} // namespace iog
