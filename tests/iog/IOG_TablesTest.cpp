// The eighteen wire-to-database tables and the value classes that hold one wire field each:
// the rows as listed for the receiver protocol, the set of wire values each reader takes, what a
// database value without a row becomes, and what a constructor refuses.

#include "IOG_TestRecords.h"

#include "glo/GLO_Exception.h"
#include "iog/IOG_Color107.h"
#include "iog/IOG_Color108.h"
#include "iog/IOG_Color110.h"
#include "iog/IOG_Direction210.h"
#include "iog/IOG_Dspl103.h"
#include "iog/IOG_Dspl104.h"
#include "iog/IOG_DsplColor109.h"
#include "iog/IOG_DsplColor110.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Smbl103.h"
#include "iog/IOG_Type108.h"
#include "iog/IOG_Type150.h"
#include "iog/IOG_Type151.h"
#include "iog/IOG_Type152.h"
#include "iog/IOG_Type154.h"
#include "iog/IOG_Type210.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<std::pair<std::uint32_t, std::int64_t>>;

// Flattens any table that iterates as first/second pairs into plain (wire, database) numbers,
// keeping the table's own iteration order. Tables with different key types can then be compared
// against one Rows literal, and tests can check the order in which rows are stored.
template <class Table>
Rows RowsOf(const Table& table)
{
    Rows rows;
    for (const auto& row : table)
        rows.emplace_back(static_cast<std::uint32_t>(row.first), static_cast<std::int64_t>(row.second));
    return rows;
}

// ---- The symbol table ------------------------------------------------------------------

struct SymbolRun {
    // One run maps wire values wireFirst to wireLast inclusive onto consecutive database symbols
    // starting at dbFirst. For example, {21, 37, 20} gives 21→20, 22→21 and so on up to 37→36.
    std::uint32_t wireFirst, wireLast, dbFirst;
};

// As listed for the receiver protocol, by wire value.
const SymbolRun SymbolRunsByWire[] = {
    {0, 19, 0},          {21, 37, 20},        {150, 167, 37},      {169, 179, 55},      {181, 181, 150},
    {184, 193, 155},     {7680, 7743, 500},   {8195, 8200, 66},    {8203, 8221, 72},    {8226, 8227, 91},
    {8233, 8246, 93},    {8249, 8249, 151},   {8251, 8253, 152},   {8255, 8256, 117},   {8257, 8257, 136},
    {8258, 8259, 121},   {8260, 8260, 137},   {8261, 8261, 131},   {8262, 8262, 119},   {8263, 8266, 127},
    {8267, 8267, 135},   {8268, 8268, 132},   {8269, 8269, 138},   {8270, 8270, 134},   {8271, 8271, 123},
    {8272, 8272, 120},   {8273, 8275, 124},   {8276, 8276, 133},   {8282, 8282, 139},   {8284, 8285, 141},
    {8286, 8286, 140},   {8287, 8288, 144},   {8289, 8289, 143},   {8290, 8291, 147},   {8292, 8292, 146},
    {8293, 8293, 149},   {8294, 8296, 165},   {8299, 8305, 168},   {8308, 8309, 175},   {8310, 8310, 179},
    {8311, 8311, 182},   {8312, 8312, 185},   {8313, 8313, 177},   {8314, 8314, 183},   {8315, 8315, 180},
    {8316, 8316, 186},   {8317, 8317, 178},   {8318, 8318, 181},   {8319, 8319, 184},   {8320, 8321, 187},
    {8322, 8322, 191},   {8323, 8323, 194},   {8324, 8324, 197},   {8325, 8325, 200},   {8326, 8326, 203},
    {8327, 8327, 206},   {8328, 8328, 209},   {8329, 8329, 212},   {8330, 8330, 215},   {8331, 8331, 189},
    {8332, 8332, 192},   {8333, 8333, 195},   {8334, 8334, 198},   {8335, 8335, 201},   {8336, 8336, 204},
    {8337, 8337, 207},   {8338, 8338, 210},   {8339, 8339, 213},   {8340, 8340, 216},   {8341, 8341, 190},
    {8342, 8342, 193},   {8343, 8343, 196},   {8344, 8344, 199},   {8345, 8345, 202},   {8346, 8346, 205},
    {8347, 8347, 208},   {8348, 8348, 211},   {8349, 8349, 214},   {8350, 8353, 217},   {16384, 16384, 107},
    {16388, 16395, 108}, {16402, 16402, 116},
};

