/*
 * Checks how a feature's type and sub-type map to a string id and its text in three tables
 * (polygons, polylines and points), and how special label codes map to theirs. IdOf and NameOf
 * send each call to the chosen table's function, so every test walks all three tables the same
 * way. One test checks fixed ids at the edges of rows. Another walks every pair below type 300 and
 * sub-type 256, loads each distinct id's text once, and counts the distinct ids. The rest check
 * that equal ids share one text pointer, that the point prefix comes back null, and that lookups
 * from several threads agree.
 */
#include "mpl/MPL_LabelUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Chooses which of the three lookup functions the helpers below call.
enum class Table { Polygon, Polyline, Point };

// The 0 after the switch is reached only for a value outside the enum, which no test passes.
std::uint32_t IdOf(Table table, std::uint16_t type, std::uint8_t subtype)
{
    switch (table) {
    case Table::Polygon:
        return MPL_polygon_type_string_id(type, subtype);
    case Table::Polyline:
        return MPL_polyline_type_string_id(type, subtype);
    case Table::Point:
        return MPL_point_type_string_id(type, subtype);
    }
    return 0;
}

// The point lookup also writes a prefix through its third argument. A local takes it here and
// drops it, because only the name is checked.
const char* NameOf(Table table, std::uint16_t type, std::uint8_t subtype)
{
    const char* prefix = "not reset";
    switch (table) {
    case Table::Polygon:
        return MPL_polygon_type_name(type, subtype);
    case Table::Polyline:
        return MPL_polyline_type_name(type, subtype);
    case Table::Point:
        return MPL_point_type_name(type, subtype, &prefix);
    }
    return nullptr;
}

// One expected id for a table, type and sub-type; kTableCases lists them.
struct TableCase {
    Table table;
    std::uint16_t type;
    std::uint8_t subtype;
    std::uint32_t id;
};

// The edges of the rows: the first and last type and sub-type of a row, and the pairs just
// outside it.
const TableCase kTableCases[] = {
    {Table::Polygon, 0, 0, 6342},     {Table::Polygon, 1, 200, 6300},   {Table::Polygon, 3, 0, 6300},
    {Table::Polygon, 4, 0, 6301},     {Table::Polygon, 14, 9, 6311},    {Table::Polygon, 15, 0, 6342},
    {Table::Polygon, 23, 0, 6313},    {Table::Polygon, 26, 0, 6316},    {Table::Polygon, 76, 0, 6322},
    {Table::Polygon, 83, 0, 6329},    {Table::Polygon, 84, 0, 6342},    {Table::Polygon, 129, 5, 6341},
    {Table::Polygon, 129, 6, 6342},   {Table::Polygon, 131, 1, 6343},   {Table::Polygon, 131, 0, 6344},
    {Table::Polygon, 131, 2, 6344},   {Table::Polygon, 131, 7, 6344},   {Table::Polygon, 131, 8, 6342},
    {Table::Polygon, 132, 12, 6357},  {Table::Polygon, 133, 0, 6331},   {Table::Polygon, 133, 7, 6331},
    {Table::Polygon, 133, 6, 6364},   {Table::Polygon, 133, 8, 6366},   {Table::Polygon, 133, 9, 6342},
    {Table::Polygon, 134, 6, 6332},   {Table::Polygon, 134, 7, 6374},   {Table::Polygon, 134, 17, 6384},
    {Table::Polygon, 134, 18, 6368},  {Table::Polygon, 134, 19, 6342},  {Table::Polygon, 135, 0, 6342},
    {Table::Polygon, 135, 4, 6333},   {Table::Polygon, 0x8300 | 131, 1, 6342},
    {Table::Polyline, 0, 0, 6485},    {Table::Polyline, 6, 255, 6485},  {Table::Polyline, 10, 0, 6662},
    {Table::Polyline, 13, 0, 6334},   {Table::Polyline, 26, 0, 6494},   {Table::Polyline, 27, 0, 6494},
    {Table::Polyline, 30, 0, 6497},   {Table::Polyline, 43, 0, 6502},   {Table::Polyline, 65, 6, 6355},
    {Table::Polyline, 65, 10, 6334},  {Table::Polyline, 67, 1, 6334},   {Table::Polyline, 67, 6, 6514},
    {Table::Polyline, 68, 9, 6517},   {Table::Polyline, 68, 12, 6357},  {Table::Polyline, 68, 13, 6334},
    {Table::Polyline, 70, 18, 6385},  {Table::Polyline, 71, 3, 6334},   {Table::Polyline, 71, 6, 6504},
    {Table::Point, 22, 0, 6392},      {Table::Point, 22, 1, 6386},      {Table::Point, 27, 3, 6388},
    {Table::Point, 24, 22, 6391},     {Table::Point, 25, 23, 6392},     {Table::Point, 26, 255, 6392},
    {Table::Point, 28, 9, 6402},      {Table::Point, 28, 10, 6484},     {Table::Point, 28, 12, 6334},
    {Table::Point, 47, 10, 6334},     {Table::Point, 102, 20, 6407},    {Table::Point, 102, 19, 6408},
    {Table::Point, 102, 255, 6408},   {Table::Point, 257, 1, 6414},     {Table::Point, 257, 10, 6423},
    {Table::Point, 258, 24, 6447},    {Table::Point, 259, 9, 6407},     {Table::Point, 259, 11, 6458},
    {Table::Point, 260, 1, 6345},     {Table::Point, 260, 14, 6665},    {Table::Point, 263, 12, 6304},
    {Table::Point, 264, 3, 6334},     {Table::Point, 265, 0, 6334},     {Table::Point, 265, 3, 6413},
};

