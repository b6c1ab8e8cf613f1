// Opening whole tiles: levels and subdivisions of the TRE, the optional NET, NOD, DEM and sort
// files, map numbers from names and dates, and the headers' thresholds.

#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace mdbtest;
using tiletest::TileSpec;

// A tile with the given levels (number, subdivision count), each subdivision empty but for a
// centre that names it.
TileSpec Levels(const std::vector<std::pair<unsigned, unsigned>>& levels)
{
    // Clearing drops whatever levels and subdivisions the default spec carries, so the tile has
    // exactly the given ones.
    TileSpec spec;
    spec.levels.clear();
    spec.subdivisions.clear();
    // Highest level first in the table and in the numbering.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        // A level gets 24 minus its number as bits, so level 0 has 24 and level 2 has 22.
        spec.levels.push_back({it->first, 24 - it->first, false, std::nullopt});
        for (unsigned i = 0; i < it->second; ++i) {
            tiletest::Subdivision sub;
            sub.level = it->first;
            // The running count gives subdivision n the centre (n*0x100, -n*0x100), so a read-back
            // centre identifies its number.
            const auto n = static_cast<std::int32_t>(spec.subdivisions.size() + 1);
            sub.centre = {n * 0x100, -n * 0x100};
            spec.subdivisions.push_back(sub);
        }
    }
    return spec;
}