// Expands every run into the wire-to-database map it implies and compares it with the real table,
// ignoring order. Order is covered by StoredByDatabaseSymbolWith117And118After106.
TEST(SymbolTable, HoldsTheListedRunsAndNothingElse)
{
    std::map<std::uint32_t, std::int64_t> listed;
    // emplace keeps the first entry for a wire value, so two overlapping runs would leave the
    // listing short of 285 rather than fail here.
    for (const SymbolRun& run : SymbolRunsByWire)
        for (std::uint32_t w = run.wireFirst; w <= run.wireLast; ++w)
            listed.emplace(w, run.dbFirst + (w - run.wireFirst));
    const Rows rows = RowsOf(iog::Smbl102_t::Table());
    // The size is checked on the vector and not on a map built from it, because building a map
    // collapses a repeated wire value and would hide it.
    EXPECT_EQ(rows.size(), 285u);
    EXPECT_EQ(listed.size(), 285u);
    // Once both sizes are 285, equal maps mean every listed wire value has exactly its listed
    // database symbol and the table has no extra rows.
    EXPECT_EQ((std::map<std::uint32_t, std::int64_t>(rows.begin(), rows.end())), listed);
}

// Counts how often each database symbol occurs in the table. operator[] starts an unseen symbol at
// 0, so a symbol the table lacks shows up as a count of 0.
TEST(SymbolTable, EveryDatabaseSymbolOnceAndTheGapEmpty)
{
    std::map<std::int64_t, int> count;
    for (const auto& [wire, db] : RowsOf(iog::Smbl102_t::Table()))
        ++count[db];
    for (std::int64_t db = 0; db <= 600; ++db) {
        // The table must cover database symbols 0 to 220 and 500 to 563 exactly once each. Symbols
        // 221 to 499 and 564 to 600 must not appear at all.
        const bool expected = db <= 220 || (db >= 500 && db <= 563);
        EXPECT_EQ(count[db], expected ? 1 : 0) << "database symbol " << db;
    }
}

// The rows must be stored in ascending database symbol order, except that 117 and 118 come
// straight after 106. In the listing, 117 and 118 come from the single run {8255, 8256, 117}.
TEST(SymbolTable, StoredByDatabaseSymbolWith117And118After106)
{
    const Rows rows = RowsOf(iog::Smbl102_t::Table());
    std::vector<std::int64_t> order;
    for (const auto& row : rows)
        order.push_back(row.second);
    std::vector<std::int64_t> expected;
    for (std::int64_t db = 0; db <= 106; ++db)
        expected.push_back(db);
    expected.push_back(117);
    expected.push_back(118);
    for (std::int64_t db = 107; db <= 220; ++db)
        if (db != 117 && db != 118)
            expected.push_back(db);
    for (std::int64_t db = 500; db <= 563; ++db)
        expected.push_back(db);
    EXPECT_EQ(order, expected);
}

// ---- The other seventeen tables ------------------------------------------------------------

Rows Sequence(std::uint32_t count, std::int64_t firstDb, Rows extra = {})
{
    // Builds count rows, wire i → firstDb + i, and then appends extra. For example, Sequence(16,
    // 1, {{255, 0}}) gives 0→1, 1→2 … 15→16, then 255→0.
    Rows rows;
    for (std::uint32_t i = 0; i < count; ++i)
        rows.emplace_back(i, firstDb + i);
    rows.insert(rows.end(), extra.begin(), extra.end());
    return rows;
}

// name becomes the suffix of the generated test name, rows holds the table as stored, and expected
// holds the listed rows in their required order.
struct TableCase {
    const char* name;
    Rows rows;
    Rows expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the whole struct as bytes.
std::ostream& operator<<(std::ostream& out, const TableCase& c)
{
    return out << c.name;
}

// This array is initialised dynamically at namespace scope, so each Table() accessor runs, and its
// rows are copied, before any test body starts.
const TableCase Tables[] = {
    {"Color108", RowsOf(iog::Color108_t::Table()), Sequence(16, 1, {{255, 0}})},
    {"Type108", RowsOf(iog::Type108_t::Table()),
     {{0, 0}, {64, 1}, {65, 2}, {66, 3}, {67, 4}, {68, 5}, {69, 6}, {70, 7}, {128, 8}, {129, 9}, {130, 10},
      {131, 11}, {132, 12}}},
    {"DsplColor109Color", RowsOf(iog::DsplColor109_t::ColorTable()), Sequence(16, 1, {{31, 0}})},
    {"DsplColor109Display", RowsOf(iog::DsplColor109_t::DsplTable()), {{0, 1}, {1, 0}, {2, 2}}},
    {"DsplColor110Color", RowsOf(iog::DsplColor110_t::ColorTable()), Sequence(17, 1)},
    {"DsplColor110Display", RowsOf(iog::DsplColor110_t::DsplTable()), {{0, 1}, {1, 0}, {2, 2}}},
    {"Color110", RowsOf(iog::Color110_t::Table()), Sequence(17, 1)},
    {"Smbl103", RowsOf(iog::Smbl103_t::Table()),
     {{0, 18}, {1, 10}, {2, 8}, {3, 56}, {4, 7}, {5, 37}, {6, 0}, {7, 19}, {8, 63}, {9, 14}, {10, 64}, {11, 38},
      {12, 65}, {13, 57}, {14, 43}, {15, 67}}},
    {"Dspl103", RowsOf(iog::Dspl103_t::Table()), {{0, 1}, {1, 0}, {2, 2}}},
    {"Dspl104", RowsOf(iog::Dspl104_t::Table()), {{1, 0}, {3, 1}, {5, 2}}},
    {"Color107", RowsOf(iog::Color107_t::Table()), {{0, 0}, {1, 10}, {2, 11}, {3, 13}}},
    {"Type150", RowsOf(iog::Type150_t::Table()), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {6, 6}}},
    {"Type151", RowsOf(iog::Type151_t::Table()), {{0, 1}, {1, 4}, {2, 0}}},
    {"Type152", RowsOf(iog::Type152_t::Table()), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}},
    {"Type154", RowsOf(iog::Type154_t::Table()), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {5, 5}, {6, 6}, {7, 7}}},
    {"Direction210", RowsOf(iog::Direction210_t::Table()), {{0, 0}, {1, 1}, {2, 2}}},
    {"Type210", RowsOf(iog::Type210_t::Table()), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
};

