// The eighteen tables between the receiver's wire enumerations and the database's own. Each is
// built on first use, and all of them, in this order, before the program starts: a table with a
// repeated value stops the program at once (glo::TwoWayLookupTable_t verifies every row).

#include "iog/IOG_Color107.h"
#include "iog/IOG_Color108.h"
#include "iog/IOG_Color110.h"
#include "iog/IOG_Direction210.h"
#include "iog/IOG_Dspl103.h"
#include "iog/IOG_Dspl104.h"
#include "iog/IOG_DsplColor109.h"
#include "iog/IOG_DsplColor110.h"
#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Smbl103.h"
#include "iog/IOG_Type108.h"
#include "iog/IOG_Type150.h"
#include "iog/IOG_Type151.h"
#include "iog/IOG_Type152.h"
#include "iog/IOG_Type154.h"
#include "iog/IOG_Type210.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace iog {

namespace {

using Rows_t = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Rows of (wire, database) given as numbers, in stored order.
template <class Table>
Table Build(const Rows_t& rows)
{
    using Pair = typename Table::Pair_t;
    // Each number is cast to the table's own wire and database types, and the rows are passed in
    // the order given.
    std::vector<Pair> pairs;
    pairs.reserve(rows.size());
    for (const auto& [wire, db] : rows)
        pairs.emplace_back(static_cast<typename Pair::first_type>(wire), static_cast<typename Pair::second_type>(db));
    return Table(pairs.data(), pairs.size());
}

// A run of symbols: `count` wire values from `wire` onto as many database values from `db`.
struct SymbolRun_t {
    // The largest wire value built is 16402 and the largest database value 563, so all three
    // fields fit in 16 bits.
    std::uint16_t wire;
    std::uint16_t db;
    // The run {7680, 500, 64} gives wire 7680 to 7743 onto database 500 to 563.
    std::uint16_t count;
};

// In stored order: by database symbol, except that 117 and 118 stand between 106 and 107.
constexpr SymbolRun_t SymbolRuns[] = {
    {0, 0, 20},       {21, 20, 17},     {150, 37, 18},    {169, 55, 11},    {8195, 66, 6},    {8203, 72, 19},
    {8226, 91, 2},    {8233, 93, 14},   {8255, 117, 2},   {16384, 107, 1},  {16388, 108, 8},  {16402, 116, 1},
    {8262, 119, 1},   {8272, 120, 1},   {8258, 121, 2},   {8271, 123, 1},   {8273, 124, 3},   {8263, 127, 4},
    {8261, 131, 1},   {8268, 132, 1},   {8276, 133, 1},   {8270, 134, 1},   {8267, 135, 1},   {8257, 136, 1},
    {8260, 137, 1},   {8269, 138, 1},   {8282, 139, 1},   {8286, 140, 1},   {8284, 141, 2},   {8289, 143, 1},
    {8287, 144, 2},   {8292, 146, 1},   {8290, 147, 2},   {8293, 149, 1},   {181, 150, 1},    {8249, 151, 1},
    {8251, 152, 3},   {184, 155, 10},   {8294, 165, 3},   {8299, 168, 7},   {8308, 175, 2},   {8313, 177, 1},
    {8317, 178, 1},   {8310, 179, 1},   {8315, 180, 1},   {8318, 181, 1},   {8311, 182, 1},   {8314, 183, 1},
    {8319, 184, 1},   {8312, 185, 1},   {8316, 186, 1},   {8320, 187, 2},   {8331, 189, 1},   {8341, 190, 1},
    {8322, 191, 1},   {8332, 192, 1},   {8342, 193, 1},   {8323, 194, 1},   {8333, 195, 1},   {8343, 196, 1},
    {8324, 197, 1},   {8334, 198, 1},   {8344, 199, 1},   {8325, 200, 1},   {8335, 201, 1},   {8345, 202, 1},
    {8326, 203, 1},   {8336, 204, 1},   {8346, 205, 1},   {8327, 206, 1},   {8337, 207, 1},   {8347, 208, 1},
    {8328, 209, 1},   {8338, 210, 1},   {8348, 211, 1},   {8329, 212, 1},   {8339, 213, 1},   {8349, 214, 1},
    {8330, 215, 1},   {8340, 216, 1},   {8350, 217, 4},   {7680, 500, 64},
};

// Runs expand in table order: {21, 20, 17} gives wire 21 to 37 onto database 20 to 36, so wire 20
// has no row.
Rows_t SymbolRows()
{
    Rows_t rows;
    for (const SymbolRun_t& run : SymbolRuns)
        for (std::uint32_t i = 0; i < run.count; ++i)
            rows.emplace_back(run.wire + i, run.db + i);
    return rows;
}

// Colour rows: wire 0 to count - 1 onto database 1 to count, then the extra rows.
Rows_t ColorRows(std::uint32_t count, const Rows_t& extra)
{
    // ColorRows(16, {{255, 0}}) gives wire 0 to 15 onto database 1 to 16, followed by wire 255
    // onto database 0.
    Rows_t rows;
    for (std::uint32_t i = 0; i < count; ++i)
        rows.emplace_back(i, i + 1);
    rows.insert(rows.end(), extra.begin(), extra.end());
    return rows;
}

} // namespace

