#pragma once
// The seventeen colours of the D312 track header (and of the handheld files), 0 to 16.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Color110_t {
public:
    enum Color_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Color_t, gdb::Color_t>;
    static const Table_t& Table();

    Color110_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Color110_t(std::uint32_t wire);

    // A database colour without a row becomes 0.
    void FromDatabase(gdb::Color_t color);
    gdb::Color_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte; a value above 16 is taken as 0.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Color_t m_value = Color_t{};
};

} // namespace iog
