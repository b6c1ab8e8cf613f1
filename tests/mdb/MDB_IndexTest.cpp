// The map-directory index reader: every section reader over indexes of every form, the widths
// of map numbers and string offsets, plain and compressed strings, the record texts with and
// without strings, place references, and indexes that are cut or lie about their sections.

#include "tests/mdb/MDB_TestIndex.h"

#include "mdb/MDB_File.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_MediaResolver.h"
#include "mpl/MPL_Exception.h"
#include "tdb/TDB_ProductDir.h"
#include "tui/TUI_ProgressView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using namespace mdbtest;
using mdrtest::MdrSpec;
using mdrtest::PointPlace;

using IndexReader = WithProducts;

// Each variant is a named edit applied to a fresh SmallIndex() spec before the index is built, so
// one test body runs over every index form the builder can write.
struct Variant {
    const char* name;
    std::function<void(MdrSpec&)> change;
};

// Each entry changes only the fields it names. "plain strings" changes nothing and is the baseline
// the other rows are compared against.
const Variant kVariants[] = {
    {"plain strings", [](MdrSpec&) {}},
    {"compressed strings", [](MdrSpec& s) { s.strings = mdrtest::Strings::Compressed; }},
    {"no strings", [](MdrSpec& s) { s.strings = mdrtest::Strings::Absent; }},
    {"wide fields",
     [](MdrSpec& s) {
         // Widens the city number to 2 bytes, the city reference to 3 and the partial name to 2
         // bytes, with 5 low bits. Turning city places off means the reader must give 0 for
         // city.place (see the section-5 checks).
         s.cityNumberBytes = 2;
         s.cityReferenceBytes = 3;
         s.partialNameBytes = 2;
         s.partialNameLowBits = 5;
         s.cityPlaces = false;
         // Street i gets the partial name 0x1235 + 0x40·i. Every value is odd, so the flag bit is
         // set, and the high part changes from street to street.
         for (std::size_t i = 0; i < s.streets.size(); ++i)
             s.streets[i].partialName = static_cast<std::uint32_t>(0x1235 + 0x40 * i);
     }},
    {"compact lists, prefix indexes, no blocks",
     [](MdrSpec& s) {
         // With compact lists, records of sections 20 to 22 carry only a record number, so
         // ExpectStreet checks nothing else for them. Prefix indexes and per-map blocks change the
         // layout but not the values the readers must return.
         s.compactStreetLists = true;
         s.prefixIndexes = true;
         s.perMapBlocks = false;
     }},
    {"groups skipped",
     [](MdrSpec& s) {
         // Skipping both groups leaves sections 21 and 22 empty, with counts of 0. It also turns
         // off the section 23/28 and 24/29 checks, which are guarded by these flags.
         s.skipRegions = true;
         s.skipCountries = true;
     }},
    {"city records",
     [](MdrSpec& s) {
         // Points 0 and 1 refer to index cities 1 and 3 through section 5. The reader must then
         // give the mark bit OR'd with that city's section-5 record number, not the spec's city
         // number.
         s.pointCityRecords = true;
         s.points[0].place = PointPlace::IndexCity;
         s.points[0].placeNumber = 1;
         s.points[1].place = PointPlace::IndexCity;
         s.points[1].placeNumber = 3;
     }},
};

// The street at a record number of section 20 to 22 is the described street `street`.
void ExpectStreet(const MdrSpec& spec, const mdrtest::MdrLayout& layout, const MDB_mdr_street_type& record,
                  std::size_t street, bool listed)
{
    // `street` indexes spec.streets and `layout` holds where the builder put each street's records
    // and strings.
    const mdrtest::Street& st = spec.streets[street];
    // A compact record keeps only the number of the street's section-7 record, so that is the one
    // field compared.
    if (record.compact) {
        EXPECT_EQ(record.record_number, layout.streetRecord[street]);
        return;
    }
    EXPECT_EQ(record.map_number, st.map);
    // Only the low 22 bits of the label are compared with the builder's label for this (map, name)
    // pair.
    EXPECT_EQ(record.label & 0x3FFFFF, layout.label.at({st.map, st.name}));
    if (spec.strings != mdrtest::Strings::Absent)
        EXPECT_EQ(record.string_offset, layout.stringOffset.at(st.name));
    else
        EXPECT_EQ(record.string_offset, MDB_MDR_NONE);
    // The byte is expected only when the spec writes street bytes. Otherwise the reader must give
    // 0.
    EXPECT_EQ(record.byte, spec.streetBytes ? st.byte : 0);
    // The partial name splits into a flag, which is bit 0, and a rest, which is the remaining bits
    // cut into low and high parts. For 0x1235 with 5 low bits, the flag is 1, the rest is 0x91A,
    // the low part is 0x1A and the high part is 0x48. With no partial-name bytes, all three must
    // be 0.
    const std::uint32_t rest = st.partialName >> 1;
    // Every call in this file passes true, so the partial-name fields are always checked.
    if (listed) {
        EXPECT_EQ(record.partial_flag, spec.partialNameBytes != 0 && (st.partialName & 1) != 0);
        EXPECT_EQ(record.partial_low, spec.partialNameBytes != 0 ? rest & ((1u << spec.partialNameLowBits) - 1) : 0);
        EXPECT_EQ(record.partial_high, spec.partialNameBytes != 0 ? rest >> spec.partialNameLowBits : 0);
    }
}