// 1
const Color108_t::Table_t& Color108_t::Table()
{
    // Database colour 0 belongs to wire 255 here, the only wire value past 15.
    static const Table_t table = Build<Table_t>(ColorRows(16, {{255, 0}}));
    return table;
}

// 2
const Smbl102_t::Table_t& Smbl102_t::Table()
{
    // Built from SymbolRuns; a database symbol appearing in two runs would stop the program here.
    static const Table_t table = Build<Table_t>(SymbolRows());
    return table;
}

// 3
const Type108_t::Table_t& Type108_t::Table()
{
    // Wire values come in three groups, 0, 64 to 70 and 128 to 132, mapped in order onto database
    // 0 to 12.
    static const Table_t table = Build<Table_t>({{0, 0},
                                                 {64, 1},
                                                 {65, 2},
                                                 {66, 3},
                                                 {67, 4},
                                                 {68, 5},
                                                 {69, 6},
                                                 {70, 7},
                                                 {128, 8},
                                                 {129, 9},
                                                 {130, 10},
                                                 {131, 11},
                                                 {132, 12}});
    return table;
}

// 4
const DsplColor109_t::ColorTable_t& DsplColor109_t::ColorTable()
{
    // Wire 31, the receiver's default colour, maps onto database 0, so the default survives a
    // round trip and the 31 that AcceptColor allows always finds a row.
    static const ColorTable_t table = Build<ColorTable_t>(ColorRows(16, {{31, 0}}));
    return table;
}

// 5
const DsplColor109_t::DsplTable_t& DsplColor109_t::DsplTable()
{
    // Wire 0 and 1 swap: database mode 0 is written as display 1, and database mode 1 as display
    // 0.
    static const DsplTable_t table = Build<DsplTable_t>({{0, 1}, {1, 0}, {2, 2}});
    return table;
}

// 6
const DsplColor110_t::ColorTable_t& DsplColor110_t::ColorTable()
{
    // There is no extra row, so database colour 0 has none; FromDatabase gives it wire 0, which
    // reads back as database 1.
    static const ColorTable_t table = Build<ColorTable_t>(ColorRows(17, {}));
    return table;
}

// 7
const DsplColor110_t::DsplTable_t& DsplColor110_t::DsplTable()
{
    // Same swap of 0 and 1 as the D109 display table.
    static const DsplTable_t table = Build<DsplTable_t>({{0, 1}, {1, 0}, {2, 2}});
    return table;
}

// 8
const Color110_t::Table_t& Color110_t::Table()
{
    // Same seventeen rows as the D110 colour half: wire 0 to 16 onto database 1 to 17.
    static const Table_t table = Build<Table_t>(ColorRows(17, {}));
    return table;
}

