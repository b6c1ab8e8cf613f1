#pragma once
// The colours of D108 and the D310 track header: 0 to 15, and 255 for the receiver's default.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Color108Wire_t : std::uint32_t {};
}

class Color108_t : public detail::TableValue_t<Color108_t, detail::Color108Wire_t, gdb::Color_t, std::uint8_t> {
public:
    using Color_t = detail::Color108Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultColor = 255;

    Color108_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Color108_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = DefaultColor;
    // One byte, 0 to 15 or 255.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw)
    {
        return raw == DefaultColor ? std::optional<std::uint32_t>(raw) : UpTo(raw, 15);
    }
    // A database colour without a row becomes 255.
    static std::uint32_t Absent(gdb::Color_t) noexcept { return DefaultColor; }
    [[noreturn]] static void RefuseWire() { throw glo::OutOfRange_t(GLO_UNIT("IOG_Color108", 62)); }
};

} // namespace iog
