#pragma once
// The receiver's 16-bit symbol numbers (D102, D104 to D110, D154, D155) and their one-byte
// form (D101). A received number without a row is taken as the default symbol 18.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Smbl102_t {
public:
    enum Smbl_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Smbl_t, gdb::Symbol_t>;
    // 285 rows: database symbols 0 to 220 and 500 to 563.
    static const Table_t& Table();

    static constexpr std::uint32_t DefaultSymbol = 18;

    Smbl102_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Smbl102_t(std::uint32_t wire);

    // A database symbol without a row is the program's own mistake (glo::Assert_t).
    void FromDatabase(gdb::Symbol_t symbol);
    gdb::Symbol_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // u16; a value without a row becomes 18.
    virtual void Read(bin::istream& in);
    virtual void Write(bin::ostream& out) const;

protected:
    Smbl_t m_value = static_cast<Smbl_t>(DefaultSymbol);
};

// The one-byte symbol of D101: read as a byte (no row: 18), written as a byte; a held value
// of 256 or more does not fit and goes out as 18.
class Smbl101_t : public Smbl102_t {
public:
    Smbl101_t() noexcept = default;
    explicit Smbl101_t(std::uint32_t wire) : Smbl102_t(wire) {}

    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;
};

} // namespace iog
