// The descriptor tables the writers emit, the display and class tables, fixed-width texts and the
// float that means "none".

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"
#include "adm/ADM_DisplayOption.h"
#include "adm/ADM_WaypointClass.h"
#include "glo/GLO_Exception.h"
#include "tests/support/HandheldFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace hh = test::handheld;

// Builds the table a writer should emit from the format's field list, keeping each field's id and
// size in list order, so the comparisons below check order as well as contents.
adm::DescriptorTable_t Expected(const hh::Fields& fields)
{
    adm::DescriptorTable_t table;
    for (const hh::Field& field : fields)
        table.push_back({field.id, field.size});
    return table;
}

// Kinds 0 to 5 stand for the waypoint, proximity, route point, route header, track header and
// track point tables in that order, and each must match its list field for field.
TEST(DescriptorTables, EveryTableAsTheFormatListsIt)
{
    EXPECT_EQ(adm::GetDescriptorTable(0), Expected(hh::WaypointFields()));
    EXPECT_EQ(adm::GetDescriptorTable(1), Expected(hh::ProximityFields()));
    EXPECT_EQ(adm::GetDescriptorTable(2), Expected(hh::RoutePointFields()));
    EXPECT_EQ(adm::GetDescriptorTable(3), Expected(hh::RouteHeaderFields()));
    EXPECT_EQ(adm::GetDescriptorTable(4), Expected(hh::TrackHeaderFields()));
    EXPECT_EQ(adm::GetDescriptorTable(5), Expected(hh::TrackPointFields()));
}

TEST(DescriptorTables, ARequestGetsACopyAndAnUnknownNumberIsAProgramMistake)
{
    // Setting the copy's fourth entry to 99 must leave a fresh request's entry at 0, so each call
    // returns its own table and one caller's widening cannot reach another's.
    adm::DescriptorTable_t copy = adm::GetDescriptorTable(0);
    copy[3].size = 99;
    EXPECT_EQ(adm::GetDescriptorTable(0)[3].size, 0);
    // -1 and 6 lie just outside kinds 0 to 5; each must throw glo::Assert_t, and ADD_FAILURE
    // catches a call that returns instead.
    for (const int kind : {-1, 6}) {
        try {
            adm::GetDescriptorTable(kind);
            ADD_FAILURE() << kind;
        } catch (const glo::Assert_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "ADM_DescriptorTables");
            EXPECT_EQ(e.GetLine(), 166);
        }
    }
}

TEST(DescriptorTables, TextsWidenToTheLongestAndNoFurtherThan65535)
{
    // Asking for 4 and then 2 for field 20 leaves its width at 4, so a width only grows to the
    // longest text seen.
    adm::DescriptorTable_t table = adm::GetDescriptorTable(0);
    adm::FitText(table, 20, 4, "here", 1);
    adm::FitText(table, 20, 2, "here", 1);
    EXPECT_EQ(table[3].size, 4);
    // 65535 is still accepted for field 21, while 65536 throws OutOfRange_t carrying the line
    // argument passed in (7 here), so the caller's position is what gets reported.
    adm::FitText(table, 21, 65535, "here", 1);
    EXPECT_EQ(table[4].size, 65535);
    try {
        adm::FitText(table, 21, 65536, "here", 7);
        ADD_FAILURE();
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_EQ(e.GetLine(), 7);
    }
    // Record size is the sum of the field sizes, with fields 20 and 21 (entries 3 and 4) at their
    // widened 4 and 65535: 13 + 65535 + 2 + 1 + 12 = 65563.
    EXPECT_EQ(adm::RecordSize(table), 1 + 4 + 4 + 4 + 65535 + 2 + 1 + 4 + 4 + 4u);
}

