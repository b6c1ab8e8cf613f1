#pragma once
// The waypoint class of D150: 0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user waypoint,
// 5 runway threshold, 6 airport intersection.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Type150Wire_t : std::uint32_t {};
}

class Type150_t
    : public detail::TableValue_t<Type150_t, detail::Type150Wire_t, gdb::WaypointId_t::Type_t, std::uint8_t> {
public:
    using Type_t = detail::Type150Wire_t;
    static const Table_t& Table();

    Type150_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type150_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 4;
    // One byte, 0 to 6.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, 6); }
    // A database type without a row becomes 4 (a user waypoint).
    static std::uint32_t Absent(gdb::WaypointId_t::Type_t) noexcept { return 4; }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type150", 51)); }
};

} // namespace iog
