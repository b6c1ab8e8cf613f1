#pragma once
// How the handheld shows a waypoint: bit 0 the symbol, bit 1 the name, bit 2 the comment.
// Three options are known (symbol; symbol and name; symbol and comment); every other byte
// is reduced to one of them.

#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <cstdint>

namespace adm {

class DisplayOption_t {
public:
    enum Dspl_t : std::uint8_t {
        Symbol = 1,
        SymbolAndName = 3,
        SymbolAndComment = 5,
    };
    // File option to database display mode: 1 to 0, 3 to 1, 5 to 2.
    using Table_t = glo::TwoWayLookupTable_t<Dspl_t, gdb::DisplayMode_t>;
    static const Table_t& Table();

    DisplayOption_t() = default;
    // 3 when bits 0 and 1 are set, else 5 when bits 0 and 2 are set, else 1.
    static DisplayOption_t FromByte(std::uint8_t byte);
    // A mode without a row is written as 3.
    static DisplayOption_t FromDatabase(gdb::DisplayMode_t mode);

    Dspl_t Value() const { return m_value; }
    // Every option has a row (verified, "ADM_DisplayOption" line 76).
    gdb::DisplayMode_t ToDatabase() const;

private:
    explicit DisplayOption_t(Dspl_t value) : m_value(value) {}

    Dspl_t m_value = SymbolAndName;
};

} // namespace adm
