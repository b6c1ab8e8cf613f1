#pragma once
// The waypoint class of D108 to D110: 0 user waypoint, 64 to 70 aviation points, 128 to 132 map
// points; 255 is accepted from receivers though it has no row.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type108_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::WaypointId_t::Type_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t UnknownClass = 255;

    Type108_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type108_t(std::uint32_t wire);

    // A database type without a row becomes 0.
    void FromDatabase(gdb::WaypointId_t::Type_t type);
    // The received class 255 stands for no known class: a user waypoint (type 0).
    gdb::WaypointId_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte: 0, 64 to 70, 128 to 132 or 255.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = Type_t{};
};

} // namespace iog