// The test runs two cache modes over seven variants, 14 runs in all, and compares each section
// reader's records with the spec the builder wrote.
TEST_F(IndexReader, SectionReadersReturnWhatTheBuilderWrote)
{
    // Cached in pieces of 512 bytes, records come from the pieces, and those that cross two
    // through the cursor; uncached, all through the cursor.
    for (const bool cached : {false, true})
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(std::string(variant.name) + (cached ? ", cached" : ""));
        MdrSpec spec = mdrtest::SmallIndex();
        variant.change(spec);
        OpenedIndex index = OpenIndex(spec);
        ASSERT_EQ(index.result, MDB_OK);
        MDB_mdr_info_type* state = index.state.get();
        // Two pieces of 512 bytes are fewer than the index needs. Reads therefore evict pieces,
        // and records that straddle a 512-byte boundary take the cursor path.
        if (cached) {
            ASSERT_EQ(MDB_file_cache(&state->mdr_file, 512, 2), MDB_OK);
        }
        const mdrtest::MdrLayout& layout = index.layout;
        const bool strings = spec.strings != mdrtest::Strings::Absent;
        EXPECT_EQ(state->sort_id, spec.sortId);
        EXPECT_EQ(state->sort_sub_id, spec.sortSubId);
        // The small index keeps fewer than 256 maps and less than 0x1000000 bytes of strings. The
        // map and string-offset widths therefore stay at their narrow sizes, which the next two
        // tests widen.
        EXPECT_EQ(state->map_width, 1);
        EXPECT_EQ(state->string_width, 3);
        EXPECT_EQ(state->section10_width, 2);
        EXPECT_TRUE(MDB_file_is_open(&state->sort_file));

        // Records are numbered from 1 to the section's count. Both 0 and count + 1 must be refused
        // by every reader this lambda is given.
        const auto refused = [&](auto reader, auto* record, int section) {
            EXPECT_EQ(reader(state, record, 0), MDB_FAILED) << "section " << section;
            EXPECT_EQ(reader(state, record, state->section[section].count + 1), MDB_FAILED) << "section " << section;
        };

        std::uint32_t id = 0;
        // Map ids are numbered from 1 as well. Number 3 lies past the two ids of the small index,
        // so it is refused.
        for (std::uint32_t n = 1; n <= spec.mapIds.size(); ++n) {
            ASSERT_EQ(MDB_read_mdr_map_id(state, n, &id), MDB_OK);
            EXPECT_EQ(id, spec.mapIds[n - 1]);
        }
        EXPECT_EQ(MDB_read_mdr_map_id(state, 0, &id), MDB_FAILED);
        EXPECT_EQ(MDB_read_mdr_map_id(state, 3, &id), MDB_FAILED);

        MDB_mdr_city_type city{};
        ASSERT_EQ(state->section[5].count, spec.cities.size());
        for (std::size_t i = 0; i < spec.cities.size(); ++i) {
            const mdrtest::City& c = spec.cities[i];
            ASSERT_EQ(MDB_read_mdr_section5_record(state, &city, layout.cityRecord[i]), MDB_OK);
            EXPECT_EQ(city.map_number, c.map);
            EXPECT_EQ(city.city_number, c.number);
            EXPECT_EQ(city.label & 0x3FFFFF, layout.label.at({c.map, c.name}));
            EXPECT_EQ(city.place, spec.cityPlaces ? c.place : 0);
            EXPECT_EQ(city.string_offset, strings ? layout.stringOffset.at(c.name) : MDB_MDR_NONE);
            // A city's section-20 reference is nonzero exactly when some street of the spec
            // belongs to it. Cities without streets must read back 0.
            const bool hasStreets = std::any_of(spec.streets.begin(), spec.streets.end(),
                                                [&](const mdrtest::Street& s) { return s.city == i; });
            EXPECT_EQ(city.section20 != 0, hasStreets);
        }
        refused(MDB_read_mdr_section5_record, &city, 5);

        MDB_mdr_zip_type zip{};
        for (std::size_t i = 0; i < spec.zips.size(); ++i) {
            ASSERT_EQ(MDB_read_mdr_section6_record(state, &zip, layout.zipRecord[i]), MDB_OK);
            EXPECT_EQ(zip.map_number, spec.zips[i].map);
            EXPECT_EQ(zip.zip_number, spec.zips[i].number);
            EXPECT_EQ(zip.string_offset, strings ? layout.stringOffset.at(spec.zips[i].name) : MDB_MDR_NONE);
        }
        refused(MDB_read_mdr_section6_record, &zip, 6);

        MDB_mdr_street_type street{};
        for (std::size_t i = 0; i < spec.streets.size(); ++i) {
            ASSERT_EQ(MDB_read_mdr_section7_record(state, &street, layout.streetRecord[i]), MDB_OK);
            EXPECT_FALSE(street.compact);
            ExpectStreet(spec, layout, street, i, true);
            // Each street's record numbers in sections 20, 21 and 22 are taken from the layout. A
            // number of 0 means the builder did not list the street in that section, for example
            // when regions or countries are skipped.
            const std::pair<decltype(&MDB_read_mdr_section20_record), std::uint32_t> lists[] = {
                {MDB_read_mdr_section20_record, layout.byCityRecord[i]},
                {MDB_read_mdr_section21_record, layout.byRegionRecord[i]},
                {MDB_read_mdr_section22_record, layout.byCountryRecord[i]}};
            for (const auto& [reader, number] : lists) {
                if (number == 0)
                    continue;
                ASSERT_EQ(reader(state, &street, number), MDB_OK);
                // Records of the list sections are compact exactly when the spec asks for compact
                // lists. Section-7 records never are.
                EXPECT_EQ(street.compact, spec.compactStreetLists);
                ExpectStreet(spec, layout, street, i, true);
            }
        }
        refused(MDB_read_mdr_section7_record, &street, 7);
        refused(MDB_read_mdr_section20_record, &street, 20);
        refused(MDB_read_mdr_section21_record, &street, 21);
        // The small index lists streets under 3 regions and 4 countries unless those groups are
        // skipped.
        EXPECT_EQ(state->section[21].count, spec.skipRegions ? 0u : 3u);
        EXPECT_EQ(state->section[22].count, spec.skipCountries ? 0u : 4u);

        MDB_mdr_point_type point{};
        // The mark is the top bit of a city-reference field of cityReferenceBytes bytes. For 3
        // bytes it is 1 << 23, which is 0x800000.
        const std::uint64_t mark = std::uint64_t{1} << (8 * spec.cityReferenceBytes - 1);
        for (std::size_t i = 0; i < spec.points.size(); ++i) {
            const mdrtest::Point& p = spec.points[i];
            ASSERT_EQ(MDB_read_mdr_section11_record(state, &point, layout.pointRecord[i]), MDB_OK);
            EXPECT_EQ(point.map_number, p.map);
            // The subdivision sits in the high 16 bits and the object index in the low 16.
            // Subdivision 2 with index 5 gives 0x00020005.
            EXPECT_EQ(point.point, std::uint32_t{p.subdivision} << 16 | p.index);
            EXPECT_EQ(point.label, layout.label.at({p.map, p.name}));
            // Tile cities and index cities carry the mark. Index cities name their section-5
            // record. Countries are OR'd with 0x4000, and any other place is the plain number.
            const std::uint64_t expected = p.place == PointPlace::TileCity  ? mark | p.placeNumber
                                           : p.place == PointPlace::IndexCity ? mark | layout.cityRecord[p.placeNumber]
                                           : p.place == PointPlace::Country   ? 0x4000 | p.placeNumber
                                                                              : p.placeNumber;
            EXPECT_EQ(point.city, expected);
            EXPECT_EQ(point.string_offset, strings ? layout.stringOffset.at(p.name) : MDB_MDR_NONE);
        }
        refused(MDB_read_mdr_section11_record, &point, 11);

        // Regions and countries are checked through their names, which String reads from section
        // 15. Without strings this block is skipped.
        if (strings) {
            MDB_mdr_region_type region{};
            for (std::size_t i = 0; i < spec.regions.size(); ++i) {
                ASSERT_EQ(MDB_read_mdr_section13_record(state, &region, layout.regionRecord[i]), MDB_OK);
                EXPECT_EQ(region.map_number, spec.regions[i].map);
                EXPECT_EQ(region.region, spec.regions[i].number);
                EXPECT_EQ(region.country, spec.regions[i].country);
                EXPECT_EQ(String(state, region.string_offset), spec.regions[i].name);
            }
            refused(MDB_read_mdr_section13_record, &region, 13);
            MDB_mdr_country_type country{};
            for (std::size_t i = 0; i < spec.countries.size(); ++i) {
                ASSERT_EQ(MDB_read_mdr_section14_record(state, &country, layout.countryRecord[i]), MDB_OK);
                EXPECT_EQ(country.map_number, spec.countries[i].map);
                EXPECT_EQ(country.country, spec.countries[i].number);
                EXPECT_EQ(String(state, country.string_offset), spec.countries[i].name);
            }
            refused(MDB_read_mdr_section14_record, &country, 14);
        }

        // A section-28 entry points at the region's first section-23 record, whose label and place
        // the reader must give back.
        if (!spec.skipRegions) {
            MDB_mdr_region_name_type name{};
            MDB_mdr_region_index_type entry{};
            for (std::size_t i = 0; i < spec.regions.size(); ++i) {
                ASSERT_EQ(MDB_read_mdr_section23_record(state, &name, layout.regionNameRecord[i]), MDB_OK);
                EXPECT_EQ(name.map_number, spec.regions[i].map);
                EXPECT_EQ(name.place, spec.regions[i].number);
                EXPECT_EQ(name.label & 0x3FFFFF, layout.label.at({spec.regions[i].map, spec.regions[i].name}));
                ASSERT_EQ(MDB_read_mdr_section28_record(state, &entry, layout.regionIndexRecord[i]), MDB_OK);
                EXPECT_EQ(entry.first, layout.regionNameRecord[i]);
                EXPECT_EQ(entry.string_offset, strings ? layout.stringOffset.at(spec.regions[i].name) : MDB_MDR_NONE);
            }
            refused(MDB_read_mdr_section23_record, &name, 23);
            refused(MDB_read_mdr_section28_record, &entry, 28);
        }
        if (!spec.skipCountries) {
            MDB_mdr_country_name_type name{};
            MDB_mdr_country_index_type entry{};
            for (std::size_t i = 0; i < spec.countries.size(); ++i) {
                ASSERT_EQ(MDB_read_mdr_section24_record(state, &name, layout.countryNameRecord[i]), MDB_OK);
                EXPECT_EQ(name.map_number, spec.countries[i].map);
                EXPECT_EQ(name.country, spec.countries[i].number);
                ASSERT_EQ(MDB_read_mdr_section29_record(state, &entry, layout.countryIndexRecord[i]), MDB_OK);
                EXPECT_EQ(entry.first, layout.countryNameRecord[i]);
            }
            // Carsk's country has a street (Harrowgate's River Road) and a city.
            ASSERT_EQ(MDB_read_mdr_section29_record(state, &entry, layout.countryIndexRecord[2]), MDB_OK);
            EXPECT_NE(entry.section22, 0u);
            EXPECT_NE(entry.section25, 0u);
            refused(MDB_read_mdr_section24_record, &name, 24);
            refused(MDB_read_mdr_section29_record, &entry, 29);
        }
    }
}