TEST(Subdivisions, NumberedFromTheHighestLevelDownWithShorterRecordsAtTheLowest)
{
    // Reversed, level 2's 4 subdivisions are numbers 1–4, level 1's 40 are 5–44, and level 0's 200
    // are 45–244.
    TileSpec spec = Levels({{0, 200}, {1, 40}, {2, 4}});
    tiletest::TileLayout layout;
    const tiletest::Files files = tiletest::BuildTile(spec, &layout);
    // The builder places the records as the table says.
    EXPECT_EQ(layout.subdivisionRecord[44], layout.subdivisionTableOffset + 44 * 16);
    EXPECT_EQ(layout.subdivisionRecord[45], layout.subdivisionTableOffset + 44 * 16 + 14);

    OpenedTile tile = OpenTile(files, spec.name.c_str());
    ASSERT_EQ(tile.result, MDB_OK);
    const MDB_tre_type& tre = tile.state->tre;
    // level_first holds each level's first subdivision number, matching the ranges 1, 5 and 45
    // above.
    EXPECT_EQ(tre.level_first[2], 1u);
    EXPECT_EQ(tre.level_first[1], 5u);
    EXPECT_EQ(tre.level_first[0], 45u);
    EXPECT_EQ(tre.total_subdivisions, 244u);
    EXPECT_EQ(tre.lowest_level, 0);
    EXPECT_EQ(tre.highest_level, 2);
    EXPECT_EQ(tile.state->cursor.level, 0);
    // These numbers sit on each side of every level boundary, plus the first and the last of the
    // tile.
    for (const std::uint32_t n : {1u, 4u, 5u, 44u, 45u, 46u, 244u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(MDB_read_subdivision(tile.state.get(), n, false), MDB_OK);
        const MDB_subdivision_type& sub = tile.state->cursor.subdivision;
        EXPECT_EQ(sub.number, n);
        EXPECT_EQ(sub.centre_lat, static_cast<std::int32_t>(n * 0x100));
        EXPECT_EQ(sub.centre_lon, -static_cast<std::int32_t>(n * 0x100));
        EXPECT_EQ(sub.level, n >= 45 ? 0 : n >= 5 ? 1 : 2);
    }
    // Numbers outside 1–244 give MDB_ABSENT, and afterwards the cursor's subdivision number reads
    // 0.
    EXPECT_EQ(MDB_read_subdivision(tile.state.get(), 0, false), MDB_ABSENT);
    EXPECT_EQ(MDB_read_subdivision(tile.state.get(), 245, false), MDB_ABSENT);
    EXPECT_EQ(tile.state->cursor.subdivision.number, 0u);
}

TEST(Subdivisions, ExtentsLengthsAndTheWorldWideTile)
{
    TileSpec spec = tiletest::SmallTile();
    spec.levels = {{0, 20, false, std::nullopt}};
    // With east equal to west, the tile is read as spanning the whole world. East comes back one
    // below west.
    spec.tre.east = spec.tre.west = 0x12345600; // east and west coincide
    tiletest::Subdivision first = spec.subdivisions[0];
    first.halfWidth = 0;         // 0x8000 level units
    first.halfHeight = 0x7FFF;
    first.lastOfParent = true;
    first.polylines.clear();
    first.polygons.clear();
    first.indexedPoints.clear();
    first.points = {{1, 0, {}, {first.centre.lat, first.centre.lon}}};
    spec.subdivisions[0] = first;
    // A second subdivision whose data starts more than 65535 bytes later.
    tiletest::Subdivision big;
    big.centre = {0, 0};
    // 70000 raw bytes push the next subdivision's data past 65535. The length reported for this
    // one is 70000 mod 65536 = 4464.
    big.rawData = std::vector<std::uint8_t>(70000, 0);
    // Inserted at the front, the big subdivision is number 1 and the edited one becomes number 2.
    spec.subdivisions.insert(spec.subdivisions.begin(), big);
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    EXPECT_EQ(tile.state->east, 0x12345600 - 1);
    EXPECT_EQ(tile.state->west, 0x12345600);
    ASSERT_EQ(MDB_read_subdivision(tile.state.get(), 1, false), MDB_OK);
    EXPECT_EQ(tile.state->cursor.subdivision.rgn_length, 70000u % 65536u);
    ASSERT_EQ(MDB_read_subdivision(tile.state.get(), 2, false), MDB_OK);
    const MDB_subdivision_type& sub = tile.state->cursor.subdivision;
    // With 20 bits a level unit is 1 << 12 reader units, so a half width of 0 read as 0x8000 spans
    // 0x8000 << 12 on each side.
    EXPECT_EQ(sub.east, first.centre.lon + (0x8000 << 12));
    EXPECT_EQ(sub.west, first.centre.lon - (0x8000 << 12));
    EXPECT_EQ(sub.north, first.centre.lat + (0x7FFF << 12));
    EXPECT_TRUE(sub.last_of_parent);
    // Only one point object is left, so kinds reports only the points bit.
    EXPECT_EQ(sub.kinds, 0x01);
}

TEST(Subdivisions, AHalfWidthOfHalfTheWorldKeepsEastBelowWest)
{
    TileSpec spec = Levels({{0, 1}});
    // With 16 bits the half width of 0x8000 becomes 0x80000000, which does not fit an int32. East
    // is held at 0x7FFFFFFF and west at INT32_MIN.
    spec.levels[0].bits = 16; // 0x8000 << 16 = 0x80000000
    spec.subdivisions[0].halfWidth = 0;
    spec.subdivisions[0].centre = {0, 0};
    OpenedTile tile = OpenTile(spec);
    ASSERT_EQ(tile.result, MDB_OK);
    ASSERT_EQ(MDB_read_subdivision(tile.state.get(), 1, false), MDB_OK);
    EXPECT_EQ(tile.state->cursor.subdivision.east, 0x7FFFFFFF);
    EXPECT_EQ(tile.state->cursor.subdivision.west, INT32_MIN);
}

// change may edit the spec and may place files directly. sortName is passed to the open, and check
// runs on the opened record.
struct OpenCase {
    const char* name;
    std::function<void(TileSpec&, tiletest::Files&)> change;
    int result;
    std::function<void(const MDB_map_info_type&)> check = nullptr;
    const char* sortName = nullptr;
};

tiletest::DemZoomLevel ZoomLevel(std::uint8_t level)
{
    tiletest::DemZoomLevel z;
    z.level = level;
    return z;
}

void Show(const char* name, const std::function<void(TileSpec&, tiletest::Files&)>& change, int result,
          const std::function<void(const MDB_map_info_type&)>& check, const char* sortName)
{
    SCOPED_TRACE(name);
    TileSpec spec = tiletest::SmallTile("TILE1");
    // Four levels, 0 to 3, with 24, 22, 20 and 18 bits.
    spec.levels = {{0, 24, false, std::nullopt}, {1, 22, false, std::nullopt}, {2, 20, false, std::nullopt}, {3, 18, false, std::nullopt}};
    spec.subdivisions[0].level = 0;
    // Each insert goes to the front, so the order ends up as levels 3, 2, 1 and then the original
    // level-0 subdivision: highest first.
    for (unsigned level = 1; level <= 3; ++level) {
        tiletest::Subdivision upper;
        upper.level = level;
        spec.subdivisions.insert(spec.subdivisions.begin(), upper);
    }
    tiletest::Files files;
    change(spec, files);
    const tiletest::Files built = tiletest::BuildTile(spec);
    // emplace keeps a file that change already placed, so a case can replace a built file.
    for (const auto& [file, bytes] : built)
        files.emplace(file, bytes);
    // Empty entries are removed, so a case can drop a built file by placing an empty one under its
    // name.
    for (auto it = files.begin(); it != files.end();)
        it = it->second.empty() ? files.erase(it) : std::next(it);
    OpenedTile tile = OpenTile(files, spec.name.c_str(), sortName);
    EXPECT_EQ(tile.result, result);
    // A failed open must leave nothing behind: map number 0 and every file handle closed.
    if (result != MDB_OK) {
        EXPECT_EQ(tile.state->map_number, 0u);
        for (const MDB_file_type* handle : {&tile.state->tre_file, &tile.state->rgn_file, &tile.state->lbl_file,
                                            &tile.state->net_file, &tile.state->net_data_file, &tile.state->nod_file,
                                            &tile.state->sort_file, &tile.state->dem_file})
            EXPECT_FALSE(MDB_file_is_open(handle));
    } else {
        EXPECT_TRUE(MDB_file_is_open(&tile.state->tre_file));
        EXPECT_TRUE(MDB_file_is_open(&tile.state->rgn_file));
        EXPECT_TRUE(MDB_file_is_open(&tile.state->lbl_file));
    }
    if (check)
        check(*tile.state);
}

// Minutes of a date in 31-day months.
std::uint32_t Minutes(unsigned month, unsigned day, unsigned hour, unsigned minute)
{
    // Subtracting 46080 (31*1440 + 1440) makes 1 January 00:00 minute 0. Example: Minutes(3, 14,
    // 9, 26) = 133920 + 20160 + 540 + 26 - 46080 = 108566.
    return month * 44640 + day * 1440 + hour * 60 + minute - 46080;
}

TEST(OpeningATile, OptionalFilesAndTheirRules)
{
    // Each case edits the same four-level base tile. Among them: a NOD fails beside a 170-byte TRE
    // header but opens beside 171. A NOD of another version is dropped rather than failing. A 2001
    // TRE needs more than 170 bytes.
    const OpenCase cases[] = {
        {"no NET and no NOD", [](TileSpec&, tiletest::Files&) {}, MDB_OK,
         [](const MDB_map_info_type& s) {
             // The base tile carries neither NET, NOD nor DEM, so none of them is open or present.
             EXPECT_FALSE(MDB_file_is_open(&s.net_file));
             EXPECT_FALSE(s.net.present);
             EXPECT_FALSE(s.nod.present);
             EXPECT_FALSE(MDB_file_is_open(&s.dem_file));
             EXPECT_EQ(s.map_number, 0x0123456u);
             EXPECT_EQ(s.lbl.code_page, 1252);
             EXPECT_EQ(s.lbl.sort_id, 7);
         }},
        {"a NOD beside a TRE header of 170", [](TileSpec& s, tiletest::Files&) { s.nod = tiletest::NodSpec{}; s.tre.headerLength = 170; s.tre.year = 2000; }, MDB_FAILED},
        {"a NOD beside a TRE header of 171", [](TileSpec& s, tiletest::Files&) { s.nod = tiletest::NodSpec{}; s.tre.headerLength = 171; s.tre.year = 2000; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_TRUE(s.nod.present); EXPECT_TRUE(s.tre.extended_header); }},
        {"a NOD of another version is left out", [](TileSpec& s, tiletest::Files&) { s.nod = tiletest::NodSpec{}; s.nod->version = 2; s.tre.headerLength = 170; s.tre.year = 2000; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_FALSE(s.nod.present); EXPECT_FALSE(MDB_file_is_open(&s.nod_file)); }},
        {"a 2001 TRE of 170 bytes", [](TileSpec& s, tiletest::Files&) { s.tre.headerLength = 170; s.tre.year = 2001; }, MDB_FAILED},
        {"a 2001 TRE of 188 bytes", [](TileSpec& s, tiletest::Files&) { s.tre.year = 2001; }, MDB_OK},
        {"a TRE of version 0x8001", [](TileSpec& s, tiletest::Files&) { s.tre.version = 0x8001; }, MDB_OK},
        {"a TRE of version 2", [](TileSpec& s, tiletest::Files&) { s.tre.version = 2; }, MDB_FAILED},
        {"an RGN of version 2", [](TileSpec& s, tiletest::Files&) { s.rgn.version = 2; }, MDB_FAILED},
        {"an LBL of version 2", [](TileSpec& s, tiletest::Files&) { s.lbl->version = 2; }, MDB_FAILED},
        {"no LBL", [](TileSpec& s, tiletest::Files&) { s.lbl.reset(); }, MDB_FAILED},
        {"a DEM whose version's low bits are 2", [](TileSpec& s, tiletest::Files&) { s.dem = tiletest::DemSpec{2, 0, 60, {ZoomLevel(0)}}; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_FALSE(MDB_file_is_open(&s.dem_file)); EXPECT_FALSE(s.dem.level[0].present); }},
        {"a DEM of version 0x8001", [](TileSpec& s, tiletest::Files&) { s.dem = tiletest::DemSpec{0x8001, 0, 60, {ZoomLevel(0), ZoomLevel(3)}}; }, MDB_OK,
         [](const MDB_map_info_type& s) {
             // Only levels 0 and 3 were given, so level 1 stays absent while the file is open.
             EXPECT_TRUE(MDB_file_is_open(&s.dem_file));
             EXPECT_TRUE(s.dem.level[0].present);
             EXPECT_TRUE(s.dem.level[3].present);
             EXPECT_FALSE(s.dem.level[1].present);
             EXPECT_EQ(s.dem.unit_flag, 1);
             const MDB_dem_level_type& d = s.dem.level[0];
             // 64 x 1 + 31 + 1 = 96 samples each way of 0x800.
             EXPECT_EQ(d.east, -0x100000 + 96 * 0x800);
             EXPECT_EQ(d.south, 0x100000 - 96 * 0x800);
             // The 96 samples make two tiles across: one of 64 and a last one of 32.
             EXPECT_EQ(d.tiles_across, 2u);
             EXPECT_EQ(d.last_row_samples, 32u);
         }},
        {"a DEM whose flags are 2", [](TileSpec& s, tiletest::Files&) { s.dem = tiletest::DemSpec{1, 2, 60, {ZoomLevel(0)}}; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_FALSE(MDB_file_is_open(&s.dem_file)); }},
        {"a DEM flag of 1 clears the unit flag", [](TileSpec& s, tiletest::Files&) { s.dem = tiletest::DemSpec{1, 1, 60, {ZoomLevel(2)}}; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_EQ(s.dem.unit_flag, 0); EXPECT_TRUE(s.dem.level[2].present); }},
        {"a DEM without a record in use", [](TileSpec& s, tiletest::Files&) { auto z = ZoomLevel(0); z.used = 1; s.dem = tiletest::DemSpec{1, 0, 60, {z}}; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_FALSE(MDB_file_is_open(&s.dem_file)); }},
        {"a DEM level 5 in a tile of levels 0 to 3", [](TileSpec& s, tiletest::Files&) { s.dem = tiletest::DemSpec{1, 0, 60, {ZoomLevel(5)}}; }, MDB_FAILED},
        {"a DEM step of 0", [](TileSpec& s, tiletest::Files&) { auto z = ZoomLevel(0); z.latStep = 0; s.dem = tiletest::DemSpec{1, 0, 60, {z}}; }, MDB_FAILED},
        {"a DEM north past the pole", [](TileSpec& s, tiletest::Files&) { auto z = ZoomLevel(0); z.north = 0x40000001; s.dem = tiletest::DemSpec{1, 0, 60, {z}}; }, MDB_FAILED},
        {"a DEM reaching south past the pole", [](TileSpec& s, tiletest::Files&) { auto z = ZoomLevel(0); z.north = -0x3FFFF000; s.dem = tiletest::DemSpec{1, 0, 60, {z}}; }, MDB_FAILED},
        {"a world-wide DEM level", [](TileSpec& s, tiletest::Files&) {
             auto z = ZoomLevel(0);
             // 0x100 tiles of 0x100 samples plus 0x11 more, at 0x10000 units each, run far past
             // 2^32. East is held at 0x7FFFFFFF.
             z.west = INT32_MIN; z.lonStep = 0x10000; z.tileSamplesAcross = 0x100; z.tilesAcrossLessOne = 0x100; z.lastColumnLessOne = 0x10;
             s.dem = tiletest::DemSpec{1, 0, 60, {z}}; }, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_EQ(s.dem.level[0].east, 0x7FFFFFFF); EXPECT_EQ(s.dem.level[0].west, INT32_MIN); }},
        {"a sort name whose SRT is missing", [](TileSpec&, tiletest::Files&) {}, MDB_FAILED, nullptr, "SORT"},
        {"a sort file that matches", [](TileSpec&, tiletest::Files& f) {
             tiletest::SrtSpec srt;
             // The first description's sub-id is below the LBL's 2, so the second description's
             // values are the ones taken.
             srt.descriptions = {{1, 2, 7, 1, 1250, 0}, {3, 4, 7, 3, 1252, 0x102}};
             f["SORT.SRT"] = tiletest::BuildSrt(srt); }, MDB_OK,
         [](const MDB_map_info_type& s) {
             EXPECT_TRUE(MDB_file_is_open(&s.sort_file));
             EXPECT_STREQ(s.sort_name, "SORT");
             EXPECT_EQ(s.sort.sort_sub_id, 3); // the first sub-id at least the LBL's 2
             EXPECT_EQ(s.sort.value_a, 3u);
             EXPECT_EQ(s.sort.flags, 0x102u);
         }, "SORT"},
        {"a sort sub-id's bit 15 is dropped", [](TileSpec& s, tiletest::Files& f) {
             // Bit 15 of the LBL's sub-id is ignored, so 0x8002 matches as 2 against the default
             // SRT and the open succeeds.
             s.lbl->sortSubId = 0x8002;
             f["SORT.SRT"] = tiletest::BuildSrt({}); }, MDB_OK, nullptr, "SORT"},
        {"a sort file without a matching description", [](TileSpec& s, tiletest::Files& f) {
             // A sort id of 9 matches no description, which gives MDB_ABSENT, not MDB_FAILED.
             s.lbl->sortId = 9;
             f["SORT.SRT"] = tiletest::BuildSrt({}); }, MDB_ABSENT, nullptr, "SORT"},
        {"a sort file of another version", [](TileSpec&, tiletest::Files& f) {
             tiletest::SrtSpec srt;
             srt.version = 3;
             f["SORT.SRT"] = tiletest::BuildSrt(srt); }, MDB_FAILED, nullptr, "SORT"},
        {"an empty sort name", [](TileSpec&, tiletest::Files&) {}, MDB_OK,
         [](const MDB_map_info_type& s) { EXPECT_FALSE(MDB_file_is_open(&s.sort_file)); }, ""},
    };
    // Each case builds a fresh tile, so no case sees another's changes.
    for (const OpenCase& c : cases)
        Show(c.name, c.change, c.result, c.check, c.sortName);
}

