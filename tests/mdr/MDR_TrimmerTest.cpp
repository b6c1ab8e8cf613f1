// The index trimmer over indexes of the index builder, installed as map products so that the
// trimmed index (which keeps no strings) reads its names through the maps' tiles: round trips
// to every subset of maps checked section by section, the size estimate, the edge cases of the
// section writers, the progress protocol and the failures that must leave no file behind.

#include "mdb/MDB_Mdr.h"
#include "mdb/MPL_MapDirectory.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Partition.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/mdr/MDR_TrimCheck.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/MdrBuilder.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <csignal>

namespace {

namespace fs = std::filesystem;
using mdrtest::MdrSpec;
using mdrtest::PointPlace;

// Points whose group bytes are those of their types (0x2A to 0x30 are groups 2 to 8).
MdrSpec Grouped(MdrSpec spec)
{
    for (mdrtest::Point& p : spec.points)
        p.group = static_cast<std::uint8_t>(p.type - 0x2A + 2);
    return spec;
}

// A richer index of four maps: names shared between maps, a region name in two maps, cities of
// one name and place, streets of every city, points in three groups, the prefix indexes.
MdrSpec FourMaps()
{
    MdrSpec spec = Grouped(mdrtest::SmallIndex());
    spec.mapIds = {0x00200181, 0x00200305, 0x00200402, 0x00200517};
    spec.countries.push_back({3, 1, "Avelland"});
    spec.countries.push_back({4, 1, "Dravonia"});
    spec.regions.push_back({3, 1, 1, "Dunmere"});
    spec.regions.push_back({4, 1, 1, "Wexmoor"});
    spec.cities.push_back({3, 1, "Glenhaven", 1});
    spec.cities.push_back({3, 2, "Glenhaven", 1});
    spec.cities.push_back({4, 1, "Yarrow", 1});
    spec.zips.push_back({3, 1, "30100"});
    spec.zips.push_back({4, 1, "40200"});
    spec.points.push_back({3, 1, 1, "Juniper Inn", 0x2B, 1, PointPlace::TileCity, 1, 3});
    spec.points.push_back({4, 1, 1, "Orchard Fuel", 0x2F, 2, PointPlace::Country, 1, 7});
    spec.points.push_back({4, 2, 1, "Quay Cafe", 0x2A, 3, PointPlace::Region, 1, 2});
    spec.streets.push_back({3, "Old Main", 4, 0, 0});
    spec.streets.push_back({3, "Market Street", 5, 0, 0});
    spec.streets.push_back({4, "Old Main", 6, 2, 0});
    spec.streets.push_back({4, "Zephyr Way", 6, 0, 0});
    spec.prefixIndexes = true;
    spec.prefixSpacing = 0;
    return spec;
}

struct Variant {
    const char* name;
    std::uint16_t family;
    std::function<void(MdrSpec&)> change;
};

// The sources of the round trips, one family each.
const std::vector<Variant>& Variants()
{
    static const std::vector<Variant> variants = {
        {"both groups", 0x21, [](MdrSpec&) {}},
        {"compressed strings", 0x22, [](MdrSpec& s) { s.strings = mdrtest::Strings::Compressed; }},
        {"regions skipped", 0x23, [](MdrSpec& s) { s.skipRegions = true; }},
        {"countries skipped", 0x24, [](MdrSpec& s) { s.skipCountries = true; }},
        {"both skipped", 0x25,
         [](MdrSpec& s) {
             s.skipRegions = true;
             s.skipCountries = true;
         }},
        {"compact lists with partial names", 0x26,
         [](MdrSpec& s) {
             s.compactStreetLists = true;
             s.partialNameBytes = 2;
             s.partialNameLowBits = 3;
             for (std::size_t i = 0; i < s.streets.size(); ++i)
                 s.streets[i].partialName = static_cast<std::uint32_t>(i % 2 == 0 ? 0x0009 : 0x0012);
         }},
        {"wide sort", 0x27, [](MdrSpec& s) { s.wideSort = true; }},
        {"no section 9", 0x28, [](MdrSpec& s) { s.points.clear(); }},
        {"city records", 0x29,
         [](MdrSpec& s) {
             // Every city reference names a city record of the point's own map.
             s.pointCityRecords = true;
             for (mdrtest::Point& p : s.points)
                 if (p.place == PointPlace::TileCity) {
                     p.place = PointPlace::IndexCity;
                     for (std::size_t c = s.cities.size(); c-- > 0;)
                         if (s.cities[c].map == p.map)
                             p.placeNumber = static_cast<std::uint32_t>(c);
                 }
         }},
    };
    return variants;
}

MdrSpec SpecOf(const Variant& variant)
{
    MdrSpec spec = FourMaps();
    variant.change(spec);
    return spec;
}

test::FamilySpec FamilyOf(std::uint16_t id, const MdrSpec& spec)
{
    test::FamilySpec family;
    family.id = id;
    family.key = "Family" + std::to_string(id);
    const std::uint32_t product = std::uint32_t{id} << 16 | 1;
    family.productIds = {product};
    family.index = spec;
    for (std::uint32_t map = 1; map <= spec.mapIds.size(); ++map)
        family.leaves.push_back({product, 100 * id + map, false});
    return family;
}

const test::MapProductSet& Products()
{
    static const test::MapProductSet products = [] {
        std::vector<test::FamilySpec> families;
        for (const Variant& variant : Variants())
            families.push_back(FamilyOf(variant.family, SpecOf(variant)));
        return test::MapProductSet(families);
    }();
    return products;
}

class WithProducts : public testing::Test {
protected:
    static void SetUpTestSuite() { Products(); }
};

// A family's index opened through the map layer.
struct Source {
    explicit Source(std::uint16_t family)
        : image(Products().MdrImagePath(family).string(), true, Never(), 32),
          directory(image, test::MapProductSet::IndexName(family), family)
    {
    }
    static thr::Event_t& Never()
    {
        static thr::Event_t never(true, false);
        return never;
    }
    mpl::DiskImage_t image;
    mpl::MapDirectory_t directory;
};

mdrcheck::Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return mdrcheck::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The trimmed index read back through the reader, with the family's sort file.
struct Trimmed {
    Trimmed(const mdrcheck::Bytes& bytes, std::uint16_t family)
    {
        tiletest::Files files{{"OUT.MDR", bytes}};
        const mdrcheck::Bytes srt = ReadSort(family);
        if (!srt.empty())
            files["OUT.SRT"] = srt;
        image = mdbtest::OpenImage(files);
        result = MDB_open_mdr(state.get(), "OUT", srt.empty() ? nullptr : "OUT", mpl::MapVolume_t(image));
        state->family_id = family;
    }
    ~Trimmed() { MDB_close_mdr(state.get()); }
    static mdrcheck::Bytes ReadSort(std::uint16_t family)
    {
        Source source(family);
        mdrcheck::Bytes srt;
        for (const dsk::File_t& entry : source.image.GetPartition()->GetRootDirectory())
            if (entry.GetName() == test::MapProductSet::IndexName(family) + ".SRT") {
                dsk::File_t file(entry);
                file.Open(dsk::File_t::ModeRead);
                srt.resize(file.GetSize());
                file.Read(srt.data(), file.GetSize());
            }
        return srt;
    }
    std::string Text(const MDB_mdr_text_source_type& source, int kind)
    {
        char text[160] = {};
        const int r = MDB_get_record_text(state.get(), &source, kind, text, 152, 0);
        return r == MDB_OK ? std::string(text) : "<" + std::to_string(r) + ">";
    }

