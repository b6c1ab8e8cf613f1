#pragma once
// The waypoint class of D151: 0 airport, 1 VOR, 2 user waypoint, 3 locked.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type151_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t LockedClass = 3;

    Type151_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; the locked class is allowed.
    explicit Type151_t(std::uint32_t wire);

    // A database type without a row becomes 2.
    void FromDatabase(gdb::WaypointId_t::Type_t type);
    // The locked class raises iog::WaypointLocked_t.
    gdb::WaypointId_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }
    bool IsLocked() const noexcept { return m_value == LockedClass; }

    // One byte, 0 to 3.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = static_cast<Type_t>(2);
};

} // namespace iog