// Street records decoded from bytes the caller read are what the section readers give; fields
// past the bytes given, or another section, leave the record to the reader.
TEST_F(IndexReader, StreetRecordsDecodeFromTheirBytes)
{
    // Equality is checked field by field over the eleven fields named, so a decoded record must
    // agree with the reader's on each one.
    const auto same = [](const MDB_mdr_street_type& a, const MDB_mdr_street_type& b) {
        return a.map_number == b.map_number && a.label == b.label && a.string_offset == b.string_offset &&
               a.byte == b.byte && a.partial_flag == b.partial_flag && a.partial_low == b.partial_low &&
               a.partial_high == b.partial_high && a.compact == b.compact && a.first_mark == b.first_mark &&
               a.second_mark == b.second_mark && a.record_number == b.record_number;
    };
    // The four sections whose records are street records, each paired with its reader.
    const std::pair<int, decltype(&MDB_read_mdr_section7_record)> sections[] = {
        {7, MDB_read_mdr_section7_record},
        {20, MDB_read_mdr_section20_record},
        {21, MDB_read_mdr_section21_record},
        {22, MDB_read_mdr_section22_record}};
    for (const Variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        MdrSpec spec = mdrtest::SmallIndex();
        // Street bytes are switched on so that the byte field is part of every comparison.
        spec.streetBytes = true;
        variant.change(spec);
        OpenedIndex index = OpenIndex(spec);
        ASSERT_EQ(index.result, MDB_OK);
        MDB_mdr_info_type* state = index.state.get();
        for (const auto& [section, reader] : sections) {
            const MDB_mdr_section_type& s = state->section[section];
            // Record n of a section starts at offset + record_size·(n−1). With records of 9 bytes
            // at offset 100, record 3 starts at 118.
            for (std::uint32_t n = 1; n <= s.count; ++n) {
                SCOPED_TRACE("section " + std::to_string(section) + " record " + std::to_string(n));
                std::vector<std::uint8_t> bytes(s.record_size);
                ASSERT_EQ(MDB_file_read(&state->mdr_file, static_cast<std::int32_t>(s.offset + s.record_size * (n - 1)),
                                        bytes.data(), s.record_size),
                          MDB_OK);
                MDB_mdr_street_type expected{}, decoded{};
                ASSERT_EQ(reader(state, &expected, n), MDB_OK);
                // Decoding succeeds only with the full record size. One byte short is refused.
                ASSERT_EQ(MDB_decode_mdr_street_record(state, section, bytes.data(), s.record_size, &decoded), MDB_OK);
                EXPECT_TRUE(same(decoded, expected));
                EXPECT_EQ(MDB_decode_mdr_street_record(state, section, bytes.data(), s.record_size - 1u, &decoded),
                          MDB_FAILED);
            }
        }
        // Section 5 holds no street records, so decoding is refused. The record still comes back
        // with MDB_MDR_NONE as its string offset.
        std::uint8_t bytes[16] = {};
        MDB_mdr_street_type record{};
        EXPECT_EQ(MDB_decode_mdr_street_record(state, 5, bytes, sizeof bytes, &record), MDB_FAILED);
        EXPECT_EQ(record.string_offset, MDB_MDR_NONE);
    }
}

