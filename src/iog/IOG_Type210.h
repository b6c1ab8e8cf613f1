#pragma once
// The class of a D210 route link, u16: 0 to 3 (3 a straight line); 255 is accepted from
// receivers though it has no row.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Route.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Type210_t {
public:
    enum Type_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Type_t, gdb::Path_t::Type_t>;
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultClass = 3;
    static constexpr std::uint32_t UnknownClass = 255;

    Type210_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type210_t(std::uint32_t wire);

    // A database type without a row raises glo::Assert_t.
    void FromDatabase(gdb::Path_t::Type_t type);
    // The received class 255 names no known leg: it becomes the default leg's type 3.
    gdb::Path_t::Type_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // u16: 0 to 3 or 255.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Type_t m_value = static_cast<Type_t>(DefaultClass);
};

} // namespace iog