// Parameterised fixture with one instance per entry of Tables.
class LookupTable : public testing::TestWithParam<TableCase> {};

// Equality with expected pins both the contents and the stored order. The two sets then name the
// repeated wire or database value in the failure message, which keeps each table one-to-one in
// both directions.
TEST_P(LookupTable, RowsInStoredOrderWithoutRepeats)
{
    const TableCase& c = GetParam();
    EXPECT_EQ(c.rows, c.expected);
    std::set<std::uint32_t> wires;
    std::set<std::int64_t> dbs;
    for (const auto& [wire, db] : c.rows) {
        EXPECT_TRUE(wires.insert(wire).second) << "wire value " << wire << " twice";
        EXPECT_TRUE(dbs.insert(db).second) << "database value " << db << " twice";
    }
}

// The generated test names are the case names, so the names in Tables must stay unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Iog, LookupTable, testing::ValuesIn(Tables),
                         [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// Builds a two-way table straight from pair arrays. A repeated wire key in the first array, or a
// repeated database key in the second, must throw glo::Assert_t while the table is being built.
TEST(LookupTableBuild, ARepeatedValueStopsTheBuild)
{
    using Table = glo::TwoWayLookupTable_t<iog::Color107_t::Color_t, gdb::Color_t>;
    // The same wire value 1 maps to database values 1 and 2.
    const Table::Pair_t repeatedWire[] = {{iog::Color107_t::Color_t{1}, 1}, {iog::Color107_t::Color_t{1}, 2}};
    // Two different wire values map to the same database value 1.
    const Table::Pair_t repeatedDb[] = {{iog::Color107_t::Color_t{1}, 1}, {iog::Color107_t::Color_t{2}, 1}};
    EXPECT_THROW(Table{repeatedWire}, glo::Assert_t);
    EXPECT_THROW(Table{repeatedDb}, glo::Assert_t);
}

// ---- Value classes: what each reader takes ----------------------------------------------

constexpr std::uint32_t Refused = 0xFFFFFFFF;

// The value a reader holds after reading the bytes, or Refused when it failed the stream (the
// held value must then be unchanged). Two-value classes report colour | display << 8.
template <class Value, class Get>
std::uint32_t ReadValue(const iog_test::Bytes& bytes, Get get)
{
    // Default-constructs the value and records its getter result before reading. This lets a
    // failed read be checked for leaving that result unchanged.
    Value value;
    const std::uint32_t before = get(value);
    // The stream is built from the raw bytes, so the reader sees exactly these bytes and then end
    // of data.
    bin::stringstream in(std::string(bytes.begin(), bytes.end()));
    value.Read(in);
    // A reader refuses by failing the stream, and that failure is the only signal of refusal this
    // helper checks.
    if (!bin::IsGood(in)) {
        EXPECT_EQ(get(value), before) << "a refused value changed the field";
        return Refused;
    }
    return get(value);
}

// Adapts a one-field value class into a byte-to-result function that a ByteCase can hold next to
// its model.
template <class Value>
std::function<std::uint32_t(std::uint8_t)> Byte()
{
    return [](std::uint8_t b) { return ReadValue<Value>({b}, [](const Value& v) { return v.Value(); }); };
}

// Packs a two-field class as colour in the low byte and display shifted up by 8. For example,
// colour 31 with display 1 gives 31 | 256 = 287.
template <class Value>
std::function<std::uint32_t(std::uint8_t)> PackedByte()
{
    return [](std::uint8_t b) {
        return ReadValue<Value>({b}, [](const Value& v) { return v.Color() | v.Display() << 8; });
    };
}

// Linear membership test over a braced list, used by the Dspl104 model.
bool In(std::uint32_t v, std::initializer_list<std::uint32_t> set)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Looks a wire value up by key in the Smbl102 table and reports whether a row exists. This is how
// the one-byte Smbl101 model decides between keeping a byte and falling back to 18.
bool HasSymbolRow(std::uint32_t wire)
{
    return iog::Smbl102_t::Table().FindFirst(iog::Smbl102_t::Smbl_t(wire)) != iog::Smbl102_t::Table().end();
}

// One reader under test paired with a model of its expected result for each byte.
struct ByteCase {
    const char* name;
    std::function<std::uint32_t(std::uint8_t)> read;
    std::function<std::uint32_t(std::uint32_t)> model; // byte -> expected value or Refused
};

std::ostream& operator<<(std::ostream& out, const ByteCase& c)
{
    return out << c.name;
}

// The models show two behaviours. Some readers refuse an unlisted byte by failing the stream.
// Others never refuse and substitute a value: Smbl101 uses 18, Color110 uses 0, and Dspl104 reads
// 0 as 3.
const ByteCase ByteCases[] = {
    {"Smbl101", Byte<iog::Smbl101_t>(), [](std::uint32_t b) { return HasSymbolRow(b) ? b : 18; }},
    {"Smbl103", Byte<iog::Smbl103_t>(), [](std::uint32_t b) { return b <= 15 ? b : Refused; }},
    {"Dspl103", Byte<iog::Dspl103_t>(), [](std::uint32_t b) { return b <= 2 ? b : Refused; }},
    {"Dspl104", Byte<iog::Dspl104_t>(),
     [](std::uint32_t b) { return b == 0 ? 3 : In(b, {1, 3, 5}) ? b : Refused; }},
    {"Color107", Byte<iog::Color107_t>(), [](std::uint32_t b) { return b <= 3 ? b : Refused; }},
    {"Color108", Byte<iog::Color108_t>(), [](std::uint32_t b) { return b <= 15 || b == 255 ? b : Refused; }},
    {"Color110", Byte<iog::Color110_t>(), [](std::uint32_t b) { return b <= 16 ? b : 0; }},
    {"Type108", Byte<iog::Type108_t>(),
     [](std::uint32_t b) {
         // Type108 accepts 255 even though its table has no row for 255. What that byte turns into
         // in the database is tested in ClassesWithoutRowThatReceiversSend.
         return b == 0 || (b >= 64 && b <= 70) || (b >= 128 && b <= 132) || b == 255 ? b : Refused;
     }},
    {"Type150", Byte<iog::Type150_t>(), [](std::uint32_t b) { return b <= 6 ? b : Refused; }},
    {"Type151", Byte<iog::Type151_t>(), [](std::uint32_t b) { return b <= 3 ? b : Refused; }},
    {"Type152", Byte<iog::Type152_t>(), [](std::uint32_t b) { return b <= 5 ? b : Refused; }},
    {"Type154", Byte<iog::Type154_t>(), [](std::uint32_t b) { return b <= 9 ? b : Refused; }},
    {"Direction210", Byte<iog::Direction210_t>(), [](std::uint32_t b) { return b <= 2 ? b : Refused; }},
    // Colour bits 0 to 4, display bits 5 and 6, bit 7 ignored.
    {"DsplColor109", PackedByte<iog::DsplColor109_t>(),
     [](std::uint32_t b) {
         // Take byte 0x3F: colour = 0x3F & 0x1F = 31 and display = (0x3F >> 5) & 3 = 1. Byte 0xBF
         // has bit 7 set but yields the same two fields and the same result.
         const std::uint32_t color = b & 0x1F, display = (b >> 5) & 3;
         // A colour from 16 to 30, or a display of 3, refuses the whole byte; when accepted, 0x3F
         // gives 31 | 1 << 8 = 287.
         return (color <= 15 || color == 31) && display <= 2 ? color | display << 8 : Refused;
     }},
    {"DsplColor110", PackedByte<iog::DsplColor110_t>(),
     [](std::uint32_t b) {
         // This class never refuses.
         const std::uint32_t color = b & 0x1F, display = (b >> 5) & 3;
         // Each field falls back to 0 on its own. For example, 0x71 gives colour 17 and display 3,
         // and both become 0, so the result is 0.
         return (color <= 16 ? color : 0) | (display <= 2 ? display : 0) << 8;
     }},
};

class ValueClassRead : public testing::TestWithParam<ByteCase> {};

// Tries all 256 bytes, so any byte a model does not expect fails with its value in the message.
TEST_P(ValueClassRead, EveryByte)
{
    const ByteCase& c = GetParam();
    // b is uint32_t so the loop can reach 256 and stop; an 8-bit counter would wrap and never end.
    for (std::uint32_t b = 0; b < 256; ++b)
        EXPECT_EQ(c.read(static_cast<std::uint8_t>(b)), c.model(b)) << "byte " << b;
}

INSTANTIATE_TEST_SUITE_P(Iog, ValueClassRead, testing::ValuesIn(ByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) { return std::string(info.param.name); });

// Sends the 16-bit value low byte first: 7680 = 0x1E00 becomes bytes 0x00, 0x1E, the same order
// Write produces in WidthsAndPacking.
std::uint32_t ReadSymbol(std::uint16_t wire)
{
    return ReadValue<iog::Smbl102_t>({static_cast<std::uint8_t>(wire), static_cast<std::uint8_t>(wire >> 8)},
                                     [](const iog::Smbl102_t& v) { return v.Value(); });
}

// Same low-byte-first layout as ReadSymbol, for the two-byte Type210 field.
std::uint32_t ReadLinkClass(std::uint16_t wire)
{
    return ReadValue<iog::Type210_t>({static_cast<std::uint8_t>(wire), static_cast<std::uint8_t>(wire >> 8)},
                                     [](const iog::Type210_t& v) { return v.Value(); });
}

// All 65536 values go through one stream, so every Read must consume exactly two bytes. A reader
// that took one byte too many or too few would shift every later value.
TEST(ValueClassRead16, SymbolTakesEveryNumberAndMapsTheUnknownOnesTo18)
{
    // Every u16 in one stream, read one after the other.
    std::string bytes;
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        bytes += static_cast<char>(w & 0xFF);
        bytes += static_cast<char>(w >> 8);
    }
    // Marks each wire value that has a table row, so the loop below can decide between the value
    // itself and 18 without a lookup per value.
    std::vector<bool> hasRow(0x10000);
    for (const auto& row : iog::Smbl102_t::Table())
        hasRow[row.first] = true;
    bin::stringstream in(bytes);
    iog::Smbl102_t symbol;
    for (std::uint32_t w = 0; w <= 0xFFFF; ++w) {
        symbol.Read(in);
        // ASSERT stops at the first mismatch instead of reporting thousands of failures that
        // follow from it.
        ASSERT_TRUE(bin::IsGood(in));
        ASSERT_EQ(symbol.Value(), hasRow[w] ? w : 18u) << "symbol " << w;
    }
    // Also checks the single-value path through ReadValue, including that 7680 keeps its value.
    EXPECT_EQ(ReadSymbol(7680), 7680u);
}

