#pragma once
// The direction of a D210 route link (0 to 2).

#include "gdb/GDB_Route.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Direction210Wire_t : std::uint32_t {};
}

class Direction210_t
    : public detail::TableValue_t<Direction210_t, detail::Direction210Wire_t, gdb::Path_t::Direction_t, std::uint8_t> {
public:
    using Direction_t = detail::Direction210Wire_t;
    static const Table_t& Table();

    Direction210_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Direction210_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 0;
    // One byte, 0 to 2.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, 2); }
    // A database direction without a row is the program's own mistake.
    [[noreturn]] static std::uint32_t Absent(gdb::Path_t::Direction_t) { throw glo::Assert_t(GLO_UNIT("IOG_Direction210", 69)); }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Direction210", 45)); }
};

} // namespace iog
