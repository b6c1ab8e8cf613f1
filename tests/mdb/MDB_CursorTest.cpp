// The reader's shared pieces: the record cursor, variable-length numbers, the binary search,
// the compressed-string decoder and the fixed-point arithmetic.

#include "tests/mdb/MDB_TestTiles.h"
#include "tests/support/LittleEndianBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using namespace mdbtest;

// Makes n bytes whose values depend on their position, so a read from a wrong offset shows up. The
// i >> 8 term keeps bytes 256 apart from matching: byte 0 is 17, while byte 256 is 33553 ^ 1,
// whose low byte is 16.
std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + 17) ^ (i >> 8));
    return bytes;
}

class SubFile : public ::testing::Test {
protected:
    // Stores bytes as DATA.BIN in a fresh image and opens handle on it, so tests must call it
    // before using handle. A failing ASSERT here returns only from this helper, so the test body
    // keeps running.
    void Open(const std::vector<std::uint8_t>& bytes)
    {
        image = OpenImage({{"DATA.BIN", bytes}});
        ASSERT_EQ(MDB_file_open(mpl::MapVolume_t(image), &handle, "DATA.BIN"), MDB_OK);
    }

    mpl::DiskImage_t image;
    MDB_file_type handle;
};

using Cursor = SubFile;

TEST_F(Cursor, ReadsInOrderAcrossRefillsAndStopsAtTheEnd)
{
    const auto bytes = Pattern(1000);
    Open(bytes);
    std::uint8_t buffer[300];
    MDB_cursor_type cursor;
    // The buffer holds 300 bytes, but the cursor caps its window at 255, so reading the last 300
    // bytes of the file needs more than one fill.
    ASSERT_EQ(MDB_cursor_open(&cursor, &handle, 700, buffer, 300), MDB_OK);
    EXPECT_EQ(cursor.capacity, 255u); // a larger request is cut to 255
    EXPECT_EQ(cursor.file_size, 1000u);
    std::vector<std::uint8_t> got(300);
    // Odd pieces so that reads straddle the refills.
    std::size_t at = 0;
    // The five reads add up to 1 + 3 + 250 + 7 + 39 = 300 bytes, ending exactly at offset 1000,
    // the file size.
    for (const std::uint32_t n : {1u, 3u, 250u, 7u, 39u}) {
        ASSERT_EQ(MDB_cursor_read(&cursor, got.data() + at, n), MDB_OK);
        at += n;
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 700));
    // tell reports the next offset to read, 700 + 300.
    EXPECT_EQ(MDB_cursor_tell(&cursor), 1000u);
    std::uint8_t more = 0;
    EXPECT_EQ(MDB_cursor_read(&cursor, &more, 1), MDB_FAILED); // the end, not a read past it

    // Back inside the last window (a short one of 45 bytes): only the index moves.
    MDB_cursor_seek(&cursor, 960);
    std::uint32_t value = 0;
    // With the last window holding offsets 955 to 999, offset 960 is inside it. The four bytes are
    // combined least significant first, as the expected value shows.
    ASSERT_EQ(MDB_cursor_read_number(&cursor, 4, &value), MDB_OK);
    EXPECT_EQ(value, std::uint32_t{bytes[960]} | std::uint32_t{bytes[961]} << 8 | std::uint32_t{bytes[962]} << 16 |
                         std::uint32_t{bytes[963]} << 24);
    // Before the window's first byte: the buffer's start holds stale bytes, so it reads again.
    MDB_cursor_seek(&cursor, 950);
    std::uint8_t b = 0;
    ASSERT_EQ(MDB_cursor_read(&cursor, &b, 1), MDB_OK);
    EXPECT_EQ(b, bytes[950]);
    // Offset 3 lies before every window loaded so far, so the read must fetch from near the start
    // of the file.
    MDB_cursor_seek(&cursor, 3);
    ASSERT_EQ(MDB_cursor_read(&cursor, &b, 1), MDB_OK);
    EXPECT_EQ(b, bytes[3]);
    MDB_cursor_close(&cursor);
    EXPECT_TRUE(MDB_file_is_open(&handle)); // the source stays open

    MDB_file_type closed;
    // Both calls must fail: one uses a handle that was never passed to MDB_file_open, the other a
    // buffer size of 0.
    EXPECT_EQ(MDB_cursor_open(&cursor, &closed, 0, buffer, 10), MDB_FAILED);
    EXPECT_EQ(MDB_cursor_open(&cursor, &handle, 0, buffer, 0), MDB_FAILED);
}