TEST(FeatureTypeNames, RowEdges)
{
    // The message gives the table as its enum index (0 polygon, 1 polyline, 2 point), and the
    // sub-type as an int so it prints as a number.
    for (const TableCase& c : kTableCases)
        EXPECT_EQ(IdOf(c.table, c.type, c.subtype), c.id)
            << "table " << static_cast<int>(c.table) << " type " << c.type << " sub-type " << int{c.subtype};
}

// Codes 5 and 3 share id 6524 whatever the flag. With the flag set, code 5's text is a single
// space; without it, the text equals code 3's. Codes with no special label give an empty text
// either way.
TEST(SpecialLabelText, CodesAndTheBlankFlag)
{
    EXPECT_STREQ(MPL_special_label_text(5, true), " ");
    EXPECT_STREQ(MPL_special_label_text(5, false), MPL_special_label_text(3, false));
    EXPECT_EQ(MPL_special_label_string_id(5, false), 6524u);
    EXPECT_EQ(MPL_special_label_string_id(3, true), 6524u);
    EXPECT_EQ(MPL_special_label_string_id(1, true), 6521u);
    EXPECT_EQ(MPL_special_label_string_id(2, false), 6522u);
    EXPECT_EQ(MPL_special_label_string_id(32, true), 6523u);
    // Picks 0, 7, 31 and negative values, down to the lowest int8_t, as codes without a label.
    for (const std::int8_t code : {std::int8_t{0}, std::int8_t{7}, std::int8_t{-3}, std::int8_t{31}, std::int8_t{-128}}) {
        EXPECT_STREQ(MPL_special_label_text(code, false), "") << int{code};
        EXPECT_STREQ(MPL_special_label_text(code, true), "") << int{code};
    }
}

// Every id that a table can return is in the language module, with a text of its own kind.
TEST(FeatureTypeNames, EveryIdLoadsFromTheLanguageModule)
{
    // Maps each id to its text, so each id's text is loaded and checked only once.
    std::map<std::uint32_t, std::string> texts;
    // 3 tables × 300 types × 256 sub-types makes 230,400 lookups, but NameOf runs only for an id
    // not yet seen.
    for (const Table table : {Table::Polygon, Table::Polyline, Table::Point})
        for (std::uint32_t type = 0; type < 300; ++type)
            for (std::uint32_t sub = 0; sub < 256; ++sub) {
                const std::uint32_t id = IdOf(table, static_cast<std::uint16_t>(type), static_cast<std::uint8_t>(sub));
                if (texts.count(id) != 0)
                    continue;
                const char* text = NameOf(table, static_cast<std::uint16_t>(type), static_cast<std::uint8_t>(sub));
                // ASSERT rather than EXPECT, because strlen on a null pointer would crash.
                ASSERT_NE(text, nullptr);
                EXPECT_GT(std::strlen(text), 0u) << id;
                texts[id] = text;
            }
    // Covers all 256 int8_t codes with both flags. Id 0 means no special label and is left out.
    for (std::int32_t code = -128; code < 128; ++code)
        for (const bool blank : {false, true})
            if (const std::uint32_t id = MPL_special_label_string_id(static_cast<std::int8_t>(code), blank); id != 0)
                texts[id] = MPL_special_label_text(static_cast<std::int8_t>(code), blank);
    // The count covers the ids of the three tables and the special labels together.
    EXPECT_EQ(texts.size(), 224u);
    // Prefixes run into the label that follows them.
    for (const std::uint32_t id : {6521u, 6522u, 6523u, 6524u})
        EXPECT_EQ(texts[id].back(), ' ') << id;
}

TEST(FeatureTypeNames, SamePairSamePointerAndPrefixAlwaysNull)
{
    // EXPECT_EQ on const char* compares addresses, so this proves one stored text per pair rather
    // than equal contents.
    EXPECT_EQ(MPL_polygon_type_name(60, 0), MPL_polygon_type_name(60, 0));
    // Rows sharing an id share the text itself.
    EXPECT_EQ(MPL_polyline_type_name(26, 0), MPL_polyline_type_name(27, 3));
    // The shared text reaches across tables: a polygon row and a polyline row return the same
    // pointer.
    EXPECT_EQ(MPL_polygon_type_name(70, 0), MPL_polyline_type_name(31, 0));
    // The prefix starts non-null, so the test can see the call set it to null, here for a type
    // outside every row.
    const char* prefix = "set";
    MPL_point_type_name(9999, 0, &prefix);
    EXPECT_EQ(prefix, nullptr);
    prefix = "set";
    MPL_point_type_name(22, 1, &prefix);
    EXPECT_EQ(prefix, nullptr);
    // A null prefix pointer is accepted.
    EXPECT_NO_THROW(MPL_point_type_name(22, 1, nullptr));
}

// Threads asking for the same texts at once get one text per id.
TEST(FeatureTypeNames, ThreadsAskingAtOnceShareOneText)
{
    constexpr int kThreads = 4;
    // Each thread fills only its own vector, so pushes need no lock.
    std::vector<std::vector<const char*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            // Types 257 to 265 by sub-types 0 to 24 make 225 lookups per thread, all in the same
            // order.
            for (std::uint16_t type = 257; type <= 265; ++type)
                for (std::uint8_t sub = 0; sub < 25; ++sub)
                    seen[t].push_back(MPL_point_type_name(type, sub, nullptr));
        });
    // Joining first makes every thread's results complete before they are compared.
    for (std::thread& thread : threads)
        thread.join();
    // Vectors of pointers compare by address, so equal vectors mean every thread got the same text
    // object for each pair.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[t], seen[0]);
}

} // namespace
