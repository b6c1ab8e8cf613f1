#pragma once
// The four colours of D107 (0 default, 1 red, 2 green, 3 blue).

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Color107_t {
public:
    enum Color_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Color_t, gdb::Color_t>;
    static const Table_t& Table();

    Color107_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Color107_t(std::uint32_t wire);

    // A database colour without a row becomes 0.
    void FromDatabase(gdb::Color_t color);
    gdb::Color_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 3.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Color_t m_value = Color_t{};
};

} // namespace iog