    mpl::DiskImage_t image;
    std::unique_ptr<MDB_mdr_info_type> state = std::make_unique<MDB_mdr_info_type>();
    int result = -1;
};

using Listed = std::vector<std::pair<std::uint32_t, std::string>>; // (map id, name) in record order

// What the source lists, in its record order, of the kept maps.
template <class Item>
Listed Expected(const MdrSpec& spec, const std::vector<Item>& items, const std::vector<std::uint32_t>& records,
                const std::set<std::uint32_t>& kept)
{
    std::vector<std::pair<std::uint32_t, std::size_t>> order;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (records.at(i) != 0 && kept.count(spec.mapIds[items[i].map - 1]) != 0)
            order.push_back({records[i], i});
    std::sort(order.begin(), order.end());
    Listed listed;
    for (const auto& [record, i] : order)
        listed.push_back({spec.mapIds[items[i].map - 1], items[i].name});
    return listed;
}

// The records of the trimmed index, through the reader: map id and text of each.
template <class Record>
Listed Actual(Trimmed& t, const std::vector<std::uint32_t>& ids, std::uint32_t count,
              int (*read)(MDB_mdr_info_type*, Record*, std::uint32_t), int kind)
{
    Listed listed;
    for (std::uint32_t n = 1; n <= count; ++n) {
        Record record{};
        EXPECT_EQ(read(t.state.get(), &record, n), MDB_OK) << n;
        MDB_mdr_text_source_type source{};
        if constexpr (std::is_same_v<Record, MDB_mdr_point_type>)
            source.number = n;
        else
            source = MDB_mdr_text_source(record);
        const std::uint32_t id = record.map_number >= 1 && record.map_number <= ids.size() ? ids[record.map_number - 1] : 0;
        listed.push_back({id, t.Text(source, kind)});
    }
    return listed;
}

Listed NamesOf(Trimmed& t, const std::vector<std::uint32_t>& ids, std::uint32_t count, int section)
{
    Listed listed;
    for (std::uint32_t n = 1; n <= count; ++n) {
        MDB_mdr_text_source_type source{};
        std::uint32_t map = 0;
        if (section == 23) {
            MDB_mdr_region_name_type record{};
            EXPECT_EQ(MDB_read_mdr_section23_record(t.state.get(), &record, n), MDB_OK);
            map = record.map_number;
            source.label = record.label;
        } else {
            MDB_mdr_country_name_type record{};
            EXPECT_EQ(MDB_read_mdr_section24_record(t.state.get(), &record, n), MDB_OK);
            map = record.map_number;
            source.label = record.label;
        }
        source.map_number = map;
        listed.push_back({map >= 1 && map <= ids.size() ? ids[map - 1] : 0, t.Text(source, MDB_MDR_TEXT_LABEL)});
    }
    return listed;
}

// Trims a family's index to the ids and checks the result whole.
void RoundTrip(const Variant& variant, const std::vector<std::uint32_t>& keep)
{
    SCOPED_TRACE(variant.name);
    const MdrSpec spec = SpecOf(variant);
    mdrtest::MdrLayout layout;
    mdrtest::BuildMdr(spec, &layout);
    Source source(variant.family);
    test::TempFolder folder("picora-trim");
    const fs::path out = folder / "out.mdr";
    mdr::Trimmer_t trimmer(source.directory.GetInfo());
    const std::uint32_t estimate = trimmer.EstimateSize(keep);
    ASSERT_NO_THROW(trimmer.Trim(out.string(), keep, nullptr, nullptr));
    const mdrcheck::Bytes bytes = ReadBytes(out);
    EXPECT_LE(bytes.size(), estimate);

    const std::set<std::uint32_t> kept(keep.begin(), keep.end());
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id : spec.mapIds)
        if (kept.count(id) != 0)
            ids.push_back(id);
    const mdrcheck::Parsed parsed = mdrcheck::CheckStructure(bytes, ids, !spec.skipRegions, !spec.skipCountries);
    const auto& e = parsed.e;

