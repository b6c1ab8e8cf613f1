#pragma once
// The waypoint class of D154: 0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user waypoint,
// 5 runway threshold, 6 airport intersection, 7 airport NDB, 8 user symbol (a user waypoint
// in the database), 9 locked.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Type154Wire_t : std::uint32_t {};
}

class Type154_t
    : public detail::TableValue_t<Type154_t, detail::Type154Wire_t, gdb::WaypointId_t::Type_t, std::uint8_t> {
public:
    using Type_t = detail::Type154Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t UserSymbolClass = 8;
    static constexpr std::uint32_t LockedClass = 9;

    Type154_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; classes 8 and 9 are allowed.
    explicit Type154_t(std::uint32_t wire) : TableValue_t(wire) {}

    // The types 5 to 7 have no class a receiver takes from us: they go out as user waypoints.
    void FromDatabase(gdb::WaypointId_t::Type_t type) { TableValue_t::FromDatabase(type >= 5 && type <= 7 ? 0 : type); }
    // The locked class raises iog::WaypointLocked_t; class 8 is type 0.
    gdb::WaypointId_t::Type_t ToDatabase() const
    {
        if (m_value == LockedClass)
            throw WaypointLocked_t(GLO_UNIT("IOG_Type154", 69));
        return m_value == UserSymbolClass ? 0 : TableValue_t::ToDatabase();
    }

    static constexpr std::uint32_t Initial = 4;
    // One byte, 0 to 9.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, LockedClass); }
    static bool Constructible(std::uint32_t wire) noexcept { return wire == UserSymbolClass || wire == LockedClass; }
    // A database type without a row becomes 4 (a user waypoint).
    static std::uint32_t Absent(gdb::WaypointId_t::Type_t) noexcept { return 4; }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type154", 57)); }
};

} // namespace iog