// The map-number width grows from 1 to 2 bytes between 255 and 256 maps. At 256, map id n is 0x100
// + n − 1, so map 256 has the id 0x1FF.
TEST_F(IndexReader, MapNumberWidthFollowsTheMapCount)
{
    for (const std::uint32_t maps : {255u, 256u}) {
        SCOPED_TRACE(maps);
        MdrSpec spec = mdrtest::SmallIndex();
        spec.mapIds.clear();
        for (std::uint32_t i = 0; i < maps; ++i)
            spec.mapIds.push_back(0x100 + i);
        // The first city is moved to the last map, so at 256 maps its map number needs the wider
        // field to read back correctly.
        spec.cities[0].map = maps; // a city of the last map
        OpenedIndex index = OpenIndex(spec);
        ASSERT_EQ(index.result, MDB_OK);
        EXPECT_EQ(index.state->map_width, maps == 255 ? 1 : 2);
        MDB_mdr_city_type city{};
        ASSERT_EQ(MDB_read_mdr_section5_record(index.state.get(), &city, index.layout.cityRecord[0]), MDB_OK);
        EXPECT_EQ(city.map_number, maps);
        EXPECT_EQ(String(index.state.get(), city.string_offset), "Glenhaven");
        std::uint32_t id = 0;
        ASSERT_EQ(MDB_read_mdr_map_id(index.state.get(), maps, &id), MDB_OK);
        EXPECT_EQ(id, 0x100 + maps - 1);
    }
}

// Three bytes hold offsets up to 0xFFFFFF. Once section 15 reaches 0x1000000 bytes, the reader
// must switch to 4-byte string offsets.
TEST_F(IndexReader, StringOffsetsWidenPastSixteenMegabytesOfStrings)
{
    MdrSpec spec = mdrtest::SmallIndex();
    OpenedIndex small = OpenIndex(spec);
    ASSERT_EQ(small.result, MDB_OK);
    EXPECT_EQ(small.state->string_width, 3);
    // Exactly 0x1000000 bytes of strings.
    spec.extraStringBytes = 0x1000000 - small.state->section[15].length;
    OpenedIndex large = OpenIndex(spec);
    ASSERT_EQ(large.result, MDB_OK);
    EXPECT_EQ(large.state->section[15].length, 0x1000000u);
    EXPECT_EQ(large.state->string_width, 4);
    MDB_mdr_point_type point{};
    // Point record 3 is read through the widened offsets and must still find its string.
    ASSERT_EQ(MDB_read_mdr_section11_record(large.state.get(), &point, large.layout.pointRecord[3]), MDB_OK);
    EXPECT_EQ(String(large.state.get(), point.string_offset), "Mill Museum");
}

TEST_F(IndexReader, StringsPlainAndCompressed)
{
    // The same checks run over both string forms, because the reader has to behave the same
    // whether strings are plain or compressed.
    for (const auto strings : {mdrtest::Strings::Plain, mdrtest::Strings::Compressed}) {
        MdrSpec spec = mdrtest::SmallIndex();
        spec.strings = strings;
        OpenedIndex index = OpenIndex(spec);
        ASSERT_EQ(index.result, MDB_OK);
        MDB_mdr_info_type* state = index.state.get();
        const std::uint32_t length = state->section[15].length;
        const std::uint32_t lantern = index.layout.stringOffset.at("Lantern Cafe");
        EXPECT_EQ(String(state, lantern), "Lantern Cafe");
        // A capacity of 8 leaves room for 7 characters and the terminating zero.
        EXPECT_EQ(String(state, lantern, 8), "Lantern"); // cut to the capacity
        // MDB_MDR_NONE, an offset equal to the section's length and an offset far past it are all
        // refused. The helper renders MDB_MDR_NONE differently from the other two.
        EXPECT_EQ(String(state, MDB_MDR_NONE), "<3>");
        EXPECT_EQ(String(state, length), "<1>");
        EXPECT_EQ(String(state, 0xFFFFFFF0u), "<1>");
        // The last string: a capacity past the section's end is shortened to it.
        const std::uint32_t last = index.layout.stringOffset.at("Tannery Row");
        // Tannery Row is the last string, so a capacity of 200 reaches past the section's end and
        // must be cut back to it.
        EXPECT_EQ(String(state, last, 200), "Tannery Row");
    }

    // A plain string that runs to the section's end without its zero loses its last byte.
    MdrSpec spec = mdrtest::SmallIndex();
    // The index is built twice: once for its bytes, and once more to get the layout.
    std::vector<std::uint8_t> mdr = mdrtest::BuildMdr(spec);
    mdrtest::MdrLayout layout;
    mdrtest::BuildMdr(spec, &layout);
    // The byte overwritten is the last one of section 15. The reader then drops that byte and
    // gives back the name without the 'x'.
    mdr[layout.sectionOffset[15] + layout.sectionLength[15] - 1] = 'x'; // "Tannery Rowx" without its zero
    OpenedIndex cut = OpenIndexFiles({{"INDEX.MDR", mdr}}, false, 0);
    ASSERT_EQ(cut.result, MDB_OK);
    EXPECT_EQ(String(cut.state.get(), layout.stringOffset.at("Tannery Row")), "Tannery Row");
}