TEST(ValueClassRead16, RouteLinkClassAtItsBoundaries)
{
    // The accepted values are 0 to 3 and 255.
    for (std::uint16_t w : {0, 1, 2, 3, 255})
        EXPECT_EQ(ReadLinkClass(w), w);
    // Refused values include 0x0103 and 0xFF00. Their low bytes alone would be accepted, so the
    // high byte is part of the check.
    for (std::uint16_t w : {4, 254, 256, 0x0103, 0x0200, 0xFF00, 0xFFFF})
        EXPECT_EQ(ReadLinkClass(w), Refused) << w;
}

// The first two cases give one byte to a two-byte field, and the third gives no bytes to a
// one-byte field. ReadValue also checks that each refused read leaves the value as it was.
TEST(ValueClassRead, ShortDataFailsTheStreamAndKeepsTheValue)
{
    EXPECT_EQ(ReadValue<iog::Smbl102_t>({0x14}, [](const iog::Smbl102_t& v) { return v.Value(); }), Refused);
    EXPECT_EQ(ReadValue<iog::Type210_t>({0x01}, [](const iog::Type210_t& v) { return v.Value(); }), Refused);
    EXPECT_EQ(ReadValue<iog::Color108_t>({}, [](const iog::Color108_t& v) { return v.Value(); }), Refused);
}

