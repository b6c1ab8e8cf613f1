#pragma once
// The receiver's 16-bit symbol numbers (D102, D104 to D110, D154, D155) and their one-byte
// form (D101). A received number without a row is taken as the default symbol 18.

#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_TableValue.h"

#include <cstdint>

namespace iog {

namespace detail {
enum Smbl102Wire_t : std::uint32_t {};
}

class Smbl102_t : public detail::TableValue_t<Smbl102_t, detail::Smbl102Wire_t, gdb::Symbol_t, std::uint16_t> {
public:
    using Smbl_t = detail::Smbl102Wire_t;
    // 285 rows: database symbols 0 to 220 and 500 to 563.
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultSymbol = 18;

    Smbl102_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Smbl102_t(std::uint32_t wire) : TableValue_t(wire) {}

    // u16; a value without a row becomes 18.
    virtual void Read(bin::istream& in) { TableValue_t::Read(in); }
    virtual void Write(bin::ostream& out) const { TableValue_t::Write(out); }

    static constexpr std::uint32_t Initial = DefaultSymbol;
    static std::optional<std::uint32_t> Accept(std::uint32_t raw)
    {
        return detail::HasWireRow(Table(), raw) ? raw : DefaultSymbol;
    }
    // A database symbol without a row is the program's own mistake.
    [[noreturn]] static std::uint32_t Absent(gdb::Symbol_t) { throw glo::Assert_t(GLO_UNIT("IOG_Smbl102", 355)); }
    [[noreturn]] static void RefuseWire() { throw glo::OutOfRange_t(GLO_UNIT("IOG_Smbl102", 331)); }
};

// The one-byte symbol of D101: read as a byte (no row: 18), written as a byte; a held value
// of 256 or more does not fit and goes out as 18.
class Smbl101_t : public Smbl102_t {
public:
    Smbl101_t() noexcept = default;
    explicit Smbl101_t(std::uint32_t wire) : Smbl102_t(wire) {}

    void Read(bin::istream& in) override
    {
        std::uint8_t raw = 0;
        bin::Read(in, raw);
        if (bin::IsGood(in))
            m_value = static_cast<Smbl_t>(*Accept(raw));
    }
    void Write(bin::ostream& out) const override
    {
        bin::Write(out, static_cast<std::uint8_t>(m_value < 256 ? m_value : DefaultSymbol));
    }
};

} // namespace iog