TEST_F(IndexReader, CompressedStringThatNeverEndsStopsWithItsInput)
{
    MdrSpec spec = mdrtest::SmallIndex();
    spec.strings = mdrtest::Strings::Compressed;
    mdrtest::MdrLayout layout;
    std::vector<std::uint8_t> mdr = mdrtest::BuildMdr(spec, &layout);
    // The strings become 0xFF bytes: 9-bit codes of 0xFF without end.
    std::fill_n(mdr.begin() + layout.sectionOffset[15], layout.sectionLength[15], 0xFF);
    OpenedIndex index = OpenIndexFiles({{"INDEX.MDR", mdr}}, false, 0);
    ASSERT_EQ(index.result, MDB_OK);
    // The 400-byte buffer is filled with '#' so the test can see that nothing is written at or
    // past the capacity of 300.
    std::string text(400, '#');
    // An endless run of codes must still stop inside the capacity, with a terminated text that is
    // neither empty nor full.
    ASSERT_EQ(MDB_read_mdr_string(index.state.get(), 0, text.data(), 300, 0), MDB_OK);
    const std::size_t n = std::strlen(text.c_str());
    EXPECT_LT(n, 300u);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(text[300], '#');
    // Without its table a compressed string is not read.
    index.state->section16 = nullptr;
    EXPECT_EQ(MDB_read_mdr_string(index.state.get(), 0, text.data(), 300, 0), MDB_FAILED);
}

TEST_F(IndexReader, RecordTextsFromStrings)
{
    MdrSpec spec = mdrtest::SmallIndex();
    OpenedIndex index = OpenIndex(spec);
    ASSERT_EQ(index.result, MDB_OK);
    MDB_mdr_info_type* state = index.state.get();
    const mdrtest::MdrLayout& layout = index.layout;

    MDB_mdr_street_type street{};
    ASSERT_EQ(MDB_read_mdr_section7_record(state, &street, layout.streetRecord[0]), MDB_OK);
    // "Old Main" carries a byte of 4. The cut kinds below split the text around that byte: the
    // short form gives "Main" and the mark-short form gives "Old ". A count of 3 and a count of 4
    // are both refused.
    ASSERT_EQ(street.byte, 4);
    const MDB_mdr_text_source_type oldMain = MDB_mdr_text_source(street);
    EXPECT_EQ(Text(state, oldMain, MDB_MDR_TEXT_STREET), "Old Main");
    EXPECT_EQ(Text(state, oldMain, MDB_MDR_TEXT_STREET_CUT, 9, MDB_TEXT_SHORT), "Main");
    EXPECT_EQ(Text(state, oldMain, MDB_MDR_TEXT_STREET_CUT, 3, MDB_TEXT_SHORT), "<1>");
    // The J form: n characters from the start.
    EXPECT_EQ(Text(state, oldMain, MDB_MDR_TEXT_STREET_CUT, 152, MDB_TEXT_MARK_SHORT), "Old ");
    EXPECT_EQ(Text(state, oldMain, MDB_MDR_TEXT_STREET_CUT, 4, MDB_TEXT_MARK_SHORT), "<1>");

    // Point texts are found from the section-11 record number alone. The other fields of the
    // source stay zero.
    MDB_mdr_text_source_type point{};
    point.number = layout.pointRecord[2];
    EXPECT_EQ(Text(state, point, MDB_MDR_TEXT_POINT), "Lantern Cafe");
    // String kinds A and B read the same offset to the same text. Kind 11 and kind −1 are refused.
    MDB_mdr_text_source_type offset{};
    offset.string_offset = layout.stringOffset.at("Borvia");
    EXPECT_EQ(Text(state, offset, MDB_MDR_TEXT_STRING_A), "Borvia");
    EXPECT_EQ(Text(state, offset, MDB_MDR_TEXT_STRING_B), "Borvia");
    EXPECT_EQ(Text(state, offset, 11), "<1>");
    EXPECT_EQ(Text(state, offset, -1), "<1>");

    // The region and country texts are reached through their index entries, records 28 and 29.
    MDB_mdr_region_index_type region{};
    ASSERT_EQ(MDB_read_mdr_section28_record(state, &region, layout.regionIndexRecord[1]), MDB_OK);
    EXPECT_EQ(Text(state, MDB_mdr_text_source(region), MDB_MDR_TEXT_REGION), "Eastfold");
    MDB_mdr_country_index_type country{};
    ASSERT_EQ(MDB_read_mdr_section29_record(state, &country, layout.countryIndexRecord[2]), MDB_OK);
    EXPECT_EQ(Text(state, MDB_mdr_text_source(country), MDB_MDR_TEXT_COUNTRY), "Carsk");

    // Without section 15, kinds 4 and 5 have nothing to read.
    spec.strings = mdrtest::Strings::Absent;
    OpenedIndex bare = OpenIndex(spec);
    ASSERT_EQ(bare.result, MDB_OK);
    // Without strings the string kind is refused even at offset 0, because there is no section 15
    // to read from.
    offset.string_offset = 0;
    EXPECT_EQ(Text(bare.state.get(), offset, MDB_MDR_TEXT_STRING_A), "<1>");
}

// The texts of every record of an index, read through its kinds.
std::vector<std::pair<std::string, std::string>> EveryText(MDB_mdr_info_type* state, const MdrSpec& spec,
                                                           const mdrtest::MdrLayout& layout)
{
    // Pairs each record's expected name with the text read through its own kind: points, then
    // cities, streets, zips, regions and countries. A failed read is recorded by EXPECT and the
    // text is still collected.
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t i = 0; i < spec.points.size(); ++i) {
        MDB_mdr_text_source_type source{};
        source.number = layout.pointRecord[i];
        texts.push_back({spec.points[i].name, Text(state, source, MDB_MDR_TEXT_POINT)});
    }
    for (std::size_t i = 0; i < spec.cities.size(); ++i) {
        MDB_mdr_city_type city{};
        EXPECT_EQ(MDB_read_mdr_section5_record(state, &city, layout.cityRecord[i]), MDB_OK);
        texts.push_back({spec.cities[i].name, Text(state, MDB_mdr_text_source(city), MDB_MDR_TEXT_CITY)});
    }
    for (std::size_t i = 0; i < spec.streets.size(); ++i) {
        MDB_mdr_street_type street{};
        EXPECT_EQ(MDB_read_mdr_section7_record(state, &street, layout.streetRecord[i]), MDB_OK);
        texts.push_back({spec.streets[i].name, Text(state, MDB_mdr_text_source(street), MDB_MDR_TEXT_STREET)});
    }
    for (std::size_t i = 0; i < spec.zips.size(); ++i) {
        MDB_mdr_zip_type zip{};
        EXPECT_EQ(MDB_read_mdr_section6_record(state, &zip, layout.zipRecord[i]), MDB_OK);
        texts.push_back({spec.zips[i].name, Text(state, MDB_mdr_text_source(zip), MDB_MDR_TEXT_ZIP)});
    }
    for (std::size_t i = 0; i < spec.regions.size(); ++i) {
        MDB_mdr_region_index_type region{};
        EXPECT_EQ(MDB_read_mdr_section28_record(state, &region, layout.regionIndexRecord[i]), MDB_OK);
        texts.push_back({spec.regions[i].name, Text(state, MDB_mdr_text_source(region), MDB_MDR_TEXT_REGION)});
    }
    for (std::size_t i = 0; i < spec.countries.size(); ++i) {
        MDB_mdr_country_index_type country{};
        EXPECT_EQ(MDB_read_mdr_section29_record(state, &country, layout.countryIndexRecord[i]), MDB_OK);
        texts.push_back({spec.countries[i].name, Text(state, MDB_mdr_text_source(country), MDB_MDR_TEXT_COUNTRY)});
    }
    return texts;
}

