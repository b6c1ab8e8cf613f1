#pragma once
// The four colours of D107 (0 default, 1 red, 2 green, 3 blue).

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Color107Wire_t : std::uint32_t {};
}

class Color107_t : public detail::TableValue_t<Color107_t, detail::Color107Wire_t, gdb::Color_t, std::uint8_t> {
public:
    using Color_t = detail::Color107Wire_t;
    static const Table_t& Table();

    Color107_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Color107_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 0;
    // One byte, 0 to 3.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, 3); }
    // A database colour without a row becomes 0.
    static std::uint32_t Absent(gdb::Color_t) noexcept { return 0; }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Color107", 48)); }
};

} // namespace iog