TEST(OpeningATile, MapNumbersFromTheHeaderTheNameOrTheDate)
{
    struct Case {
        const char* name;
        std::uint16_t headerLength;
        std::uint8_t month, day, hour, minute;
        std::uint32_t mapNumber;
    };
    // At 120 header bytes the number comes from the header, minus its top 4 bits. At 116 a digit
    // name gives its low 18 bits with a month-derived value above: 12345678 & 0x3FFFF = 155982.
    // Other names give the date's minutes & 0xFFFF. Minute 0 on 1 January comes out as 0xFFFF.
    const Case cases[] = {
        {"12345678", 120, 3, 14, 9, 26, 0x0123456},
        {"12345678", 116, 3, 14, 9, 26, (12345678u & 0x3FFFF) | (3u << 18)},
        {"12345678", 116, 6, 1, 0, 0, (12345678u & 0x3FFFF) | (2u << 18)},
        {"A1B2", 116, 3, 14, 9, 26, Minutes(3, 14, 9, 26) & 0xFFFF},
        {"A1B2", 116, 1, 1, 0, 0, 0xFFFF},
        {"A1B2", 116, 12, 31, 23, 59, Minutes(12, 31, 23, 59) & 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.headerLength));
        TileSpec spec = tiletest::SmallTile(c.name);
        spec.tre.headerLength = c.headerLength;
        spec.tre.year = 1999;
        spec.tre.month = c.month;
        spec.tre.day = c.day;
        spec.tre.hour = c.hour;
        spec.tre.minute = c.minute;
        spec.tre.mapNumber = 0xF0123456; // the top 4 bits are not part of it
        OpenedTile tile = OpenTile(spec);
        ASSERT_EQ(tile.result, MDB_OK);
        EXPECT_EQ(tile.state->map_number, c.mapNumber);
    }
    // The names the rule sees directly, colons included.
    const MDB_date_type date{1999, 3, 14, 9, 26, 0};
    // Only the part after the colon is taken as the number: 77, with the month bits for March.
    EXPECT_EQ(MDB_map_id_from_name("I:77", date), 77u | (3u << 18));
    // A non-digit after the colon falls back to the date's minutes.
    EXPECT_EQ(MDB_map_id_from_name("I:7a", date), Minutes(3, 14, 9, 26) & 0xFFFF);
    EXPECT_EQ(MDB_map_id_from_name("I:", date), 3u << 18); // nothing after the colon still counts
    EXPECT_EQ(MDB_map_id_from_name("", date), Minutes(3, 14, 9, 26) & 0xFFFF);
    // A number too large for 32 bits sets all 18 low bits.
    EXPECT_EQ(MDB_map_id_from_name("99999999999999", date), 0x3FFFFu | (3u << 18)); // too large for 32 bits
    // Month and day 0 take the minutes below zero; the unsigned result wraps, and its low 16 bits
    // are 19456.
    EXPECT_EQ(MDB_map_id_from_name("X", MDB_date_type{1999, 0, 0, 0, 0, 0}), (0u - 46080) & 0xFFFF);
}