// A removable drive that holds no medium, for the product folders.
class ProductFoldersOnAnEmptyDrive : public dsk::MediaEnvironmentIntf_t {
public:
    // Any path under root + "/product-" is reported on a removable CdRom drive rooted at `root`.
    // All other paths are on the fixed drive "/".
    explicit ProductFoldersOnAnEmptyDrive(std::string root) : m_root(std::move(root)) {}
    dsk::DriveInfo_t LocateDrive(const std::filesystem::path& path) override
    {
        // rfind with a start position of 0 matches only at the beginning, so this is a prefix
        // test.
        if (path.native().rfind(m_root + "/product-", 0) == 0)
            return {m_root, dsk::DriveType_t::CdRom};
        return {"/", dsk::DriveType_t::Fixed};
    }
    // The clock moves only when Sleep is called, so any waiting done while prompting passes
    // without real delay.
    std::uint32_t TickCount() override { return now; }
    void Sleep(std::uint32_t milliseconds) override { now += milliseconds; }
    std::uint32_t now = 0;

private:
    std::string m_root;
};

// Family 3's index has no section 15, so every text has to come from the labels of the tiles. Its
// second leaf is also present in the updates.
TEST_F(IndexReader, AnIndexWithoutStringsReadsEveryTextFromTheTiles)
{
    const test::MapProductSet& products = Products();
    const MdrSpec& spec = *products.Family(3).index;
    thr::Event_t never(true, false);
    const mpl::DiskImage_t image(products.MdrImagePath(3).string(), true, never, 8);
    mpl::MapDirectory_t directory(image, test::MapProductSet::IndexName(3), 3);
    ASSERT_EQ(directory.GetInfo().section[15].length, 0u);
    ASSERT_TRUE(products.Family(3).leaves[1].inUpdates);
    for (const auto& [name, text] : EveryText(&directory.GetInfo(), spec, products.Layout(3)))
        EXPECT_EQ(text, name);

    // Again with the product folder on a drive without its medium: the user cancels the prompt
    // for the second map's leaf, which "Updates" then gives.
    ProductFoldersOnAnEmptyDrive drive(products.Root().string());
    // The media environment and the message-box view are swapped in for one EveryText pass. Both
    // are restored before the checks, so later tests see the previous ones.
    dsk::MediaEnvironmentIntf_t* previous = dsk::SetDefaultMediaEnvironment(&drive);
    std::vector<std::string> prompts;
    const tui::MessageBoxView_t previousView =
        tui::SetMessageBoxView([&](const std::string& text, std::uint32_t, std::uint32_t) {
            prompts.push_back(text);
            return dsk::MediaPrompterIntf_t::Cancelled;
        });
    const auto texts = EveryText(&directory.GetInfo(), spec, products.Layout(3));
    dsk::SetDefaultMediaEnvironment(previous);
    tui::SetMessageBoxView(previousView);
    for (const auto& [name, text] : texts)
        EXPECT_EQ(text, name);
    // At least one prompt must appear, and the first must name the product and the drive root.
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts[0], "Insert the medium that holds the maps of Beta Roads 1 into " + products.Root().string() +
                              ", then choose OK.");
}

// Families 2 and 3 are both used. The lambdas pick the text kind by whether the index has strings.
TEST_F(IndexReader, PlaceReferencesWithAndWithoutStrings)
{
    const test::MapProductSet& products = Products();
    thr::Event_t never(true, false);
    for (const std::uint16_t family : {std::uint16_t{2}, std::uint16_t{3}}) {
        SCOPED_TRACE(family);
        const mpl::DiskImage_t image(products.MdrImagePath(family).string(), true, never, 8);
        mpl::MapDirectory_t directory(image, test::MapProductSet::IndexName(family), family);
        MDB_mdr_info_type* state = &directory.GetInfo();
        const bool strings = state->section[15].length != 0;
        // A reference's text: a string, or a label of the map's tile.
        const auto text = [&](std::uint32_t map, std::uint32_t ref) {
            MDB_mdr_text_source_type source{};
            source.map_number = map;
            source.label = ref;
            source.string_offset = ref;
            return Text(state, source, strings ? MDB_MDR_TEXT_STRING : MDB_MDR_TEXT_LABEL);
        };
        std::uint32_t city = 0, region = 0, country = 0;
        const mdrtest::MdrLayout& layout = products.Layout(family);
        // Points of the small index: a tile city, a tile city, a region, a country.
        // A tile city gives its tile's labels, whether the index has strings or not.
        const auto label = [&](std::uint32_t map, std::uint32_t ref) {
            MDB_mdr_text_source_type source{};
            source.map_number = map;
            source.label = ref;
            return Text(state, source, MDB_MDR_TEXT_LABEL);
        };
        // Each row lists the city, region and country the point must resolve to. An empty text
        // stands for a part that resolves to 0.
        const struct {
            std::size_t point;
            bool tileCity;
            const char* city;
            const char* region;
            const char* country;
        } rows[] = {{0, true, "Old Main", "Eastfold", "Avelland"}, {1, true, "Glenhaven", "Dunmere", "Avelland"},
                    {2, false, "", "Fenwick", "Borvia"}, {3, false, "", "", "Carsk"}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.point);
            MDB_mdr_point_type point{};
            ASSERT_EQ(MDB_read_mdr_section11_record(state, &point, layout.pointRecord[row.point]), MDB_OK);
            // The resolver writes the city, region and country references, with 0 meaning absent.
            ASSERT_EQ(MDB_resolve_place_ref(state, point.map_number, point.city, &city, &region, &country, false),
                      MDB_OK);
            const std::function<std::string(std::uint32_t, std::uint32_t)> read =
                row.tileCity ? std::function<std::string(std::uint32_t, std::uint32_t)>(label) : text;
            EXPECT_EQ(city == 0 ? "" : read(point.map_number, city), row.city);
            EXPECT_EQ(region == 0 ? "" : read(point.map_number, region), row.region);
            EXPECT_EQ(country == 0 ? "" : read(point.map_number, country), row.country);
        }
        // A section-5 city: Harrowgate of map 2 lies in the country Carsk.
        ASSERT_EQ(MDB_resolve_place_ref(state, 2, layout.cityRecord[2], &city, &region, &country, true), MDB_OK);
        EXPECT_EQ(text(2, city), "Harrowgate");
        // Harrowgate has no region, so only the city and country come back nonzero.
        EXPECT_EQ(region, 0u);
        EXPECT_EQ(text(2, country), "Carsk");

        // Finding a country or region by map and number gives references that are read the same
        // way. Unknown numbers give MDB_ABSENT rather than a failure.
        ASSERT_EQ(MDB_find_country(state, 2, 2, &country), MDB_OK);
        EXPECT_EQ(text(2, country), "Carsk");
        ASSERT_EQ(MDB_find_region(state, 1, 2, &region, &country), MDB_OK);
        EXPECT_EQ(text(1, region), "Eastfold");
        EXPECT_EQ(text(1, country), "Avelland");
        EXPECT_EQ(MDB_find_country(state, 9, 1, &country), MDB_ABSENT);
        EXPECT_EQ(MDB_find_region(state, 2, 7, &region, &country), MDB_ABSENT);
        // Any tile opened to read labels is closed again, so the state holds no map afterwards.
        EXPECT_EQ(state->map, nullptr) << "the tiles are closed again";
    }
}

