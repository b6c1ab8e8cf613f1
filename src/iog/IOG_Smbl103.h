#pragma once
// The sixteen symbols of D103 and D403.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Smbl103Wire_t : std::uint32_t {};
}

class Smbl103_t : public detail::TableValue_t<Smbl103_t, detail::Smbl103Wire_t, gdb::Symbol_t, std::uint8_t> {
public:
    using Smbl_t = detail::Smbl103Wire_t;
    static const Table_t& Table();

    Smbl103_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Smbl103_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 0;
    // One byte, 0 to 15.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw) { return UpTo(raw, 15); }
    // A database symbol without a row becomes 0.
    static std::uint32_t Absent(gdb::Symbol_t) noexcept { return 0; }
    [[noreturn]] static void RefuseWire() { throw glo::OutOfRange_t(GLO_UNIT("IOG_Smbl103", 61)); }
};

} // namespace iog