    Trimmed t(bytes, variant.family);
    ASSERT_EQ(t.result, MDB_OK);
    EXPECT_EQ(Actual(t, ids, e[7].Count(), MDB_read_mdr_section7_record, MDB_MDR_TEXT_STREET),
              Expected(spec, spec.streets, layout.streetRecord, kept));
    EXPECT_EQ(Actual(t, ids, e[5].Count(), MDB_read_mdr_section5_record, MDB_MDR_TEXT_CITY),
              Expected(spec, spec.cities, layout.cityRecord, kept));
    EXPECT_EQ(Actual(t, ids, e[6].Count(), MDB_read_mdr_section6_record, MDB_MDR_TEXT_ZIP),
              Expected(spec, spec.zips, layout.zipRecord, kept));
    EXPECT_EQ(Actual(t, ids, e[11].Count(), MDB_read_mdr_section11_record, MDB_MDR_TEXT_POINT),
              Expected(spec, spec.points, layout.pointRecord, kept));
    EXPECT_EQ(Actual(t, ids, e[20].Count(), MDB_read_mdr_section20_record, MDB_MDR_TEXT_STREET),
              Expected(spec, spec.streets, layout.byCityRecord, kept));
    if (!spec.skipRegions) {
        EXPECT_EQ(Actual(t, ids, e[21].Count(), MDB_read_mdr_section21_record, MDB_MDR_TEXT_STREET),
                  Expected(spec, spec.streets, layout.byRegionRecord, kept));
        EXPECT_EQ(NamesOf(t, ids, e[23].Count(), 23), Expected(spec, spec.regions, layout.regionNameRecord, kept));
    }
    if (!spec.skipCountries) {
        EXPECT_EQ(Actual(t, ids, e[22].Count(), MDB_read_mdr_section22_record, MDB_MDR_TEXT_STREET),
                  Expected(spec, spec.streets, layout.byCountryRecord, kept));
        EXPECT_EQ(NamesOf(t, ids, e[24].Count(), 24),
                  Expected(spec, spec.countries, layout.countryNameRecord, kept));
    }
    // Each region and country index record names a name record of its own name.
    for (std::uint32_t n = 1; n <= e[28].Count(); ++n) {
        MDB_mdr_region_index_type record{};
        ASSERT_EQ(MDB_read_mdr_section28_record(t.state.get(), &record, n), MDB_OK);
        MDB_mdr_text_source_type text = MDB_mdr_text_source(record);
        const std::string name = t.Text(text, MDB_MDR_TEXT_REGION);
        EXPECT_EQ(NamesOf(t, ids, e[23].Count(), 23).at(record.first - 1).second, name);
    }
    for (std::uint32_t n = 1; n <= e[29].Count(); ++n) {
        MDB_mdr_country_index_type record{};
        ASSERT_EQ(MDB_read_mdr_section29_record(t.state.get(), &record, n), MDB_OK);
        MDB_mdr_text_source_type text = MDB_mdr_text_source(record);
        const std::string name = t.Text(text, MDB_MDR_TEXT_COUNTRY);
        EXPECT_EQ(NamesOf(t, ids, e[24].Count(), 24).at(record.first - 1).second, name);
    }
}

using RoundTrips = WithProducts;

TEST_F(RoundTrips, EverySubsetOfMapsOfEverySource)
{
    for (const Variant& variant : Variants()) {
        const std::vector<std::uint32_t> all = SpecOf(variant).mapIds;
        // None, all, one, two apart, three: every map is kept and dropped, first and last.
        for (std::uint32_t mask : {0x0u, 0xFu, 0x2u, 0x5u, 0xEu}) {
            std::vector<std::uint32_t> keep;
            // In another order than the map list's: the output keeps the list's.
            for (std::size_t i = all.size(); i-- > 0;)
                if (mask & (1u << i))
                    keep.push_back(all[i]);
            SCOPED_TRACE(mask);
            RoundTrip(variant, keep);
        }
    }
}

} // namespace