// ---- Value classes: writing ----------------------------------------------------------------

template <class Value>
iog_test::Bytes Written(const Value& value)
{
    // Writes into an empty stream and copies its view out, so the result is exactly the bytes
    // Write produced.
    bin::stringstream out;
    value.Write(out);
    const auto view = out.view();
    return iog_test::Bytes(view.begin(), view.end());
}

TEST(ValueClassWrite, WidthsAndPacking)
{
    using iog_test::H;
    // A 16-bit value is written low byte first: 7680 = 0x1E00 becomes 00 1E.
    EXPECT_EQ(Written(iog::Smbl102_t(7680)), H("00 1E"));
    EXPECT_EQ(Written(iog::Smbl101_t(150)), H("96"));
    // 0x12 is 18, the same value Smbl101 reads when a byte has no row.
    EXPECT_EQ(Written(iog::Smbl101_t(7680)), H("12")) << "a symbol of 256 or more does not fit one byte";
    EXPECT_EQ(Written(iog::Type210_t(2)), H("02 00"));
    // The colour goes in the low five bits and the display is shifted by 5: 31 | 1 << 5 = 0x3F.
    EXPECT_EQ(Written(iog::DsplColor109_t(31, 1)), H("3F"));
    // 16 | 2 << 5 = 80 = 0x50.
    EXPECT_EQ(Written(iog::DsplColor110_t(16, 2)), H("50"));
    // Dspl104 reads 0 as 3 and writes it back as 3.
    iog::Dspl104_t display;
    // A single zero byte.
    bin::stringstream in(std::string(1, '\0'));
    display.Read(in);
    EXPECT_EQ(Written(display), H("03"));
}

