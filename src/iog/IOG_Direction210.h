#pragma once
// The direction of a D210 route link (0 to 2).

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Route.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Direction210_t {
public:
    enum Direction_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Direction_t, gdb::Path_t::Direction_t>;
    static const Table_t& Table();

    Direction210_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Direction210_t(std::uint32_t wire);

    // A database direction without a row raises glo::Assert_t.
    void FromDatabase(gdb::Path_t::Direction_t direction);
    gdb::Path_t::Direction_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 2.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Direction_t m_value = Direction_t{};
};

} // namespace iog