TEST(OpeningATile, ALongNameIsCutToTenCharacters)
{
    OpenedTile tile = OpenTile(tiletest::BuildTile(tiletest::SmallTile()), "12345678ABCDEF");
    EXPECT_EQ(tile.result, MDB_FAILED); // no 8.3 sub-file has a 10-character stem
    // Only the first ten characters are kept as the map name, even though the open failed.
    EXPECT_STREQ(tile.state->map_name, "12345678AB");
    OpenedTile again = OpenTile(tiletest::BuildTile(tiletest::SmallTile()), "12345678");
    EXPECT_EQ(again.result, MDB_OK);
    // Opening an open record closes it first; a second tile of the same image opens in it.
    EXPECT_EQ(MDB_open_map(again.state.get(), "12345678", nullptr, mpl::MapVolume_t(again.image)), MDB_OK);
    // A failed reopen of an open record also clears the number left by the previous open.
    EXPECT_EQ(MDB_open_map(again.state.get(), "NOTHERE", nullptr, mpl::MapVolume_t(again.image)), MDB_FAILED);
    EXPECT_EQ(again.state->map_number, 0u);
}

TEST(OpeningATile, LevelTablesTheReaderRefuses)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> table;
        std::optional<std::uint32_t> length;
        int result;
    };
    const Case cases[] = {
        {"bits of 32", {0, 32, 1, 0}, std::nullopt, MDB_OK},
        {"bits of 0", {0, 0, 1, 0}, std::nullopt, MDB_FAILED},
        {"bits of 33", {0, 33, 1, 0}, std::nullopt, MDB_FAILED},
        {"level 9", {9, 24, 1, 0}, std::nullopt, MDB_FAILED},
        {"level 8 with the inherited flag", {0x88, 24, 0, 0, 0, 24, 1, 0}, std::nullopt, MDB_OK},
        {"longer than 64 bytes", std::vector<std::uint8_t>(68, 0), std::nullopt, MDB_FAILED},
        {"a length past the file", {0, 24, 1, 0}, 60u, MDB_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileSpec spec = tiletest::SmallTile();
        spec.tre.rawLevelTable = c.table;
        spec.tre.levelTableLength = c.length;
        // Setting the first entry's bits to 24 keeps that entry valid, so only the 68-byte length
        // can cause the refusal.
        if (c.table.size() == 68)
            spec.tre.rawLevelTable->at(1) = 24;
        if (c.length)
            spec.tre.extTable = false;
        tiletest::Files files = tiletest::BuildTile(spec);
        // Cutting the TRE to the header plus 40 bytes puts the declared 60-byte table past the
        // file's end.
        if (c.length)
            files["12345678.TRE"].resize(spec.tre.headerLength + 40);
        OpenedTile tile = OpenTile(files, "12345678");
        EXPECT_EQ(tile.result, c.result);
    }
}

