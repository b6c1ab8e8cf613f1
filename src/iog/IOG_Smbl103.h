#pragma once
// The sixteen symbols of D103 and D403.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Smbl103_t {
public:
    enum Smbl_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Smbl_t, gdb::Symbol_t>;
    static const Table_t& Table();

    Smbl103_t() noexcept = default;
    // A wire value without a row raises glo::OutOfRange_t.
    explicit Smbl103_t(std::uint32_t wire);

    // A database symbol without a row becomes 0.
    void FromDatabase(gdb::Symbol_t symbol);
    gdb::Symbol_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte, 0 to 15.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Smbl_t m_value = Smbl_t{};
};

} // namespace iog
