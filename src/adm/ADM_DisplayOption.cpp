/*
 * Converts a waypoint's display option between a handheld file's byte and the database display
 * mode through one two-way table, built once.
 */
#include "adm/ADM_DisplayOption.h"

namespace adm {

const DisplayOption_t::Table_t& DisplayOption_t::Table()
{
    static const Table_t::Pair_t rows[] = {{Symbol, 0}, {SymbolAndName, 1}, {SymbolAndComment, 2}};
    static const Table_t table(rows);
    return table;
}

DisplayOption_t DisplayOption_t::FromByte(std::uint8_t byte)
{
    // The order decides mixed bytes: 7 reads as symbol and name. Bytes like 2 or 6, which lack one
    // of the pairs, fall through to symbol.
    if ((byte & 0x03) == 0x03)
        return DisplayOption_t(SymbolAndName);
    if ((byte & 0x05) == 0x05)
        return DisplayOption_t(SymbolAndComment);
    return DisplayOption_t(Symbol);
}

DisplayOption_t DisplayOption_t::FromDatabase(gdb::DisplayMode_t mode)
{
    const auto row = Table().FindSecond(mode);
    // A mode with no row falls back to symbol and name, which is also the default value.
    return DisplayOption_t(row != Table().end() ? row->first : SymbolAndName);
}

gdb::DisplayMode_t DisplayOption_t::ToDatabase() const
{
    const auto row = Table().FindFirst(m_value);
    glo::Verify(row != Table().end(), GLO_UNIT("ADM_DisplayOption", 76));
    return row->second;
}

} // namespace adm
