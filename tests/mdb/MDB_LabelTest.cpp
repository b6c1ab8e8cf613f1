// Labels over built tiles: every encoding, the text options, object labels with their flags,
// the place tables and bad label offsets.

#include "mdb/MDB_Label.h"
#include "mpl/MPL_LabelUtils.h"
#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tiletest::LabelData;
using Bytes = std::vector<std::uint8_t>;

TEST(LabelBuilder, SixBitPackerMostSignificantBitsFirst)
{
    // The packer writes each 6-bit code most significant bit first, so codes 1, 2, 3 and 0x0F give
    // the bits 000001 000010 000011 001111, which regroup into 0x04 0x20 0xCF. Adding 0x3F gives
    // 111111 plus two zero pad bits, which is 0xFC.
    EXPECT_EQ(tiletest::SixBitCodes({0x01, 0x02, 0x03, 0x0F}), (Bytes{0x04, 0x20, 0xCF}));
    EXPECT_EQ(tiletest::SixBitCodes({0x01, 0x02, 0x03, 0x0F, 0x3F}), (Bytes{0x04, 0x20, 0xCF, 0xFC}));
}

// A tile whose label data holds the given labels; offsets of each in `offsets`.
struct LabelTile {
    mdbtest::OpenedTile tile;
    std::vector<std::uint32_t> offsets;

    // Each label is appended to one LabelData built with the same shift as the tile. The value Add
    // returns is kept in `offsets` unchanged, so tests pass it straight to MDB_decode_label as
    // that label's offset.
    LabelTile(std::uint8_t encoding, const std::vector<Bytes>& labels, std::uint16_t codePage = 1252,
              std::uint8_t shift = 0)
    {
        tiletest::TileSpec spec = tiletest::SmallTile();
        LabelData data(shift);
        for (const Bytes& label : labels)
            offsets.push_back(data.Add(label));
        spec.lbl->encoding = encoding;
        spec.lbl->codePage = codePage;
        spec.lbl->shift = shift;
        spec.lbl->labelData = data.Bytes();
        tile = mdbtest::OpenTile(spec);
    }
    MDB_map_info_type* State() { return tile.state.get(); }
};

// One decode row. `capacity` is the byte count handed to the decoder. `expected` set to nullptr
// means the text must be capacity - 1 letters 'A' instead of a fixed string. `result` is the code
// the decoder must return.
struct DecodeCase {
    const char* name;
    std::uint8_t encoding;
    std::uint16_t codePage;
    Bytes label;
    std::uint32_t capacity;
    const char* expected;
    int result;
};