TEST_F(SubFile, VariableLengthNumbers)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t value;
    };
    // The cases fit this rule: the low bits of the first byte give the length. 1 means one byte,
    // 10 two, 100 three and 000 four, and the value is the little-endian whole shifted right by 1,
    // 2, 3 and 3. For example, {0x06, 0x01} is 0x0106, two bytes, and 0x106 >> 2 = 0x41.
    const Case cases[] = {
        {{0x05}, 2},
        {{0x06, 0x01}, 0x41},
        {{0x04, 0x00, 0x01}, 0x2000},
        {{0xFF}, 0x7F},
        {{0x00, 0x00, 0x00, 0x80}, 0x10000000},
        {{0x08, 0x00, 0x00, 0x00}, 1},
        {{0xF8, 0xFF, 0xFF, 0xFF}, 0x1FFFFFFF},
    };
    std::vector<std::uint8_t> file;
    for (const Case& c : cases)
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    Open(file);
    std::uint32_t position = 0;
    std::uint8_t buffer[16];
    MDB_cursor_type cursor;
    // The cursor reads the same bytes that position walks through, so the handle reader and the
    // cursor reader must agree on every value.
    ASSERT_EQ(MDB_cursor_open(&cursor, &handle, 0, buffer, sizeof buffer), MDB_OK);
    for (const Case& c : cases) {
        const std::uint32_t start = position;
        std::uint32_t value = 0;
        ASSERT_EQ(MDB_read_varnum(&handle, &position, &value), MDB_OK);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(position - start, c.bytes.size());
        ASSERT_EQ(MDB_cursor_read_varnum(&cursor, &value), MDB_OK);
        EXPECT_EQ(value, c.value);
        // The builder writes the same bytes for the same value and length.
        EXPECT_EQ(tiletest::Varnum(c.value, static_cast<unsigned>(c.bytes.size())), c.bytes);
    }
    std::uint32_t value = 0;
    // position now equals the file size, so there is no number left to read.
    EXPECT_EQ(MDB_read_varnum(&handle, &position, &value), MDB_FAILED); // at the end
    MDB_cursor_close(&cursor);
}

TEST(Varnum, TheBuilderAndTheReaderAgreeOnEveryLength)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 2000; ++i) {
        // Widths run from 1 to 29 bits, the most the four-byte form carries (32 bits less 3 length
        // bits). The fixed seed makes the run repeat exactly.
        const unsigned bits = 1 + random() % 29;
        const std::uint32_t v = static_cast<std::uint32_t>(random()) & ((std::uint32_t{1} << bits) - 1);
        values.push_back(v);
        const std::vector<std::uint8_t> number = tiletest::Varnum(v);
        bytes.insert(bytes.end(), number.begin(), number.end());
    }
    mpl::DiskImage_t image = OpenImage({{"V.BIN", bytes}});
    MDB_file_type handle;
    ASSERT_EQ(MDB_file_open(mpl::MapVolume_t(image), &handle, "V.BIN"), MDB_OK);
    std::uint32_t position = 0;
    for (const std::uint32_t expected : values) {
        std::uint32_t value = 0;
        ASSERT_EQ(MDB_read_varnum(&handle, &position, &value), MDB_OK);
        ASSERT_EQ(value, expected);
    }
    // Every value was read back and no bytes were left over or overrun.
    EXPECT_EQ(position, bytes.size());
}

struct SearchContext {
    std::vector<int> entries;
    int key;
    int stopAt = -1;
};

// Returns 0 when the key equals the entry, 1 when the key is smaller and 2 when it is larger. at()
// throws if the search asks for an index outside entries.
int CompareEntry(void* context, std::uint32_t entry)
{
    auto* c = static_cast<SearchContext*>(context);
    if (static_cast<int>(entry) == c->stopAt)
        return 9;
    const int value = c->entries.at(entry);
    return c->key == value ? 0 : c->key < value ? 1 : 2;
}

