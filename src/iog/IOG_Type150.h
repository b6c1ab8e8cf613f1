#pragma once
// The waypoint class of D150: 0 airport, 1 intersection, 2 NDB, 3 VOR, 4 user waypoint,
// 5 runway threshold, 6 airport intersection.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type150_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    Type150_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type150_t(std::uint32_t wire);

    // A database type without a row becomes 4.
    void FromDatabase(gdb::WaypointId_t::Type_t type);
    gdb::WaypointId_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 6.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = static_cast<Type_t>(4);
};

} // namespace iog