// Each row gives the encoding byte and the code page stored in the tile. Per the first row,
// six-bit codes 1, 2, 3 and 0x0F read as A, B, C and O, and 0x3F ends the label. Encoding 8 yields
// an empty string. In code page 932, the capacity-3 row drops the lead-byte pair rather than split
// it, leaving "A".
const DecodeCase kDecodeCases[] = {
    {"SixBitEndsAtCode3F", 6, 1252, {0x04, 0x20, 0xCF, 0xFC}, 64, "ABCO", MDB_OK},
    {"SixBitWords", 6, 1252, tiletest::SixBitText("MAIN ST 12"), 64, "MAIN ST 12", MDB_OK},
    {"SixBitShiftCodes", 6, 1252, tiletest::SixBitCodes({0x1B, 0x01, 0x1C, 0x1A, 0x3F}), 64, "a:", MDB_OK},
    {"SixBitBlocksOneAndTwo", 6, 1252, tiletest::SixBitText("Ab@[_~\xB0?"), 64, "Ab@[_~\xB0?", MDB_OK},
    {"SixBitShieldAndSeparators", 6, 1252, tiletest::SixBitText("\x01" "5\x1F" "X"), 64, "\x01" "5 X", MDB_OK},
    // No end code: the label is cut at the capacity, across blocks of the sub-file.
    {"SixBitWithoutEndCutAtCapacity", 6, 1252, tiletest::SixBitCodes(std::vector<std::uint8_t>(2000, 1)), 700, nullptr, MDB_OK},
    {"SixBitWithoutEndRunsPastTheSubFile", 6, 1252, tiletest::SixBitCodes(std::vector<std::uint8_t>(40, 1)), 200, "", MDB_FAILED},
    {"SevenBit", 7, 1252, tiletest::SevenBitText("Main St"), 64, "Main St", MDB_OK},
    {"SevenBitControlBytesAreBlanks", 7, 1252, tiletest::SevenBitText("A\x10" "B\x7F"), 64, "A B ", MDB_OK},
    {"EightBitTwoEscapes", 9, 1252, tiletest::EightBitText("AB\x07xyC\x07" "zzD"), 64, "ABCD", MDB_OK},
    {"EightBitEscapeOfZeros", 9, 1252, {'A', 0x07, 0x00, 0x00, 'B', 0x00}, 64, "AB", MDB_OK},
    {"EightBitThirdEscape", 9, 1252, tiletest::EightBitText("A\x07xyB\x07xyC\x07xyD"), 64, "", MDB_MALFORMED},
    {"EightBitControlBytesAreBlanks", 9, 1252, tiletest::EightBitText("A\x08" "B\x1A" "C\x1B"), 64, "A B C", MDB_OK},
    {"EightBitCutAtCapacity", 9, 1252, tiletest::EightBitText("ABCDEFGH"), 5, "ABCD", MDB_OK},
    {"MultiByteLeadBytes", 10, 932, tiletest::EightBitText("\x82\xA0\x82\x07" "A"), 64, "\x82\xA0\x82\x07" "A", MDB_OK},
    {"MultiByteCharacterNotSplit", 10, 932, tiletest::EightBitText("A\x82\xA0"), 3, "A", MDB_OK},
    {"MultiByteInAWesternCodePage", 10, 1252, tiletest::EightBitText("\x82\x07xyA"), 64, "\x82" "A", MDB_OK},
    {"EncodingEightIsEmpty", 8, 1252, tiletest::EightBitText("ABC"), 64, "", MDB_OK},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesTheEncoding)
{
    const DecodeCase& c = GetParam();
    LabelTile tile(c.encoding, {c.label}, c.codePage);
    ASSERT_EQ(tile.tile.result, MDB_OK);
    // The buffer carries 8 guard bytes of '#' past the capacity. Any write beyond `capacity`
    // changes them, and the check two lines down catches it.
    std::string text(c.capacity + 8, '#');
    EXPECT_EQ(MDB_decode_label(tile.State(), static_cast<std::int32_t>(tile.offsets[0]), text.data(), c.capacity, 0),
              c.result);
    EXPECT_EQ(text.substr(c.capacity), std::string(8, '#')) << "wrote past the capacity";
    // The text is read only up to its first NUL, so the decoder must terminate it inside the
    // capacity.
    const std::string decoded = text.c_str();
    if (c.expected != nullptr)
        EXPECT_EQ(decoded, c.expected);
    else
        EXPECT_EQ(decoded, std::string(c.capacity - 1, 'A'));
}