// ---- Value classes: from and to the database ----------------------------------------------

struct DatabaseCase {
    // Used as the test-name suffix.
    const char* name;
    std::function<std::uint32_t()> fromAbsent; // the wire value of a database value without a row
    std::uint32_t expected;                     // or Refused for glo::Assert_t
};

std::ostream& operator<<(std::ostream& out, const DatabaseCase& c)
{
    return out << c.name;
}

// Default-constructs the value, applies FromDatabase, and returns the resulting wire value. An
// exception from FromDatabase leaves the lambda, so EXPECT_THROW can see it.
template <class Value, class Db>
std::function<std::uint32_t()> From(Db db)
{
    return [db] {
        Value v;
        v.FromDatabase(db);
        return v.Value();
    };
}

// Two-field version of From, packed as colour | display << 8 to match PackedByte.
template <class Value>
std::function<std::uint32_t()> FromPair(gdb::Color_t color, gdb::DisplayMode_t mode)
{
    return [color, mode] {
        Value v;
        v.FromDatabase(color, mode);
        return v.Color() | v.Display() << 8;
    };
}

// Most entries give a database value with no row and expect either a fallback wire value or a
// glo::Assert_t. The Type154 entries for 5 to 7 are different: those values do have rows, yet they
// are still sent as wire 4, the same as 8, which has none.
const DatabaseCase DatabaseCases[] = {
    {"Smbl102_221", From<iog::Smbl102_t>(221u), Refused},
    {"Smbl101_499", From<iog::Smbl101_t>(499u), Refused},
    {"Smbl103_1", From<iog::Smbl103_t>(1u), 0},
    {"Dspl103_3", From<iog::Dspl103_t>(3u), Refused},
    {"Dspl104_3", From<iog::Dspl104_t>(3u), Refused},
    {"Color107_1", From<iog::Color107_t>(1u), 0},
    {"Color108_17", From<iog::Color108_t>(17u), 255},
    {"Color110_0", From<iog::Color110_t>(0u), 0},
    {"Color110_18", From<iog::Color110_t>(18u), 0},
    {"DsplColor109_17_3", FromPair<iog::DsplColor109_t>(17, 3), 31},
    {"DsplColor110_0_3", FromPair<iog::DsplColor110_t>(0, 3), 0},
    {"Type108_13", From<iog::Type108_t>(13), 0},
    {"Type150_7", From<iog::Type150_t>(7), 4},
    {"Type151_2", From<iog::Type151_t>(2), 2},
    {"Type152_5", From<iog::Type152_t>(5), 4},
    {"Type154_5", From<iog::Type154_t>(5), 4},
    {"Type154_6", From<iog::Type154_t>(6), 4},
    {"Type154_7", From<iog::Type154_t>(7), 4},
    {"Type154_8", From<iog::Type154_t>(8), 4},
    {"Direction210_3", From<iog::Direction210_t>(3u), Refused},
    {"Type210_4", From<iog::Type210_t>(4u), Refused},
};

class ValueClassFromDatabase : public testing::TestWithParam<DatabaseCase> {};