// 9
const Smbl103_t::Table_t& Smbl103_t::Table()
{
    // Sixteen wire symbols map onto scattered database symbols; wire 6 is database 0, and any
    // other database symbol has no row here.
    static const Table_t table = Build<Table_t>({{0, 18},
                                                 {1, 10},
                                                 {2, 8},
                                                 {3, 56},
                                                 {4, 7},
                                                 {5, 37},
                                                 {6, 0},
                                                 {7, 19},
                                                 {8, 63},
                                                 {9, 14},
                                                 {10, 64},
                                                 {11, 38},
                                                 {12, 65},
                                                 {13, 57},
                                                 {14, 43},
                                                 {15, 67}});
    return table;
}

// 10
const Dspl103_t::Table_t& Dspl103_t::Table()
{
    // Same swap as the D109 display table: wire 0 and 1 trade places.
    static const Table_t table = Build<Table_t>({{0, 1}, {1, 0}, {2, 2}});
    return table;
}

// 11
const Dspl104_t::Table_t& Dspl104_t::Table()
{
    // Odd wire values 1, 3 and 5 map onto database 0, 1 and 2, so the initial wire 3 is database
    // 1.
    static const Table_t table = Build<Table_t>({{1, 0}, {3, 1}, {5, 2}});
    return table;
}

// 12
const Color107_t::Table_t& Color107_t::Table()
{
    // Only four colours: wire 0 onto 0, and wire 1 to 3 onto database 10, 11 and 13.
    static const Table_t table = Build<Table_t>({{0, 0}, {1, 10}, {2, 11}, {3, 13}});
    return table;
}

// 13
const Type150_t::Table_t& Type150_t::Table()
{
    // Wire 4 is database 0, wire 0 to 3 shift up by one, and 5 and 6 map onto themselves.
    static const Table_t table = Build<Table_t>({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {6, 6}});
    return table;
}

// 14
const Type151_t::Table_t& Type151_t::Table()
{
    // Three rows, with wire 1 onto database 4, so database 2 and 3 have no row.
    static const Table_t table = Build<Table_t>({{0, 1}, {1, 4}, {2, 0}});
    return table;
}

// 15
const Type152_t::Table_t& Type152_t::Table()
{
    // As Type150 without wires 5 and 6.
    static const Table_t table = Build<Table_t>({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}});
    return table;
}

// 16
const Type154_t::Table_t& Type154_t::Table()
{
    // As Type150 with wire 7 onto database 7 added.
    static const Table_t table = Build<Table_t>({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {6, 6}, {7, 7}});
    return table;
}

// 17
const Direction210_t::Table_t& Direction210_t::Table()
{
    // Identity rows: wire 0 to 2 are database directions 0 to 2, the same range Read accepts.
    static const Table_t table = Build<Table_t>({{0, 0}, {1, 1}, {2, 2}});
    return table;
}

// 18
const Type210_t::Table_t& Type210_t::Table()
{
    // Identity rows 0 to 3.
    static const Table_t table = Build<Table_t>({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    return table;
}

namespace {

// Builds every table before main, in the order above.
const bool tablesBuilt = [] {
    (void)Color108_t::Table();
    (void)Smbl102_t::Table();
    (void)Type108_t::Table();
    (void)DsplColor109_t::ColorTable();
    (void)DsplColor109_t::DsplTable();
    (void)DsplColor110_t::ColorTable();
    (void)DsplColor110_t::DsplTable();
    (void)Color110_t::Table();
    (void)Smbl103_t::Table();
    (void)Dspl103_t::Table();
    (void)Dspl104_t::Table();
    (void)Color107_t::Table();
    (void)Type150_t::Table();
    (void)Type151_t::Table();
    (void)Type152_t::Table();
    (void)Type154_t::Table();
    (void)Direction210_t::Table();
    (void)Type210_t::Table();
    // As a namespace-scope initialiser, this runs during this unit's dynamic initialisation. A
    // table that another unit's initialiser reaches first is built at that point, since each is a
    // function-local static, and later calls reuse it.
    return true;
}();

} // namespace

} // namespace iog
