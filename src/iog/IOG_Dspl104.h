#pragma once
// The display mode of D104 and D155: 1 symbol only, 3 symbol and name, 5 symbol and comment.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace iog {

class Dspl104_t {
public:
    enum Dspl_t : std::uint32_t {};
    using Table_t = glo::TwoWayLookupTable_t<Dspl_t, gdb::DisplayMode_t>;
    static const Table_t& Table();

    Dspl104_t() noexcept = default;
    // A wire value without a row raises glo::Assert_t.
    explicit Dspl104_t(std::uint32_t wire);

    // A database mode without a row raises glo::Assert_t.
    void FromDatabase(gdb::DisplayMode_t mode);
    gdb::DisplayMode_t ToDatabase() const;
    std::uint32_t Value() const noexcept { return m_value; }

    // One byte: 1, 3 or 5; older receivers send 0 for 3.
    void Read(bin::istream& in);
    void Write(bin::ostream& out) const;

private:
    Dspl_t m_value = static_cast<Dspl_t>(3);
};

} // namespace iog
