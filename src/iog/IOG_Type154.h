#pragma once
// The waypoint class of D154: 0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user waypoint,
// 5 runway threshold, 6 airport intersection, 7 airport NDB, 8 user symbol (a user waypoint
// in the database), 9 locked.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type154_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t UserSymbolClass = 8;
    static constexpr std::uint32_t LockedClass = 9;

    Type154_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t; classes 8 and 9 are allowed.
    explicit Type154_t(std::uint32_t wire);

    // A database type without a row, and the types 5 to 7, become 4.
    void FromDatabase(gdb::WaypointId_t::Type_t type);
    // The locked class raises iog::WaypointLocked_t; class 8 is type 0.
    gdb::WaypointId_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 9.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = static_cast<Type_t>(4);
};

} // namespace iog
