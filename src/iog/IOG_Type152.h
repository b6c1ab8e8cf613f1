#pragma once
// The waypoint class of D152 and D155: 0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user
// waypoint, 5 locked.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type152_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t LockedClass = 5;

    Type152_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; the locked class is allowed.
    explicit Type152_t(std::uint32_t wire);

    // A database type without a row becomes 4.
    void FromDatabase(gdb::WaypointId_t::Type_t type);
    // The locked class raises iog::WaypointLocked_t.
    gdb::WaypointId_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }
    bool IsLocked() const noexcept { return m_value == LockedClass; }

    // One byte, 0 to 5.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = static_cast<Type_t>(4);
};

} // namespace iog
