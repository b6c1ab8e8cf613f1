#pragma once
// The waypoint class byte of the handheld files and the database's waypoint types: class 0 is
// the user waypoint, classes 1 to 5 the map points (types 8 to 12) whose names come from the
// map-point identifier, classes 6 to 12 the types 1 to 7.

#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace adm {

class WaypointClass_t {
public:
    using Table_t = glo::TwoWayLookupTable_t<unsigned char, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    WaypointClass_t() = default;
    // A byte without a row raises glo::OutOfRange_t ("ADM_WaypointClass" line 45).
    explicit WaypointClass_t(std::uint8_t value);
    // Whether the byte has a row.
    static bool IsKnown(std::uint8_t value);
    // A type without a row is the program's own mistake ("ADM_WaypointClass" line 70).
    static WaypointClass_t FromType(gdb::WaypointId_t::Type_t type);

    std::uint8_t Value() const { return m_value; }
    // Verified to have a row ("ADM_WaypointClass" line 57).
    gdb::WaypointId_t::Type_t ToType() const;

private:
    std::uint8_t m_value = 0;
};

} // namespace adm
