#pragma once
// The class of a D210 route link, u16: 0 to 3 (3 a straight line); 255 is accepted from
// receivers though it has no row.

#include "gdb/GDB_Route.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Type210Wire_t : std::uint32_t {};
}

class Type210_t : public detail::TableValue_t<Type210_t, detail::Type210Wire_t, gdb::Path_t::Type_t, std::uint16_t> {
public:
    using Type_t = detail::Type210Wire_t;
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultClass = 3;
    static constexpr std::uint32_t UnknownClass = 255;

    Type210_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Type210_t(std::uint32_t wire) : TableValue_t(wire) {}

    // The received class 255 names no known leg: it becomes the default leg's type 3.
    gdb::Path_t::Type_t ToDatabase() const
    {
        return detail::DatabaseValue(Table(), m_value == UnknownClass ? DefaultClass : m_value, GLO_HERE);
    }

    static constexpr std::uint32_t Initial = DefaultClass;
    // u16: 0 to 3 or 255.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw)
    {
        return raw == UnknownClass ? std::optional<std::uint32_t>(raw) : UpTo(raw, 3);
    }
    // A database type without a row is the program's own mistake.
    [[noreturn]] static std::uint32_t Absent(gdb::Path_t::Type_t) { throw glo::Assert_t(GLO_UNIT("IOG_Type210", 72)); }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Type210", 49)); }
};

} // namespace iog