// A point that refers to section-5 city 3 resolves to that city's string, along with the region
// and country of that city.
TEST_F(IndexReader, SectionFiveCityRecordsOfPoints)
{
    MdrSpec spec = mdrtest::SmallIndex();
    spec.pointCityRecords = true;
    spec.points[0].place = PointPlace::IndexCity;
    spec.points[0].placeNumber = 3; // Ivybridge, map 2, region Fenwick
    OpenedIndex index = OpenIndex(spec);
    ASSERT_EQ(index.result, MDB_OK);
    MDB_mdr_info_type* state = index.state.get();
    MDB_mdr_point_type point{};
    ASSERT_EQ(MDB_read_mdr_section11_record(state, &point, index.layout.pointRecord[0]), MDB_OK);
    std::uint32_t city = 0, region = 0, country = 0;
    ASSERT_EQ(MDB_resolve_place_ref(state, point.map_number, point.city, &city, &region, &country, false), MDB_OK);
    EXPECT_EQ(String(state, city), "Ivybridge");
    EXPECT_EQ(String(state, region), "Fenwick");
    EXPECT_EQ(String(state, country), "Borvia");
}

// The builder's own layout, pinned by hand from the format's tables, so that the reader's tests
// do not rest on a builder that shares its misreadings.
TEST(MdrBuilder, PinnedByHand)
{
    using Bytes = std::vector<std::uint8_t>;
    // The encoded length takes 1, 2, 3 and then 4 bytes as the value crosses 128, 0x4000 and
    // 0x200000.
    EXPECT_EQ(mdrtest::Section17Length(127), (Bytes{0xFF}));
    EXPECT_EQ(mdrtest::Section17Length(128), (Bytes{0x02, 0x02}));
    EXPECT_EQ(mdrtest::Section17Length(0x4000), (Bytes{0x04, 0x00, 0x02}));
    EXPECT_EQ(mdrtest::Section17Length(0x200000), (Bytes{0x00, 0x00, 0x00, 0x01}));

    // Both lambdas read little-endian values. The bytes {0xAA, 0x01} read as 0x01AA, which is 426.
    const auto u16 = [](const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; };
    const auto u32 = [](const Bytes& b, std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
               std::uint32_t{b[at + 3]} << 24;
    };
    MdrSpec spec = mdrtest::SmallIndex();
    spec.strings = mdrtest::Strings::Compressed;
    spec.prefixIndexes = true;
    const Bytes mdr = mdrtest::BuildMdr(spec);
    // The value at offset 0 is 426, the same offset at which section 1 is checked to start.
    EXPECT_EQ(u16(mdr, 0), 426);
    EXPECT_EQ(std::string(mdr.begin() + 2, mdr.begin() + 12), "KORVEL MDR");
    EXPECT_EQ(u16(mdr, 12), 1);
    // Offset 23 holds the sort id, the byte that the bad-index test sets to 9 to mismatch the sort
    // file.
    EXPECT_EQ(u16(mdr, 23), 7);
    EXPECT_EQ(u16(mdr, 25), 2);
    // Section 1 right after the header: two map ids with their block offsets, flags 1.
    EXPECT_EQ(u32(mdr, 29), 426u);
    EXPECT_EQ(u32(mdr, 33), 16u);
    EXPECT_EQ(u16(mdr, 37), 8);
    EXPECT_EQ(u32(mdr, 39), 1u);
    EXPECT_EQ(u32(mdr, 426), 0x00200181u);
    EXPECT_EQ(u32(mdr, 434), 0x00200305u);
    // Section 5 at 85: map (1), city number (1), label (3), place (2), string (3), section 20 (1).
    EXPECT_EQ(u16(mdr, 85 + 8), 11);
    EXPECT_EQ(u32(mdr, 85 + 10), 0x10Cu | 1u << 5);
    // Section 10 at 155 and section 17 at 246 have no record size; section 15 at 223 a flag byte.
    EXPECT_EQ(u32(mdr, 155 + 4), 10u);
    EXPECT_EQ(mdr[223 + 8], 1);
    // The decoding table: varnum, 4-byte header, varnum, two ranges of 4 bytes, 264 symbols.
    EXPECT_EQ(u32(mdr, 232 + 4), 1u + 4 + 1 + 8 + 264);
    EXPECT_NE(u32(mdr, 246 + 4), 0u);
    // Section 29: first section-24 number (1), string (3), section 22 (1), section 25 (1).
    EXPECT_EQ(u16(mdr, 412 + 8), 6);
    EXPECT_EQ(u32(mdr, 412 + 10), 0x7u);
    // 256 maps widen the map number of a city record to two bytes.
    spec.mapIds.resize(256, 7);
    EXPECT_EQ(u16(mdrtest::BuildMdr(spec), 85 + 8), 12);
}

