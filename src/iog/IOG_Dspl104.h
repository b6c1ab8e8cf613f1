#pragma once
// The display mode of D104 and D155: 1 symbol only, 3 symbol and name, 5 symbol and comment.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Dspl104Wire_t : std::uint32_t {};
}

class Dspl104_t : public detail::TableValue_t<Dspl104_t, detail::Dspl104Wire_t, gdb::DisplayMode_t, std::uint8_t> {
public:
    using Dspl_t = detail::Dspl104Wire_t;
    static const Table_t& Table();

    Dspl104_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Dspl104_t(std::uint32_t wire) : TableValue_t(wire) {}

    static constexpr std::uint32_t Initial = 3;
    // One byte: 1, 3 or 5; older receivers send 0 for 3.
    static std::optional<std::uint32_t> Accept(std::uint32_t raw)
    {
        if (raw == 0)
            return 3;
        return raw == 1 || raw == 3 || raw == 5 ? std::optional<std::uint32_t>(raw) : std::nullopt;
    }
    // A database mode without a row is the program's own mistake.
    [[noreturn]] static std::uint32_t Absent(gdb::DisplayMode_t) { throw glo::Assert_t(GLO_UNIT("IOG_Dspl104", 70)); }
    [[noreturn]] static void RefuseWire() { throw glo::Assert_t(GLO_UNIT("IOG_Dspl104", 47)); }
};

} // namespace iog