TEST(BinarySearch, CountsTheEqualRunAndGivesInsertionPoints)
{
    struct Case {
        const char* name;
        std::vector<int> entries;
        int key;
        std::uint32_t first, last;
        std::uint32_t count, found;
    };
    // The search returns the length of the run of equal entries, and found gets the first equal
    // index or, with no match, the insertion point. In "a sub-range", entries 2 to 5 are 2, 2, 9,
    // 9, giving count 2 and found 2. In "empty range", first 5 is past last 4, so 0 comes back and
    // found is 5.
    const Case cases[] = {
        {"the last three equal", {1, 3, 5, 5, 5}, 5, 0, 4, 3, 2},
        {"one in the middle", {1, 3, 5, 7, 9}, 7, 0, 4, 1, 3},
        {"all equal", {4, 4, 4, 4}, 4, 0, 3, 4, 0},
        {"before all", {4, 6, 8}, 1, 0, 2, 0, 0},
        {"after all", {4, 6, 8}, 9, 0, 2, 0, 3},
        {"between", {4, 6, 8}, 7, 0, 2, 0, 2},
        {"a sub-range", {0, 2, 2, 2, 9, 9}, 2, 2, 5, 2, 2},
        {"empty range", {1}, 1, 5, 4, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchContext context{c.entries, c.key};
        // found starts at 99 so that a search which never writes it fails the check.
        std::uint32_t found = 99;
        EXPECT_EQ(MDB_binary_search(CompareEntry, &context, c.first, c.last, &found), c.count);
        EXPECT_EQ(found, c.found);
    }
    // stopAt 2 makes the comparator return 9 whenever entry 2 is compared.
    SearchContext stopped{{1, 2, 3, 4, 5}, 4, 2};
    std::uint32_t found = 0;
    EXPECT_EQ(MDB_binary_search(CompareEntry, &stopped, 0, 4, &found), 0u);
}

// A decoding table: leading number, header, base width number, ranges, quick table, symbols.
std::vector<std::uint8_t> StringTable(unsigned quick, bool packed, unsigned codeBits, unsigned symbolBits,
                                      const std::vector<std::array<std::uint32_t, 3>>& ranges,
                                      const std::vector<std::uint8_t>& quickEntries, const std::vector<std::uint8_t>& symbols)
{
    // Wraps the builder's variable-length number as a string, so it can be appended to the table's
    // bytes.
    const auto varnum = [](std::uint32_t v) {
        const std::vector<std::uint8_t> n = tiletest::Varnum(v);
        return std::string(n.begin(), n.end());
    };
    test::Bytes t;
    t.raw(varnum(0));
    // The header byte carries the quick-table size in its low bits and 0x10 when symbols are
    // packed.
    t.u8(static_cast<std::uint8_t>(quick | (packed ? 0x10 : 0))).u8(static_cast<std::uint8_t>(codeBits));
    t.u8(static_cast<std::uint8_t>(ranges.size())).u8(static_cast<std::uint8_t>(symbolBits));
    t.raw(varnum(0)); // one byte: bases are one byte wide
    for (const auto& [first, length, base] : ranges) {
        // Each range's first code takes (codeBits + 7) / 8 little-endian bytes. It is widened to
        // 64 bits because 40-bit codes need a shift of 32, which is too wide for a 32-bit value.
        for (unsigned i = 0; i < (codeBits + 7) / 8; ++i)
            t.u8(static_cast<std::uint8_t>(std::uint64_t{first} >> (8 * i)));
        t.u8(static_cast<std::uint8_t>(length)).u8(static_cast<std::uint8_t>(base));
    }
    t.raw(std::string(quickEntries.begin(), quickEntries.end())).raw(std::string(symbols.begin(), symbols.end()));
    return {t.str().begin(), t.str().end()};
}

std::vector<std::uint8_t> Identity()
{
    std::vector<std::uint8_t> symbols(256);
    // Symbol i is byte i, so with one 8-bit range starting at 0 every input byte decodes to
    // itself.
    std::iota(symbols.begin(), symbols.end(), std::uint8_t{0});
    return symbols;
}

TEST(DecodeString, EightBitIdentityStopsAfterTheZero)
{
    const auto table = StringTable(0, false, 8, 8, {{0, 8, 0}}, {}, Identity());
    const std::uint8_t input[] = {0x61, 0x62, 0x63, 0x00, 0x64};
    std::uint8_t text[16] = {};
    // A negative limit allows up to 16 output bytes and stops after the zero. The count of 4
    // includes the zero.
    EXPECT_EQ(MDB_decode_string(text, -16, table.data(), static_cast<std::uint32_t>(table.size()), input, 5), 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), "abc");
    // A positive limit does not stop at the zero.
    EXPECT_EQ(MDB_decode_string(text, 5, table.data(), static_cast<std::uint32_t>(table.size()), input, 5), 5u);
    EXPECT_EQ(text[4], 0x64);
    // A limit of 2 stops after two bytes, even though more input remains.
    EXPECT_EQ(MDB_decode_string(text, 2, table.data(), static_cast<std::uint32_t>(table.size()), input, 5), 2u);
    // Codes that do not end within the input: the decoder stops at its end.
    EXPECT_EQ(MDB_decode_string(text, -16, table.data(), static_cast<std::uint32_t>(table.size()), input, 3), 3u);
}