// ---- Bad input ----

using BadIndex = WithProducts;

// Each row damages a copy of a good index and gives the expected open result and the expected
// result of reading the first city and its text. A value of −1 marks rows that never get that far.
TEST_F(BadIndex, HeadersAndSectionsThatLie)
{
    mdrtest::MdrLayout layout;
    const MdrSpec spec = mdrtest::SmallIndex();
    const std::vector<std::uint8_t> good = mdrtest::BuildMdr(spec, &layout);
    // Writes v little-endian over the four bytes at `at`.
    const auto put32 = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const struct {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        int open;      // MDB_open_mdr
        int firstCity; // reading the first city and its text; -2: any code
        bool sort = false;
    } rows[] = {
        {"good", [](auto&) {}, MDB_OK, MDB_OK},
        {"signature", [](auto& b) { b[2] = 'X'; }, MDB_FAILED, -1},
        {"version", [](auto& b) { b[12] = 2; }, MDB_FAILED, -1},
        {"cut inside the header", [](auto& b) { b.resize(100); }, MDB_FAILED, -1},
        {"cut to its signature", [](auto& b) { b.resize(13); }, MDB_FAILED, -1},
        {"header of 20 bytes: no sections", [](auto& b) { b[0] = 20; b[1] = 0; }, MDB_OK, MDB_FAILED},
        {"header ends inside section 5's entry", [](auto& b) { b[0] = 98; b[1] = 0; }, MDB_OK, MDB_FAILED},
        {"header beyond the file", [](auto& b) { b[0] = 0xFF; b[1] = 0x7F; }, MDB_FAILED, -1},
        {"header of 500 bytes", [](auto& b) { b[0] = 0xF4; b[1] = 0x01; }, MDB_OK, MDB_OK},
        {"cities past the end", [&](auto& b) { put32(b, 85, 0x7FFFFFF0); }, MDB_OK, MDB_FAILED},
        {"cities at the top of the offsets", [&](auto& b) { put32(b, 85, 0xFFFFFFF0); }, MDB_OK, MDB_FAILED},
        {"city record size 0", [](auto& b) { b[85 + 8] = 0; b[85 + 9] = 0; }, MDB_OK, MDB_FAILED},
        {"huge city section", [&](auto& b) { put32(b, 85 + 4, 0xFFFFFFFF); }, MDB_OK, MDB_OK},
        {"strings past the end", [&](auto& b) { put32(b, 223, 0x7FFFFF00); }, MDB_OK, MDB_FAILED},
        {"huge strings: wider string offsets", [&](auto& b) { put32(b, 223 + 4, 0xFFFFFFFF); }, MDB_OK, -2},
        {"string flag 7", [](auto& b) { b[223 + 8] = 7; }, MDB_OK, MDB_FAILED},
        {"good with its sort file", [](auto&) {}, MDB_OK, MDB_OK, true},
        {"sort file of another sort id", [](auto& b) { b[23] = 9; }, MDB_ABSENT, -1, true},
    };
    // Every row starts from an unchanged copy, so one row's damage never leaks into the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> mdr = good;
        row.change(mdr);
        // Both files are always present, and row.sort decides whether the sort file is opened and
        // checked against the index's sort id.
        OpenedIndex index =
            OpenIndexFiles({{"INDEX.MDR", mdr}, {"INDEX.SRT", mdrtest::ByteOrderSrt(spec)}}, row.sort, 0);
        EXPECT_EQ(index.result, row.open);
        // A refused open must leave both the index file and the sort file closed.
        if (index.result != MDB_OK) {
            EXPECT_FALSE(MDB_file_is_open(&index.state->mdr_file));
            EXPECT_FALSE(MDB_file_is_open(&index.state->sort_file));
            continue;
        }
        MDB_mdr_city_type city{};
        int r = MDB_read_mdr_section5_record(index.state.get(), &city, layout.cityRecord[0]);
        if (r == MDB_OK) {
            // The text buffer holds 64 bytes with a capacity of 60, so a '#' at position 60 shows
            // nothing was written past the capacity.
            std::string text(64, '#');
            const MDB_mdr_text_source_type source = MDB_mdr_text_source(city);
            r = MDB_get_record_text(index.state.get(), &source, MDB_MDR_TEXT_CITY, text.data(), 60, 0);
            EXPECT_EQ(text[60], '#');
            if (r == MDB_OK && row.firstCity != -2) {
                EXPECT_EQ(std::string(text.c_str()), "Glenhaven");
            }
        }
        // A string length of 0xFFFFFFFF widens the string offsets, which shifts the city record's
        // fields. Any result from 0 to 3 is therefore accepted.
        if (row.firstCity == -2)
            EXPECT_TRUE(r >= 0 && r <= 3) << r;
        else
            EXPECT_EQ(r, row.firstCity);
    }
}

// A decoding table declared with a length of 4 GiB must make the directory refuse to open,
// throwing MDB_FAILED instead of trying to allocate it.
TEST_F(BadIndex, ASectionSixteenOutsideTheFileIsNotAllocated)
{
    MdrSpec spec = mdrtest::SmallIndex();
    spec.strings = mdrtest::Strings::Compressed;
    mdrtest::MdrLayout layout;
    std::vector<std::uint8_t> mdr = mdrtest::BuildMdr(spec, &layout);
    // Section 16: record size 0xFFFF and a length of 4 GiB.
    mdr[232 + 8] = 0xFF;
    mdr[232 + 9] = 0xFF;
    for (int i = 0; i < 4; ++i)
        mdr[232 + 4 + i] = 0xFF;
    const mpl::DiskImage_t image = OpenImage({{"INDEX.MDR", mdr}});
    try {
        mpl::MapDirectory_t directory(image, "INDEX", 0);
        FAIL() << "opened";
    } catch (const mpl::MdbException_t& failure) {
        EXPECT_EQ(failure.GetResultCode(), MDB_FAILED);
    }
    // The same index with its table inside the file opens and reads its strings.
    mpl::MapDirectory_t directory(OpenImage({{"INDEX.MDR", mdrtest::BuildMdr(spec)}}), "INDEX", 0);
    EXPECT_TRUE(directory.IsOpen());
    EXPECT_EQ(String(&directory.GetInfo(), layout.stringOffset.at("Carsk")), "Carsk");
}

} // namespace
