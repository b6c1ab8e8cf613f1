#pragma once
// The colours of D108 and the D310 track header: 0 to 15, and 255 for the receiver's default.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Color108_t {
public:
    enum Color_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Color_t, gdb::Color_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultColor = 255;

    Color108_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Color108_t(std::uint32_t wire);

    // A database colour without a row becomes 255.
    void FromDatabase(gdb::Color_t color);
    gdb::Color_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 15 or 255.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Color_t m_value = static_cast<Color_t>(DefaultColor);
};

} // namespace iog
