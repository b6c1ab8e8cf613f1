#pragma once
// The waypoint class of D108 to D110: 0 user waypoint, 64 to 70 aviation points, 128 to 132 map
// points; 255 is accepted from receivers though it has no row.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Type108Wire_t : std::uint32_t {};
}

class Type108_t
    : public detail::TableValue_t<Type108_t, detail::Type108Wire_t, gdb::WaypointId_t::Type_t, std::uint8_t> {
public:
    using Type_t = detail::Type108Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t UnknownClass = 255;

    Type108_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type108_t(std::uint32_t wire) : TableValue_t(wire) {}

    // The received class 255 stands for no known class: a user waypoint (type 0).
    gdb::WaypointId_t::Type_t ToDatabase() const
    {
        return m_value == UnknownClass ? 0 : TableValue_t::ToDatabase();
    }

    static constexpr std::uint32_t Initial = 0;
    // One byte: 0, 64 to 70, 128 to 132 or 255.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw)
    {
        return detail::HasWireRow(Table(), raw) || raw == UnknownClass ? std::optional<std::uint32_t>(raw)
                                                                       : std::nullopt;
    }
    // A database type without a row becomes 0.
    static std::uint32_t Absent(gdb::WaypointId_t::Type_t) noexcept { return 0; }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type108", 56)); }
};

} // namespace iog