TEST(DecodeString, VariableLengthCodesQuickTableAndPackedSymbols)
{
    // Codes of 2 bits (first 00, symbols 0-2) and 4 bits (first 1100, symbols 3-6), M = 4.
    // Packed symbols of 4 bits: two to a byte of output.
    const std::vector<std::uint8_t> symbols = {0x21, 0x43, 0x65, 0x07};
    const auto table = StringTable(0, true, 4, 4, {{0b0000, 2, 0}, {0b1100, 4, 3}}, {}, symbols);
    // 01 (symbol 1 -> nibble 2) 10 (2 -> 3) 1101 (4 -> 5) 00 (0 -> 1): bits 0110 1101 00......
    const std::uint8_t input[] = {0b01101101, 0b00000000};
    std::uint8_t text[8] = {};
    const auto n = MDB_decode_string(text, 2, table.data(), static_cast<std::uint32_t>(table.size()), input, 2);
    ASSERT_EQ(n, 2u);
    // The first nibble of each pair goes into the low half: symbol 1 gives 2 and symbol 2 gives 3,
    // making 0x32. Then 5 and 1 make 0x15.
    EXPECT_EQ(text[0], 0x32);
    EXPECT_EQ(text[1], 0x15);

    // The same through a quick table of Q = 1: entry 0 direct (length 2, symbol 1), entry 1
    // searches ranges 1 to 1.
    const std::vector<std::uint8_t> quick = {1 | (2 << 1), 0x02, 0 | (1 << 1), 1};
    const auto quickTable = StringTable(1, true, 4, 4, {{0b0000, 2, 0}, {0b1100, 4, 3}}, quick, symbols);
    const std::uint8_t second[] = {0b00110100}; // 00 -> direct symbol 2; 1101 -> 5
    // With a limit of 1, the two nibbles fill one byte: the 00 code gives the low nibble 2, and
    // 1101 gives the high nibble 5.
    EXPECT_EQ(MDB_decode_string(text, 1, quickTable.data(), static_cast<std::uint32_t>(quickTable.size()), second, 1), 1u);
    EXPECT_EQ(text[0], 0x52);
}

TEST(DecodeString, MalformedTablesDecodeNothing)
{
    const std::uint8_t input[] = {0x61};
    std::uint8_t text[4] = {};
    const auto good = StringTable(0, false, 8, 8, {{0, 8, 0}}, {}, Identity());
    // Every table cut short, from 0 to 11 bytes, must decode nothing.
    for (std::size_t cut = 0; cut < 12; ++cut)
        EXPECT_EQ(MDB_decode_string(text, 4, good.data(), static_cast<std::uint32_t>(cut), input, 1), 0u) << cut;
    auto badLength = good;
    // Index 7 is the length byte: one leading number byte, four header bytes, one width byte, then
    // one byte of first code for 8-bit codes.
    badLength[7] = 0; // a code length of 0 would never move on
    EXPECT_EQ(MDB_decode_string(text, 4, badLength.data(), static_cast<std::uint32_t>(badLength.size()), input, 1), 0u);
    // Base 250 points past the ten symbols given.
    const auto noSymbols = StringTable(0, false, 8, 8, {{0, 8, 250}}, {}, std::vector<std::uint8_t>(10));
    EXPECT_EQ(MDB_decode_string(text, 4, noSymbols.data(), static_cast<std::uint32_t>(noSymbols.size()), input, 1), 0u);
    // 40-bit codes make the decoder reject the table.
    const auto wide = StringTable(0, false, 40, 8, {{0, 8, 0}}, {}, Identity());
    EXPECT_EQ(MDB_decode_string(text, 4, wide.data(), static_cast<std::uint32_t>(wide.size()), input, 1), 0u);
}