// Each parameterised test is named by its row's `name`, so a failure points at the row.
INSTANTIATE_TEST_SUITE_P(Rows, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With shift 2, offsets count 4-byte units. The test checks offset 0, negative offsets, offsets at
// or past the end of the data, and a capacity of 1, which leaves room only for the terminator.
TEST(DecodeLabel, OffsetsAndShift)
{
    LabelTile tile(9, {tiletest::EightBitText("FIRST"), tiletest::EightBitText("SECOND")}, 1252, 2);
    ASSERT_EQ(tile.tile.result, MDB_OK);
    char text[32] = "junk";
    EXPECT_EQ(MDB_decode_label(tile.State(), static_cast<std::int32_t>(tile.offsets[1]), text, sizeof text, 0), MDB_OK);
    EXPECT_STREQ(text, "SECOND");
    EXPECT_EQ(MDB_decode_label(tile.State(), 0, text, sizeof text, 0), MDB_OK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(MDB_decode_label(tile.State(), -1, text, sizeof text, 0), MDB_ABSENT);
    // The label data's length, counted in units of the shift.
    const std::int32_t end = static_cast<std::int32_t>((tile.State()->lbl.data_length + 3) >> 2);
    EXPECT_EQ(MDB_decode_label(tile.State(), end, text, sizeof text, 0), MDB_ABSENT);
    EXPECT_EQ(MDB_decode_label(tile.State(), 0x3FFFFF, text, sizeof text, 0), MDB_ABSENT);
    EXPECT_EQ(MDB_decode_label(tile.State(), static_cast<std::int32_t>(tile.offsets[0]), text, 1, 0), MDB_OK);
    EXPECT_STREQ(text, "");
}

struct FinishCase {
    const char* name;
    std::string text;
    std::uint32_t flags;
    std::uint32_t capacity;
    std::string expected;
};

// Builds the expected prefix text for a special code from the same function the library uses, so
// rows do not hard-code its characters.
std::string Prefix(std::int8_t code, bool blank) { return MPL_special_label_text(code, blank); }

class FinishTest : public ::testing::TestWithParam<FinishCase> {};

TEST_P(FinishTest, AppliesTheTextOptions)
{
    const FinishCase& c = GetParam();
    std::string text(c.capacity + 4, '#');
    // Copies the input together with its NUL into a buffer filled with '#'. The four bytes past
    // `capacity` stay as a guard that the last check compares.
    text.replace(0, c.text.size() + 1, c.text.c_str(), c.text.size() + 1);
    EXPECT_EQ(MDB_finish_label(text.data(), c.capacity, c.flags), MDB_OK);
    EXPECT_EQ(std::string(text.c_str()), c.expected);
    EXPECT_EQ(text.substr(c.capacity), "####");
}

// Built when the tests are listed, after the main installed the language module's loader.
const std::vector<FinishCase>& FinishCases()
{
    // The rows show the flag bits. 0x2 cuts at the short form's end mark 0x1F. 0x40000 keeps only
    // what follows that mark, or nothing if there is none. 0x10 picks the form after 0x1D, and 0x1
    // keeps every byte. 0x4 adds a shield prefix, and 0x80000 drops its trailing blank. 0x20000
    // puts 0x1B after the prefix, and when the buffer is full the mark takes the place of the last
    // character.
    static const std::vector<FinishCase> cases = {
        {"AfterShortFormEnd", "Main\x1FSt", 0x40000, 32, " St"},
        {"ShortFormEndCuts", "Main\x1FSt", 0x2, 32, "Main"},
        {"PlainSeparatorsBecomeBlanks", "Main\x1FSt", 0, 32, "Main St"},
        {"AfterShortFormEnd1C", "Main\x1CSt", 0x40000, 32, "St"},
        {"NoShortFormEndEmpties", "Main", 0x40000, 32, ""},
        {"FirstForm", "First\x1DSecond", 0, 32, "First"},
        {"SecondForm", "First\x1DSecond", 0x10, 32, "Second"},
        {"SecondFormOnlyWithoutOne", "Plain", 0x80, 32, ""},
        {"RawKeepsEverything", "First\x1DSecond\x1E", 0x1, 32, "First\x1DSecond\x1E"},
        {"PlainRemovesShortMarks", "A\x1B" "B\x1C" "C\x1E" "D", 0, 32, "ABC D"},
        {"ShieldPrefix", "\x01" "5", 0x4, 32, Prefix(1, true) + "5"},
        {"ShieldPrefixBlank", "\x04" "12", 0x4, 32, " 12"},
        {"ShieldPrefixWithoutBlank", "\x04" "12", 0x4 | 0x80000, 32, Prefix(4, false) + "12"},
        {"ShieldPrefixCut", "\x01" "5", 0x4, 5, Prefix(1, true).substr(0, 4)},
        {"ShortPrefixMarksShortForm", "\x02" "101", 0x4 | 0x2, 32, "101"},
        {"MarkAfterPrefix", "\x02" "101", 0x4 | 0x20000, 32, Prefix(2, true) + "\x1B" "101"},
        {"MarkReplacesLastWhenFull", "\x02" "101", 0x4 | 0x20000, static_cast<std::uint32_t>(Prefix(2, true).size() + 3),
         Prefix(2, true) + "\x1B" "1"},
        {"MarkWhenPrefixFillsCapacity", "\x02" "1", 0x4 | 0x20000, 3, Prefix(2, true).substr(0, 1) + "\x1B"},
        {"RoomForTheMarkAlone", "\x02", 0x4 | 0x20000, 2, "\x1B"},
        {"NoMarkWithShortFormStart", "\x02\x1E" "101", 0x4 | 0x20000, 32, Prefix(2, true) + "\x1E" "101"},
        {"ShortFormWithShield", "\x01" "I\x1E" "5\x1F" "Road", 0x2, 32, "\x01" "5"},
        {"ShortFormWithoutSeparator", "Main", 0x2, 32, "Main"},
        {"StopAfterPrefix", "A\x1E" "B", 0x100, 32, "A\x1E" "B"},
        {"BlankShortStart", "A\x1E" "B\x1F" "C", 0x200, 32, "A B\x1F" "C"},
    };
    return cases;
}

// Rows come from FinishCases(), whose static vector is built on the first call, when the suite is
// registered.
INSTANTIATE_TEST_SUITE_P(Rows, FinishTest, ::testing::ValuesIn(FinishCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Object labels -----------------------------------------------------------------------

struct ObjectTile {
    mdbtest::OpenedTile tile;
    // Each field holds the offset that LabelData returned for one label. `patched` and `unpatched`
    // are byte positions in the extended data.
    std::uint32_t lake = 0, main = 0, poi = 0, exit = 0, patched = 0, unpatched = 0, city = 0, region = 0,
                  country = 0, postal = 0, ninth = 0, shield = 0, street = 0,
                  marked = 0;

    // The map number goes into the tile header. The patch test below builds one tile with another
    // map number to compare how the same label data decodes.
    explicit ObjectTile(std::uint32_t mapNumber = 0x0123456)
    {
        tiletest::TileSpec spec = tiletest::SmallTile();
        spec.tre.mapNumber = mapNumber;
        LabelData data;
        lake = data.Add(tiletest::EightBitText("LAKE OF THE WOODS"));
        main = data.Add(tiletest::EightBitText("MAIN POINT"));
        poi = data.Add(tiletest::EightBitText("POI NAME"));
        exit = data.Add(tiletest::EightBitText("12  "));
        city = data.Add(tiletest::EightBitText("SPRINGFIELD"));
        region = data.Add(tiletest::EightBitText("OREGON"));
        country = data.Add(tiletest::EightBitText("USA"));
        postal = data.Add(tiletest::EightBitText("97201"));
        ninth = data.Add(tiletest::EightBitText("NINTH"));
        shield = data.Add(tiletest::EightBitText("\x01" "5"));
        street = data.Add(tiletest::EightBitText("ELM ST"));
        marked = data.Add(tiletest::EightBitText("A\x1E" "B\x1F" "C"));
        Bytes bytes = data.Bytes();
        // The tile of the patched labels: one at 1420, the same text elsewhere.
        bytes.resize(1420, 0);
        for (const std::uint8_t b : tiletest::EightBitText("ELM RD CNTY:5"))
            bytes.push_back(b);
        // The second copy starts right after the first one, which begins at byte 1420, so the same
        // text sits at two offsets.
        unpatched = static_cast<std::uint32_t>(bytes.size());
        for (const std::uint8_t b : tiletest::EightBitText("ELM RD CNTY:5"))
            bytes.push_back(b);
        patched = 1420;
        spec.lbl->encoding = 9;
        spec.lbl->labelData = bytes;
        spec.lbl->countries = {country};
        spec.lbl->regions = {{1, region}};
        spec.lbl->postalCodes = {postal};
        // Per the place-table test, the first record's end is taken from the second record's 3,
        // and the last record ends at `eleventhCount`.
        spec.lbl->ninth = {{ninth, 0}, {0, 3}};
        spec.lbl->eleventhCount = 5;
        // Three zero bytes come first, so the record for `poi` starts at byte 3. Its offset is
        // stored low byte first in three bytes.
        spec.lbl->poiData = {0, 0, 0};
        spec.lbl->poiData.insert(spec.lbl->poiData.end(), {static_cast<std::uint8_t>(poi), static_cast<std::uint8_t>(poi >> 8), 0});
        tiletest::Subdivision& sub = spec.subdivisions.at(0);
        sub.points.clear();
        sub.indexedPoints.clear();
        const tiletest::Point at = sub.centre;
        sub.points.push_back({0x2E, main, std::nullopt, at});       // 1
        // The label value sets bit 0x400000 with 3 in its low bits, and the test reads it as the
        // point-of-interest record at byte 3, whose label is "POI NAME".
        sub.points.push_back({0x2E, 0x400000 | 3, std::nullopt, at}); // 2: its point-of-interest record
        sub.points.push_back({0x20, exit, std::nullopt, at});       // 3: an exit
        sub.points.push_back({100, 0, std::nullopt, at});           // 4: no label
        sub.points.push_back({0x2E, lake, std::nullopt, at});       // 5
        // 6 to 10: one label with short-form marks under the point types that choose text options.
        for (const std::uint8_t type : {98, 99, 100, 101, 102})
            sub.points.push_back({type, marked, std::nullopt, at});
        // Per the place-table test, the first city has its own label, region 1 and the only
        // country. The second city is given by point 2 and has a country but no region. The third
        // names point 40, which this subdivision lacks, so reading it gives MDB_ABSENT.
        spec.lbl->cities = {{city, false, 0, 0, 1}, {0, true, 2, 1, 0x4001}, {0, true, 40, 1, 0}};
        // Polygons get type 60 with no label, so only the type-name flag 0x8 gives them text.
        for (tiletest::LineObject& polygon : sub.polygons) {
            polygon.type = 60;
            polygon.label = 0;
        }
        tile = mdbtest::OpenTile(spec);
    }
    MDB_map_info_type* State() { return tile.state.get(); }

    std::string Label(int kind, MDB_label_source_type source, std::uint32_t flags, std::uint32_t capacity = 64,
                      int expected = MDB_OK)
    {
        std::string text(capacity, '#');
        // The buffer starts as '#' with no NUL, so the returned string depends on the call writing
        // a terminator inside `capacity`.
        EXPECT_EQ(MDB_get_object_label(State(), &source, kind, text.data(), capacity, flags), expected);
        return text.c_str();
    }
    std::string Point(std::uint16_t n, std::uint32_t flags, std::uint32_t capacity = 64)
    {
        // The source names point `n` of subdivision 1.
        return Label(MDB_LABEL_POINT, {{n, 1}, 0, 0}, flags, capacity);
    }
};

TEST(ObjectLabel, PointsWithTheirFlags)
{
    ObjectTile t;
    ASSERT_EQ(t.tile.result, MDB_OK);
    EXPECT_EQ(t.Point(1, 0), "MAIN POINT");
    EXPECT_EQ(t.Point(2, 0), "POI NAME") << "the point-of-interest record's label";
    // An exit gets the prefix for code 32, and the trailing blanks of "12  " are trimmed. Under
    // 0x2 the blanks stay.
    EXPECT_EQ(t.Point(3, 0), std::string(MPL_special_label_text(32, true)) + "12") << "exit prefix, blanks trimmed";
    EXPECT_EQ(t.Point(3, 0x2), "12  ") << "no prefix for the short form";
    EXPECT_EQ(t.Point(4, 0), "");
    EXPECT_EQ(t.Point(4, 0x8), MPL_point_type_name(100, 0, nullptr));
    EXPECT_EQ(t.Point(5, 0x800), "Lake of the Woods");
    // Title case is applied to the whole label before the cut to 8 bytes, leaving 7 characters and
    // the NUL.
    EXPECT_EQ(t.Point(5, 0x800, 8), "Lake of") << "cased whole, then cut";
    EXPECT_EQ(t.Point(5, 0, 4), "LAK");
    // Types 98 and 99 keep the marks, 100 to 102 blank the short form's start and keep its end.
    const std::pair<std::uint16_t, const char*> byType[] = {
        {6, "A\x1E" "B\x1F" "C"}, {7, "A\x1E" "B\x1F" "C"}, {8, "A B\x1F" "C"}, {9, "A B\x1F" "C"}, {10, "A B\x1F" "C"}};
    for (const auto& [n, expected] : byType)
        EXPECT_EQ(t.Point(n, 0), expected) << "point " << n;
    EXPECT_EQ(t.Label(MDB_LABEL_POLYGON, {{1, 1}, 0, 0}, 0x8), MPL_polygon_type_name(60, 0));
    EXPECT_EQ(t.Label(MDB_LABEL_POLYGON, {{1, 1}, 0, 0}, 0), "");
    EXPECT_EQ(t.Label(MDB_LABEL_OFFSET, {{0, 0}, static_cast<std::int32_t>(t.shield), 0}, 0x4),
              std::string(MPL_special_label_text(1, true)) + "5");
    EXPECT_EQ(t.Label(MDB_LABEL_POSTAL, {{0, 0}, 1, 0}, 0), "97201");
    EXPECT_EQ(t.Label(MDB_LABEL_NINTH, {{0, 0}, 1, 0}, 0), "NINTH");
    EXPECT_EQ(t.Label(MDB_LABEL_POSTAL, {{0, 0}, 2, 0}, 0, 64, MDB_ABSENT), "");
    // The call still returns MDB_OK for kind 42, because `expected` keeps its default.
    EXPECT_EQ(t.Label(42, {{0, 0}, 1, 0}, 0x8), "") << "an unknown kind has no label";
    EXPECT_EQ(t.Label(MDB_LABEL_POINT, {{40, 1}, 0, 0}, 0, 64, MDB_ABSENT), "");
}

// Only in the tile built with this map number does the label at byte 1420 lose its " CNTY:5"
// ending. The same text at another offset, or at 1420 in a default tile, reads unchanged.
TEST(ObjectLabel, PatchOfOneTileOnly)
{
    ObjectTile patchedTile(0x00200181);
    ObjectTile other;
    ASSERT_EQ(patchedTile.tile.result, MDB_OK);
    const auto label = [](ObjectTile& t, std::uint32_t offset) {
        return t.Label(MDB_LABEL_OFFSET, {{0, 0}, static_cast<std::int32_t>(offset), 0}, 0);
    };
    EXPECT_EQ(label(patchedTile, patchedTile.patched), "ELM RD");
    EXPECT_EQ(label(patchedTile, patchedTile.unpatched), "ELM RD CNTY:5");
    EXPECT_EQ(label(other, other.patched), "ELM RD CNTY:5");
}

TEST(PlaceTables, CitiesRegionsCountriesAndNumbers)
{
    ObjectTile t;
    ASSERT_EQ(t.tile.result, MDB_OK);
    MDB_map_info_type* s = t.State();
    // The first field is the city number, and the call fills in the labels and the by-point
    // fields.
    MDB_city_type city{1, 0, false, {}, 0, 0, 0};
    ASSERT_EQ(MDB_read_city(s, &city), MDB_OK);
    EXPECT_EQ(city.label, static_cast<std::int32_t>(t.city));
    EXPECT_EQ(city.region_label, static_cast<std::int32_t>(t.region));
    EXPECT_EQ(city.country_label, static_cast<std::int32_t>(t.country));
    // By a point (the second, whose label is its point-of-interest record's), in a country.
    city = {2, 0, false, {}, 0, 0, 0};
    ASSERT_EQ(MDB_read_city(s, &city), MDB_OK);
    EXPECT_TRUE(city.by_point);
    EXPECT_EQ(city.point.number, 2);
    EXPECT_EQ(city.label, static_cast<std::int32_t>(t.poi));
    EXPECT_EQ(city.region_label, 0);
    EXPECT_EQ(city.country_label, static_cast<std::int32_t>(t.country));
    // A point that is not there.
    city = {3, 0, false, {}, 0, 0, 0};
    EXPECT_EQ(MDB_read_city(s, &city), MDB_ABSENT);
    // Number 0 and 4, one past the three cities, are both absent.
    for (const std::uint32_t n : {0u, 4u}) {
        city = {n, 0, false, {}, 0, 0, 0};
        EXPECT_EQ(MDB_read_city(s, &city), MDB_ABSENT) << n;
    }
    // Non-zero starting values show that the reads overwrite them. An absent country sets the
    // label to -1.
    std::int32_t label = 7;
    std::uint32_t country = 9;
    EXPECT_EQ(MDB_read_country(s, 0, &label), MDB_OK);
    EXPECT_EQ(label, 0);
    EXPECT_EQ(MDB_read_country(s, 2, &label), MDB_ABSENT);
    EXPECT_EQ(label, -1);
    EXPECT_EQ(MDB_read_region(s, 1, &label, &country), MDB_OK);
    EXPECT_EQ(country, 1u);
    EXPECT_EQ(MDB_read_region(s, 2, &label, &country), MDB_ABSENT);
    EXPECT_EQ(MDB_read_postal_code(s, 0, &label), MDB_OK);
    EXPECT_EQ(MDB_read_poi_label(s, -1, &label), MDB_ABSENT);
    // Offset 6 is the end of the 6-byte point-of-interest data, so no record starts there.
    EXPECT_EQ(MDB_read_poi_label(s, 6, &label), MDB_ABSENT);
    MDB_ninth_type ninth{1, 0, 0, 0};
    ASSERT_EQ(MDB_read_ninth_record(s, &ninth), MDB_OK);
    EXPECT_EQ(ninth.first, 0u);
    EXPECT_EQ(ninth.end, 3u);
    ninth = {2, 0, 0, 0};
    ASSERT_EQ(MDB_read_ninth_record(s, &ninth), MDB_OK);
    EXPECT_EQ(ninth.end, 5u) << "the last record runs to the eleventh table's count";
    ninth = {3, 0, 0, 0};
    EXPECT_EQ(MDB_read_ninth_record(s, &ninth), MDB_ABSENT);
}

struct RoadNameCase {
    std::uint32_t mode;
    std::uint32_t index;
    const char* text;
    bool expected;
};

TEST(RoadName, ModesAndPrefixes)
{
    // Each row gives a mode, an index, a text and whether MDB_is_road_name accepts it. In mode 0,
    // "CO RD", "SR-" and "TH " numbers, empty text and a 0x02 shield are rejected, and "CO HWY"
    // and "\x01I5" are accepted. Mode 2 accepts "CO RD 12", and in modes 4 and 5 the index changes
    // the answer.
    const RoadNameCase cases[] = {
        {0, 0, "MAIN ST", true},       {0, 0, "CO RD 12", false},    {0, 0, "SR-9", false},
        {0, 0, "TH 5", false},         {0, 0, "THE MALL", true},     {0, 0, "CO HWY", true},
        {0, 0, "", false},             {0, 0, "\x02" "5", false},    {0, 0, "\x01" "I5", true},
        {0, 0, "\x01" "I-5", false},   {1, 0, "CO RD 12", false},    {2, 0, "CO RD 12", true},
        {2, 1, "MAIN ST", false},      {4, 2, "MAIN ST", true},      {4, 3, "MAIN ST", false},
        {5, 9, "SR-9", true},          {6, 0, "MAIN ST", false},     {0x16, 0, "MAIN ST", false},
        {7, 5, "\x06" "X", false},     {15, 0, "BIA-1", true},
    };
    for (const RoadNameCase& c : cases)
        EXPECT_EQ(MDB_is_road_name(c.mode, c.index, c.text), c.expected) << c.mode << " " << c.index << " " << c.text;
}

} // namespace
