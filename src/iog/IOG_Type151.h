#pragma once
// The waypoint classes of D151 (0 airport, 1 VOR, 2 user waypoint, 3 locked) and of D152 and
// D155 (0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user waypoint, 5 locked).

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {

// A class whose last value marks a waypoint the receiver keeps to itself.
template <class Derived, class Enum>
class LockableType_t : public TableValue_t<Derived, Enum, gdb::WaypointId_t::Type_t, std::uint8_t> {
    using Base = TableValue_t<Derived, Enum, gdb::WaypointId_t::Type_t, std::uint8_t>;

public:
    LockableType_t() noexcept = default;
    explicit LockableType_t(std::uint32_t wire) : Base(wire) {}

    bool IsLocked() const noexcept { return this->m_value == Derived::LockedClass; }
    // The locked class raises iog::WaypointLocked_t.
    gdb::WaypointId_t::Type_t ToDatabase() const
    {
        if (IsLocked())
            Derived::RefuseLocked();
        return Base::ToDatabase();
    }

    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return Base::UpTo(raw, Derived::LockedClass); }
    static bool Constructible(std::uint32_t wire) noexcept { return wire == Derived::LockedClass; }
    // A database type without a row is a user waypoint.
    static std::uint32_t Absent(gdb::WaypointId_t::Type_t) noexcept { return Derived::Initial; }
};

enum Type151Wire_t : std::uint32_t {};
enum Type152Wire_t : std::uint32_t {};

} // namespace detail

class Type151_t : public detail::LockableType_t<Type151_t, detail::Type151Wire_t> {
public:
    using Type_t = detail::Type151Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t Initial = 2;
    static constexpr std::uint32_t LockedClass = 3;
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type151", 50)); }
    [[noreturn]] static void RefuseLocked() { throw WaypointLocked_t(GLO_UNIT("IOG_Type151", 62)); }

    Type151_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; the locked class is allowed.
    explicit Type151_t(std::uint32_t wire) : LockableType_t(wire) {}
};

class Type152_t : public detail::LockableType_t<Type152_t, detail::Type152Wire_t> {
public:
    using Type_t = detail::Type152Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t Initial = 4;
    static constexpr std::uint32_t LockedClass = 5;
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type152", 52)); }
    [[noreturn]] static void RefuseLocked() { throw WaypointLocked_t(GLO_UNIT("IOG_Type152", 64)); }

    Type152_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; the locked class is allowed.
    explicit Type152_t(std::uint32_t wire) : LockableType_t(wire) {}
};

} // namespace iog