TEST(FixedPoint, QuotientsRootsAndCosines)
{
    // In Q31, 1.0 cannot be held, so 1/1 gives the largest value, while -1/1 is exactly INT32_MIN.
    // 1/2 is 0.5 × 2^31 = 0x40000000. Division by zero also gives the largest value.
    EXPECT_EQ(MDB_q31_div(1, 1), 0x7FFFFFFF);
    EXPECT_EQ(MDB_q31_div(-1, 1), INT32_MIN);
    EXPECT_EQ(MDB_q31_div(1, 2), 0x40000000);
    EXPECT_EQ(MDB_q31_div(-1, 4), -0x20000000);
    EXPECT_EQ(MDB_q31_div(5, 0), 0x7FFFFFFF);
    EXPECT_EQ(MDB_q31_div(INT32_MIN, 0x7FFFFFFF), INT32_MIN); // 0x80000000 counts as the largest
    // 0.5 × 0.5 = 0.25, which is 0x20000000.
    EXPECT_EQ(MDB_q31_mul(0x40000000, 0x40000000), 0x20000000);

    EXPECT_EQ(MDB_isqrt64(0), 0u);
    // The root is rounded to the nearest whole number, not truncated.
    EXPECT_EQ(MDB_isqrt64(15), 4u); // 3.87
    EXPECT_EQ(MDB_isqrt64(12), 3u); // 3.46
    EXPECT_EQ(MDB_isqrt64(std::uint64_t{1} << 62), 0x80000000u);
    // The true root is just under 2^32, and the result is held at UINT32_MAX.
    EXPECT_EQ(MDB_isqrt64(UINT64_MAX), UINT32_MAX);
    // With a at 0, the scaled term is 0, so only b is left.
    EXPECT_EQ(MDB_hypot(0, 3, 0), 3u);
    EXPECT_EQ(MDB_hypot(0x40000000, 3, 8), 5u); // (a x c) >> 31 = 4
    EXPECT_EQ(MDB_hypot(0x40000000, 0, 8), 4u);

    // Angles are scaled so that 2^31 is pi, so 0x40000000 is a right angle, whose cosine is 0.
    EXPECT_EQ(MDB_cos(0), 0x7FFFFFFF);
    EXPECT_EQ(MDB_cos(0x40000000), 0);
    double worst = 0;
    // The 64-bit counter lets a step past INT32_MAX without overflow. The step of 0x123457 gives
    // about 3600 samples over the whole circle, and 1e-7 is about 215 units of 2^-31.
    for (std::int64_t a = INT32_MIN; a <= INT32_MAX; a += 0x00123457) {
        const double radians = static_cast<double>(a) / 2147483648.0 * std::numbers::pi;
        worst = std::max(worst, std::abs(MDB_cos(static_cast<std::int32_t>(a)) / 2147483648.0 - std::cos(radians)));
    }
    EXPECT_LT(worst, 1e-7);
}

TEST(FixedPoint, SegmentBoxes)
{
    MDB_box_type box{};
    const std::int32_t a[2] = {1000, 2000};
    const std::int32_t b[2] = {5000, 1000};
    // Element 0 of each point is the latitude and element 1 the longitude. With width 0 the result
    // is just the two points' bounding box.
    MDB_segment_box(a, b, 0, &box);
    EXPECT_EQ(box.north, 5000);
    EXPECT_EQ(box.south, 1000);
    EXPECT_EQ(box.east, 2000);
    EXPECT_EQ(box.west, 1000);
    MDB_segment_box(a, b, 100, &box); // longer than the width: the points' box
    EXPECT_EQ(box.north, 5000);
    // Two points close together: a box of the width around their middle.
    const std::int32_t c[2] = {1000, 1000};
    const std::int32_t d[2] = {1010, 1000};
    // The points are 10 apart, far less than the width of 400, so the box spans 200 on each side
    // of the midpoint at latitude 1005 and longitude 1000. East and west may be off by 1.
    MDB_segment_box(c, d, 400, &box);
    EXPECT_EQ(box.north, 1005 + 200);
    EXPECT_EQ(box.south, 1005 - 200);
    EXPECT_NEAR(box.east, 1000 + 200, 1);
    EXPECT_NEAR(box.west, 1000 - 200, 1);
}

} // namespace