TEST_P(ValueClassFromDatabase, ValueWithoutRow)
{
    const DatabaseCase& c = GetParam();
    // Refused here means FromDatabase must throw rather than pick a fallback.
    if (c.expected == Refused)
        EXPECT_THROW(c.fromAbsent(), glo::Assert_t);
    else
        EXPECT_EQ(c.fromAbsent(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Iog, ValueClassFromDatabase, testing::ValuesIn(DatabaseCases),
                         [](const testing::TestParamInfo<DatabaseCase>& info) { return std::string(info.param.name); });

// Every row goes both ways through its value class.
template <class Value, class Table>
void ExpectRowsBothWays(const Table& table)
{
    // For each row, three things must hold: FromDatabase on the database value gives the wire
    // value, ToDatabase returns the database value, and constructing from the wire value converts
    // back to it. This last check also requires every listed wire value to be constructible.
    for (const auto& row : table) {
        Value v;
        v.FromDatabase(row.second);
        EXPECT_EQ(v.Value(), static_cast<std::uint32_t>(row.first));
        EXPECT_EQ(v.ToDatabase(), row.second);
        EXPECT_EQ(Value(static_cast<std::uint32_t>(row.first)).ToDatabase(), row.second);
    }
}

TEST(ValueClassFromDatabase, EveryRowBothWays)
{
    ExpectRowsBothWays<iog::Smbl102_t>(iog::Smbl102_t::Table());
    ExpectRowsBothWays<iog::Smbl103_t>(iog::Smbl103_t::Table());
    ExpectRowsBothWays<iog::Dspl103_t>(iog::Dspl103_t::Table());
    ExpectRowsBothWays<iog::Dspl104_t>(iog::Dspl104_t::Table());
    ExpectRowsBothWays<iog::Color107_t>(iog::Color107_t::Table());
    ExpectRowsBothWays<iog::Color108_t>(iog::Color108_t::Table());
    ExpectRowsBothWays<iog::Color110_t>(iog::Color110_t::Table());
    ExpectRowsBothWays<iog::Type108_t>(iog::Type108_t::Table());
    ExpectRowsBothWays<iog::Type150_t>(iog::Type150_t::Table());
    ExpectRowsBothWays<iog::Type151_t>(iog::Type151_t::Table());
    ExpectRowsBothWays<iog::Type152_t>(iog::Type152_t::Table());
    ExpectRowsBothWays<iog::Direction210_t>(iog::Direction210_t::Table());
    ExpectRowsBothWays<iog::Type210_t>(iog::Type210_t::Table());
    // Rows for database values 5 to 7 are skipped, because FromDatabase turns them into wire 4.
    // For the other Type154 rows only the database round trip is checked.
    for (const auto& row : iog::Type154_t::Table()) {
        if (row.second >= 5 && row.second <= 7)
            continue; // sent as user waypoints
        iog::Type154_t v;
        v.FromDatabase(row.second);
        EXPECT_EQ(v.ToDatabase(), row.second);
    }
    // Tries every combination of a colour row and a display row, so the two fields must convert
    // independently of each other.
    for (const auto& color : iog::DsplColor109_t::ColorTable())
        for (const auto& display : iog::DsplColor109_t::DsplTable()) {
            iog::DsplColor109_t v;
            v.FromDatabase(color.second, display.second);
            EXPECT_EQ(v.ToDatabaseColor(), color.second);
            EXPECT_EQ(v.ToDatabaseDisplay(), display.second);
        }
    for (const auto& color : iog::DsplColor110_t::ColorTable())
        for (const auto& display : iog::DsplColor110_t::DsplTable()) {
            iog::DsplColor110_t v;
            v.FromDatabase(color.second, display.second);
            EXPECT_EQ(v.ToDatabaseColor(), color.second);
            EXPECT_EQ(v.ToDatabaseDisplay(), display.second);
        }
}

TEST(ValueClassToDatabase, ClassesWithoutRowThatReceiversSend)
{
    // Takes the value by copy, reads the bytes into it, requires the read to succeed, and returns
    // the value for ToDatabase.
    auto read = [](auto value, iog_test::Bytes bytes) {
        bin::stringstream in(std::string(bytes.begin(), bytes.end()));
        value.Read(in);
        EXPECT_TRUE(bin::IsGood(in));
        return value;
    };
    // An unknown waypoint class is a user waypoint; an unknown link class the default straight leg.
    EXPECT_EQ(read(iog::Type108_t(), {255}).ToDatabase(), 0);
    EXPECT_EQ(read(iog::Type210_t(), {255, 0}).ToDatabase(), 3u);
    EXPECT_EQ(read(iog::Type154_t(), {8}).ToDatabase(), 0);
    // Wire 3 for Type151, 5 for Type152 and 9 for Type154 are read without error, but converting
    // them to the database throws iog::WaypointLocked_t.
    EXPECT_THROW(read(iog::Type151_t(), {3}).ToDatabase(), iog::WaypointLocked_t);
    EXPECT_THROW(read(iog::Type152_t(), {5}).ToDatabase(), iog::WaypointLocked_t);
    EXPECT_THROW(read(iog::Type154_t(), {9}).ToDatabase(), iog::WaypointLocked_t);
    // The D109 byte 0x3F: colour 31 and display 1, database colour 0 and display mode 0.
    const auto packed = read(iog::DsplColor109_t(), {0x3F});
    EXPECT_EQ(packed.ToDatabaseColor(), 0u);
    EXPECT_EQ(packed.ToDatabaseDisplay(), 0u);
    // A received symbol: 20 has no row and is 18; 7680 is database symbol 500.
    EXPECT_EQ(read(iog::Smbl102_t(), {20, 0}).ToDatabase(), 18u);
    EXPECT_EQ(read(iog::Smbl102_t(), {0x00, 0x1E}).ToDatabase(), 500u);
}

// ---- Value classes: constructed from a wire value ------------------------------------------

enum class Outcome { Builds, OutOfRange, Assert };

// build constructs the value and throws away the result; outcome says whether construction must
// succeed or which exception it must throw.
struct ConstructCase {
    const char* name;
    std::function<void()> build;
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& out, const ConstructCase& c)
{
    return out << c.name;
}

template <class Value, class... Args>
std::function<void()> Build(Args... args)
{
    // Arguments are captured by copy, so the lambda stays usable after Build returns. The void
    // cast keeps the temporary from looking like an unused value.
    return [=] { (void)Value(args...); };
}

// A wire value without a row gives glo::OutOfRange_t for some classes and glo::Assert_t for
// others. Type151 3, Type152 5 and Type154 8 and 9 still build. 7743 is the last value of the run
// 7680 to 7743.
const ConstructCase ConstructCases[] = {
    {"Smbl102_20", Build<iog::Smbl102_t>(20u), Outcome::OutOfRange},
    {"Smbl102_7743", Build<iog::Smbl102_t>(7743u), Outcome::Builds},
    {"Smbl101_168", Build<iog::Smbl101_t>(168u), Outcome::OutOfRange},
    {"Smbl103_16", Build<iog::Smbl103_t>(16u), Outcome::OutOfRange},
    {"Dspl103_3", Build<iog::Dspl103_t>(3u), Outcome::Assert},
    {"Dspl104_0", Build<iog::Dspl104_t>(0u), Outcome::Assert},
    {"Color107_4", Build<iog::Color107_t>(4u), Outcome::Assert},
    {"Color108_16", Build<iog::Color108_t>(16u), Outcome::OutOfRange},
    {"Color108_255", Build<iog::Color108_t>(255u), Outcome::Builds},
    {"Color110_17", Build<iog::Color110_t>(17u), Outcome::OutOfRange},
    {"DsplColor109_16_0", Build<iog::DsplColor109_t>(16u, 0u), Outcome::Assert},
    {"DsplColor110_16_2", Build<iog::DsplColor110_t>(16u, 2u), Outcome::Builds},
    {"Type108_255", Build<iog::Type108_t>(255u), Outcome::Assert},
    {"Type150_7", Build<iog::Type150_t>(7u), Outcome::Assert},
    {"Type151_3", Build<iog::Type151_t>(3u), Outcome::Builds},
    {"Type151_4", Build<iog::Type151_t>(4u), Outcome::Assert},
    {"Type152_5", Build<iog::Type152_t>(5u), Outcome::Builds},
    {"Type152_6", Build<iog::Type152_t>(6u), Outcome::Assert},
    {"Type154_8", Build<iog::Type154_t>(8u), Outcome::Builds},
    {"Type154_9", Build<iog::Type154_t>(9u), Outcome::Builds},
    {"Type154_10", Build<iog::Type154_t>(10u), Outcome::Assert},
    {"Direction210_3", Build<iog::Direction210_t>(3u), Outcome::Assert},
    {"Type210_255", Build<iog::Type210_t>(255u), Outcome::Assert},
};

class ValueClassConstruct : public testing::TestWithParam<ConstructCase> {};

TEST_P(ValueClassConstruct, FromWireValue)
{
    const ConstructCase& c = GetParam();
    // Each outcome maps to one expectation: no exception, glo::OutOfRange_t, or glo::Assert_t.
    switch (c.outcome) {
    case Outcome::Builds: EXPECT_NO_THROW(c.build()); break;
    case Outcome::OutOfRange: EXPECT_THROW(c.build(), glo::OutOfRange_t); break;
    case Outcome::Assert: EXPECT_THROW(c.build(), glo::Assert_t); break;
    }
}

// As with the other suites, the case names become the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(Iog, ValueClassConstruct, testing::ValuesIn(ConstructCases),
                         [](const testing::TestParamInfo<ConstructCase>& info) { return std::string(info.param.name); });

} // namespace