// Fields of no bytes cost time on every record without reading anything: a table read from a file
// keeps only those that can change what a record reads, however many the file lists.
TEST(DescriptorTables, AReadingTableKeepsWhatARecordCanRead)
{
    // Each case pairs a table as a file lists it with the reading table expected, plus a label
    // reported on failure; adjacent zero-width repeats of one id collapse to one, unknown ids of
    // no bytes go, and unknown ids with bytes stay so their bytes can be skipped.
    const struct {
        const char* what;
        adm::DescriptorTable_t table;
        adm::DescriptorTable_t reading;
    } cases[] = {
        {"the writers' tables stay whole", adm::GetDescriptorTable(1), adm::GetDescriptorTable(1)},
        {"unknown fields of no bytes go, others stay", {{999, 0}, {1, 4}, {999, 7}, {7, 0}}, {{1, 4}, {999, 7}}},
        {"a text emptied again keeps its first and last empty field",
         {{20, 4}, {20, 0}, {20, 0}, {21, 3}, {20, 0}},
         {{20, 4}, {20, 0}, {21, 3}, {20, 0}}},
        {"a text read after being emptied", {{21, 0}, {21, 0}, {21, 5}}, {{21, 0}, {21, 5}}},
        {"a fixed field of no bytes stays to be refused", {{22, 0}, {22, 0}, {22, 2}}, {{22, 0}, {22, 2}}},
        {"the older subclass block and the other kinds' fields are known", {{45, 0}, {300, 0}, {503, 0}},
         {{45, 0}, {300, 0}, {503, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(adm::ReadingTable(c.table), c.reading) << c.what;

    // 100000 rounds of an unknown empty id followed by empty fields 20 and 201 form a 300001-entry
    // table; it must shrink to the first and last 20/201 pair plus the one field that has bytes.
    adm::DescriptorTable_t many;
    for (int i = 0; i < 100000; ++i) {
        many.push_back({static_cast<std::uint16_t>(1000 + i % 5000), 0});
        many.push_back({20, 0});
        many.push_back({201, 0});
    }
    many.push_back({1, 4});
    EXPECT_EQ(adm::ReadingTable(many),
              (adm::DescriptorTable_t{{20, 0}, {201, 0}, {20, 0}, {201, 0}, {1, 4}}));
}

// The table is indexed by byte & 7, so only the low three bits count: for example 0xFD has low
// bits 101 and gives 5, and 0xFF has low bits 111 and gives 3.
TEST(DisplayOptions, EveryByteReducesToAKnownOption)
{
    // bits 0+1 -> 3; else bits 0+2 -> 5; else 1.
    const std::uint8_t expected[8] = {1, 1, 1, 3, 1, 5, 1, 3};
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(adm::DisplayOption_t::FromByte(static_cast<std::uint8_t>(byte)).Value(), expected[byte & 7]) << byte;
    // ToDatabase numbers the options 1, 3 and 5 as 0, 1 and 2, so byte 7 (option 3) is database
    // mode 1.
    EXPECT_EQ(adm::DisplayOption_t::FromByte(7).ToDatabase(), 1u);
    EXPECT_EQ(adm::DisplayOption_t::FromByte(1).ToDatabase(), 0u);
    EXPECT_EQ(adm::DisplayOption_t::FromByte(5).ToDatabase(), 2u);
}

// Modes 0 to 2 go back to options 1, 3 and 5; mode 3, 0xFFFFFFFF and a default-built option all
// come out as 3.
TEST(DisplayOptions, DatabaseModesWithoutARowAreWrittenAsThree)
{
    EXPECT_EQ(adm::DisplayOption_t::FromDatabase(0).Value(), 1);
    EXPECT_EQ(adm::DisplayOption_t::FromDatabase(1).Value(), 3);
    EXPECT_EQ(adm::DisplayOption_t::FromDatabase(2).Value(), 5);
    EXPECT_EQ(adm::DisplayOption_t::FromDatabase(3).Value(), 3);
    EXPECT_EQ(adm::DisplayOption_t::FromDatabase(0xFFFFFFFF).Value(), 3);
    EXPECT_EQ(adm::DisplayOption_t().Value(), 3);
}

TEST(WaypointClasses, ThirteenRowsBothWays)
{
    // types[value] is the database type for receiver class value, checked in both directions:
    // classes 1 to 5 map to types 8 to 12 and classes 6 to 12 to types 1 to 7.
    const gdb::WaypointId_t::Type_t types[13] = {0, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7};
    for (std::uint8_t value = 0; value < 13; ++value) {
        EXPECT_EQ(adm::WaypointClass_t(value).ToType(), types[value]);
        EXPECT_EQ(adm::WaypointClass_t::FromType(types[value]).Value(), value);
    }
    // Class 13 is one past the table and the constructor throws OutOfRange_t, but type 13 given to
    // FromType throws Assert_t, so a bad type is treated as a program mistake rather than bad file
    // data.
    try {
        adm::WaypointClass_t(13);
        ADD_FAILURE();
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "ADM_WaypointClass");
        EXPECT_EQ(e.GetLine(), 45);
    }
    try {
        adm::WaypointClass_t::FromType(13);
        ADD_FAILURE();
    } catch (const glo::Assert_t& e) {
        EXPECT_EQ(e.GetLine(), 70);
    }
}

TEST(FixedStrings, CutAtTheFirstZeroOrTakenWhole)
{
    // A width of 5 consumes all of "AB\0CD" yet returns only the text before the zero; width 0
    // reads nothing; width 4 with no zero returns all four bytes, and Left() of 0 shows each read
    // used its full width.
    const std::string bytes = std::string("AB\0CD", 5) + "WXYZ";
    adm::FieldReader_t in(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(adm::ReadFixedString(in, 5), "AB");
    EXPECT_EQ(adm::ReadFixedString(in, 0), "");
    EXPECT_EQ(adm::ReadFixedString(in, 4), "WXYZ");
    EXPECT_EQ(in.Left(), 0u);

    // A writer pads with zeros up to the width ("HOME" plus two zeros), cuts to the width ("HO"),
    // writes nothing at width 0, and adds no terminator when the text fills the width.
    std::string out;
    adm::FieldWriter_t writer(out);
    adm::WriteFixedString(writer, "HOME", 6);
    adm::WriteFixedString(writer, "HOME", 2);
    adm::WriteFixedString(writer, "HOME", 0);
    EXPECT_EQ(out, std::string("HOME\0\0HO", 8));
}

TEST(NoValueFloat, RecognisedByItsBitsAndNarrowedSafely)
{
    // The "none" float is 1.0e25f, compared with the format's value bit for bit through F32.
    EXPECT_EQ(hh::NoValue(), hh::F32(1.0e25f));
    EXPECT_TRUE(adm::IsNoValue(1.0e25f));
    EXPECT_FALSE(adm::OptionalFromFloat(1.0e25f).IsSet());
    EXPECT_EQ(adm::OptionalFromFloat(12.5f).Get(), 12.5);
    EXPECT_TRUE(adm::IsNoValue(adm::FloatFromOptional({})));
    EXPECT_EQ(adm::FloatFromOptional(-3.25), -3.25f);
    // Narrowing to float turns a double beyond float's range into the infinity of its sign and
    // leaves NaN as NaN, while an empty optional becomes the "none" float.
    EXPECT_EQ(adm::FloatFromOptional(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(adm::FloatFromOptional(-1e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(adm::FloatFromOptional(std::nan(""))));
}

} // namespace
