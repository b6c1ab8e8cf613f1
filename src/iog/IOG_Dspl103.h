#pragma once
// The display mode of D103, D108 and D403 (0 symbol and name, 1 symbol only, 2 symbol and comment).

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Dspl103Wire_t : std::uint32_t {};
}

class Dspl103_t : public detail::TableValue_t<Dspl103_t, detail::Dspl103Wire_t, gdb::DisplayMode_t, std::uint8_t> {
public:
    using Dspl_t = detail::Dspl103Wire_t;
    static const Table_t& Table();

    Dspl103_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Dspl103_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 0;
    // One byte, 0 to 2.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, 2); }
    // A database mode without a row is the program's own mistake.
    [[noreturn]] static std::uint32_t Absent(gdb::DisplayMode_t) { throw glo::Assert_t(GLO_UNIT("IOG_Dspl103", 70)); }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Dspl103", 47)); }
};

} // namespace iog