TEST(RoadAndRoutingHeaders, ThresholdsAndTheLevelIndex)
{
    // Levels 0, 2 and 5 exist, so the NET's level index maps them to 0, 1 and 2 and every other
    // level to 0xFF.
    TileSpec spec = Levels({{0, 1}, {2, 1}, {5, 1}});
    spec.tre.year = 2000;
    spec.net = tiletest::NetSpec{};
    spec.net->roadOffset = 0x100;
    spec.net->roadLength = 0x200;
    spec.net->roadShift = 2;
    spec.net->dataOffset = 0x300;
    spec.net->sortedOffset = 0x400;
    spec.net->sortedLength = 60;
    spec.net->sortedRecordSize = 3;
    spec.net->optionFlag = 1;
    spec.net->optionValue = 4;
    spec.net->propertyWord = 0xABCD;
    spec.nod = tiletest::NodSpec{};
    {
        OpenedTile tile = OpenTile(spec);
        ASSERT_EQ(tile.result, MDB_OK);
        const MDB_net_type& net = tile.state->net;
        ASSERT_TRUE(net.present);
        EXPECT_TRUE(MDB_file_is_open(&tile.state->net_file));
        EXPECT_TRUE(MDB_file_is_open(&tile.state->net_data_file));
        const std::uint8_t expected[MDB_LEVELS] = {0, 0xFF, 1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 0xFF};
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), net.level_index));
        EXPECT_EQ(net.road_offset, 0x100u);
        EXPECT_EQ(net.road_shift, 2);
        // The sorted count is the sorted length over the record size: 60 / 3 = 20.
        EXPECT_EQ(net.sorted_count, 20u);
        EXPECT_EQ(net.road_option, 9);
        EXPECT_EQ(net.property_word, 0xABCDu);
        const MDB_nod_type& nod = tile.state->nod;
        EXPECT_EQ(nod.fourth.offset, 187u);
        EXPECT_EQ(nod.value_59, 3);
        EXPECT_EQ(nod.third_record_size, 5);
    }
    // Shorter headers: the 59-byte NET still carries the sorted count but no property word.
    spec.net->headerLength = 59;
    spec.net->fileSize = 100;
    spec.nod->headerLength = 62;
    spec.nod->fileSize = 200;
    {
        OpenedTile tile = OpenTile(spec);
        ASSERT_EQ(tile.result, MDB_OK);
        EXPECT_EQ(tile.state->net.sorted_count, 20u); // kept at 59
        EXPECT_EQ(tile.state->net.property_word, 0u); // not
        const MDB_nod_type& nod = tile.state->nod;
        // The 62-byte NOD still gives its first two sections, while the third and fourth read as
        // 0.
        EXPECT_EQ(nod.first.offset, 127u);
        EXPECT_EQ(nod.second.length, 20u);
        EXPECT_EQ(nod.third.offset, 0u);
        EXPECT_EQ(nod.fourth.offset, 0u);
    }
    spec.net->headerLength = 67;
    // A record size of 0 gives a count of 0, and the tile still opens.
    spec.net->sortedRecordSize = 0; // no records of no size
    spec.net->version = 1;
    {
        OpenedTile tile = OpenTile(spec);
        ASSERT_EQ(tile.result, MDB_OK);
        EXPECT_EQ(tile.state->net.sorted_count, 0u);
    }
    spec.net->version = 2; // a rejected NET is left out
    {
        OpenedTile tile = OpenTile(spec);
        ASSERT_EQ(tile.result, MDB_OK);
        // The rejected NET leaves both of its files closed, and the tile itself still opens.
        EXPECT_FALSE(tile.state->net.present);
        EXPECT_FALSE(MDB_file_is_open(&tile.state->net_file));
        EXPECT_FALSE(MDB_file_is_open(&tile.state->net_data_file));
    }
}

} // namespace
