// The index trimmer over indexes of the index builder, installed as map products so that the
// trimmed index (which keeps no strings) reads its names through the maps' tiles: round trips
// to every subset of maps checked section by section, the size estimate, the edge cases of the
// section writers, the progress protocol and the failures that must leave no file behind.

#include "mdb/MDB_Collate.h"
#include "mdb/MDB_Mdr.h"
#include "mpl/MPL_MapDirectory.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Partition.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_DiskImage.h"
#include "glo/GLO_StringConv.h"
#include "tests/mdr/MDR_TrimCheck.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"
#include "tests/support/MdrBuilder.h"
#include "tests/support/TempFolder.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sys/resource.h>
#include <csignal>

namespace {

namespace fs = std::filesystem;
using mdrtest::MdrSpec;
using mdrtest::PointPlace;

// A richer index of four maps: names shared between maps, a region name in two maps, cities of
// one name and place, streets of every city, points in three groups, the prefix indexes.
MdrSpec FourMaps()
{
    MdrSpec spec = mdrtest::SmallIndex();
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

// Families of the edge cases.
constexpr std::uint16_t kManyPoints = 0x31;
constexpr std::uint16_t kFolded = 0x32;

// 127 points in the first map, one in the second.
MdrSpec ManyPoints()
{
    MdrSpec spec = mdrtest::SmallIndex();
    spec.points.clear();
    for (int i = 0; i < 127; ++i)
        spec.points.push_back({1, static_cast<std::uint8_t>(i % 200 + 1), static_cast<std::uint16_t>(i / 200 + 1),
                               "Point " + std::to_string(1000 + i), 0x2C, static_cast<std::uint8_t>(i % 3),
                               PointPlace::None, 0, 4});
    spec.points.push_back({2, 1, 1, "Point 2000", 0x2D, 0, PointPlace::None, 0, 5});
    return spec;
}

// Two streets whose names are equal at the first level of a collation that folds case.
MdrSpec Folded()
{
    MdrSpec spec = mdrtest::SmallIndex();
    spec.streets = {{1, "MILL ROAD", 0, 0, 0}, {1, "Mill Road", 0, 0, 0}, {2, "River Road", 2, 0, 0}};
    return spec;
}

// A sort file whose small letters share their capitals' first-level weights.
std::vector<std::uint8_t> FoldedSort(const MdrSpec& spec)
{
    tiletest::SrtSpec srt;
    srt.descriptions[0].sortId = spec.sortId;
    srt.descriptions[0].subId = spec.sortSubId;
    tiletest::SortCollation collation;
    for (int b = 1; b < 256; ++b) {
        const bool small = b >= 'a' && b <= 'z';
        collation.characters[static_cast<std::uint8_t>(b)].weights = {
            tiletest::SortWeights{static_cast<std::uint16_t>(small ? b - 0x20 : b), 0, static_cast<std::uint8_t>(small ? 2 : 1)}};
    }
    srt.collations[0] = collation;
    return tiletest::BuildSrt(srt);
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
        families.push_back(FamilyOf(kManyPoints, ManyPoints()));
        families.push_back(FamilyOf(kFolded, Folded()));
        families.back().sortFile = FoldedSort(Folded());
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
    ASSERT_NO_THROW(trimmer.Trim(out, keep, nullptr, nullptr));
    const mdrcheck::Bytes bytes = test::ReadHostBytes(out);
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

// A trim of a family's index into a folder of its own.
class Trim : public WithProducts {
protected:
    mdrcheck::Bytes Run(std::uint16_t family, const std::vector<std::uint32_t>& keep,
                        mdr::ProgressCallback_t callback = nullptr, void* user = nullptr)
    {
        Source source(family);
        mdr::Trimmer_t trimmer(source.directory.GetInfo());
        trimmer.Trim(out, keep, callback, user);
        return test::ReadHostBytes(out);
    }
    // A source made here (the family's sort file beside it) trimmed to keep; the output.
    mdrcheck::Bytes RunOn(const mdrcheck::Bytes& mdr, std::uint16_t family, const std::vector<std::uint32_t>& keep)
    {
        mpl::DiskImage_t image = mdbtest::OpenImage({{"INDEX.MDR", mdr}, {"INDEX.SRT", Trimmed::ReadSort(family)}});
        auto state = std::make_unique<MDB_mdr_info_type>();
        EXPECT_EQ(MDB_open_mdr(state.get(), "INDEX", "INDEX", mpl::MapVolume_t(image)), MDB_OK);
        state->family_id = family;
        {
            mdr::Trimmer_t trimmer(*state);
            EXPECT_NO_THROW(trimmer.Trim(out, keep, nullptr, nullptr));
        }
        MDB_close_mdr(state.get());
        return test::ReadHostBytes(out);
    }
    std::uint32_t Estimate(std::uint16_t family, const std::vector<std::uint32_t>& keep)
    {
        Source source(family);
        return mdr::Trimmer_t(source.directory.GetInfo()).EstimateSize(keep);
    }
    // The files of the folder but the old output.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
            if (entry.path() != out)
                names.push_back(entry.path().filename().string());
        return names;
    }

    test::TempFolder folder{"picora-trim"};
    fs::path out = folder / "out.mdr";
};

constexpr std::uint32_t kMap1 = 0x00200181, kMap2 = 0x00200305, kMap3 = 0x00200402, kMap4 = 0x00200517;

TEST_F(Trim, EmptyListKeepsTheTablesAndTheEstimateCountsWhatStays)
{
    const Variant& both = Variants()[0];
    const mdrcheck::Bytes bytes = Run(both.family, {});
    const auto e = mdrcheck::Entries(bytes);
    EXPECT_EQ(e[1].length, 0u);
    for (int section : {5, 6, 7, 11, 20, 21, 22, 23, 24})
        EXPECT_EQ(e[section].length, 0u) << section;

    // The source's own header: 426 and sections 2 to 4, the index records of both groups with
    // no share of the name and grouping lists, the margins, a byte per type record.
    mdrtest::MdrLayout layout;
    mdrtest::BuildMdr(SpecOf(both), &layout);
    std::uint64_t size = 426 + layout.sectionLength[2] + layout.sectionLength[3] + layout.sectionLength[4];
    const auto count = [&](int section) { return layout.sectionLength[section] / layout.recordSize[section]; };
    size += count(9); // the point groups: a byte each
    size += layout.sectionLength[28] + layout.sectionLength[29];
    size += static_cast<std::uint64_t>(std::trunc(static_cast<double>(size) * 0.15));
    size += static_cast<std::uint64_t>(std::trunc(static_cast<double>(size) * 0.075));
    size += static_cast<std::uint64_t>(std::trunc(static_cast<double>(size) * 0.075));
    size += count(2) + count(3) + count(4);
    EXPECT_EQ(Estimate(both.family, {}), size);
}

TEST_F(Trim, CitiesOfOneNameAndPlaceMarkOnlyTheFirst)
{
    // Glenhaven in map 1 and twice in map 3, each in a Dunmere of Avelland.
    const mdrcheck::Bytes bytes = Run(Variants()[0].family, {kMap1, kMap3});
    const auto e = mdrcheck::Entries(bytes);
    Trimmed t(bytes, Variants()[0].family);
    std::vector<std::pair<std::string, bool>> cities;
    for (std::uint32_t n = 1; n <= e[5].Count(); ++n) {
        MDB_mdr_city_type city{};
        ASSERT_EQ(MDB_read_mdr_section5_record(t.state.get(), &city, n), MDB_OK);
        cities.push_back({t.Text(MDB_mdr_text_source(city), MDB_MDR_TEXT_CITY), (city.label & 0x800000) != 0});
    }
    EXPECT_EQ(cities, (std::vector<std::pair<std::string, bool>>{
                          {"Glenhaven", true}, {"Glenhaven", false}, {"Glenhaven", false}, {"Old Main", true}}));
}

TEST_F(Trim, RegionNamesWithoutAKeptRecordGo)
{
    struct Case_t {
        std::vector<std::uint32_t> keep;
        std::vector<std::string> regions; // the region index's names
    };
    // Dunmere is a region of maps 1 and 3; the others of one map each.
    const Case_t cases[] = {
        {{kMap3}, {"Dunmere"}},
        {{kMap1}, {"Dunmere", "Eastfold"}},
        {{kMap2, kMap4}, {"Fenwick", "Wexmoor"}},
        {{}, {}},
    };
    for (const Case_t& c : cases) {
        const mdrcheck::Bytes bytes = Run(Variants()[0].family, c.keep);
        const auto e = mdrcheck::Entries(bytes);
        Trimmed t(bytes, Variants()[0].family);
        std::vector<std::string> names;
        for (std::uint32_t n = 1; n <= e[28].Count(); ++n) {
            MDB_mdr_region_index_type record{};
            ASSERT_EQ(MDB_read_mdr_section28_record(t.state.get(), &record, n), MDB_OK);
            names.push_back(t.Text(MDB_mdr_text_source(record), MDB_MDR_TEXT_REGION));
        }
        EXPECT_EQ(names, c.regions) << c.keep.size();
    }
}

TEST_F(Trim, SubtypeRecordsWidenAt128Points)
{
    struct Case_t {
        std::vector<std::uint32_t> keep;
        std::uint32_t points;
        unsigned width; // of a section-10 record
    };
    const Case_t cases[] = {{{kMap1}, 127, 2}, {{kMap1, kMap2}, 128, 3}};
    for (const Case_t& c : cases) {
        const mdrcheck::Bytes bytes = Run(kManyPoints, c.keep);
        std::vector<std::uint32_t> ids = c.keep;
        const auto p = mdrcheck::CheckStructure(bytes, ids, true, true);
        EXPECT_EQ(p.e[11].Count(), c.points);
        EXPECT_EQ(p.e[10].length, c.points * c.width);
    }
}

// A point's subtype entry starts a run where its subtype, its group or its name changes: points
// of one name in a row share their run, every map kept or only some.
TEST_F(Trim, SubtypeRunsFollowThePointNames)
{
    const Variant& variant = Variants()[0];
    MdrSpec spec = SpecOf(variant);
    spec.points.clear();
    const char* names[] = {"Inn", "Inn", "Mill", "Inn", "Mill", "Mill"};
    for (std::uint8_t i = 0; i < 6; ++i)
        spec.points.push_back({1u + i % 2u, static_cast<std::uint8_t>(i + 1), 1, names[i], 0x2C,
                               static_cast<std::uint8_t>(i == 5 ? 1 : 0), PointPlace::None, 0, 4});
    mdrtest::MdrLayout layout;
    const mdrcheck::Bytes bytes = mdrtest::BuildMdr(spec, &layout);
    // Runs in subtype order (subtype 0: Inn Inn Inn Mill Mill, subtype 1: Mill): every map kept,
    // then map 1 alone (Inn Mill Mill).
    const std::pair<std::vector<std::uint32_t>, std::vector<bool>> cases[] = {
        {spec.mapIds, {true, false, false, true, false, true}},
        {{spec.mapIds[0]}, {true, true, false}}};
    for (const auto& [keep, runs] : cases) {
        SCOPED_TRACE(keep.size());
        const mdrcheck::Bytes trimmed = RunOn(bytes, variant.family, keep);
        const auto e = mdrcheck::Entries(trimmed);
        const unsigned t = 1 + mdrcheck::Width1(2 * std::uint64_t{e[11].Count()});
        ASSERT_EQ(e[10].length, runs.size() * t);
        const std::uint64_t flag = std::uint64_t{1} << (8 * (t - 1) - 1);
        for (std::size_t n = 0; n < runs.size(); ++n)
            EXPECT_EQ((mdrcheck::Get(trimmed, e[10].offset + t * n + 1, t - 1) & flag) != 0, runs[n]) << n;
    }
}

TEST_F(Trim, PointCityReferencesFollowTheirCities)
{
    const Variant& cityRecords = Variants()[8];
    ASSERT_EQ(std::string(cityRecords.name), "city records");
    const MdrSpec spec = SpecOf(cityRecords);
    for (const std::vector<std::uint32_t>& keep : {std::vector<std::uint32_t>{kMap3}, {kMap1, kMap3}}) {
        const mdrcheck::Bytes bytes = Run(cityRecords.family, keep);
        const auto e = mdrcheck::Entries(bytes);
        Trimmed t(bytes, cityRecords.family);
        std::size_t checked = 0;
        for (std::uint32_t n = 1; n <= e[11].Count(); ++n) {
            MDB_mdr_point_type point{};
            ASSERT_EQ(MDB_read_mdr_section11_record(t.state.get(), &point, n), MDB_OK);
            const std::uint64_t mark = std::uint64_t{1} << 15;
            if ((point.city & mark) == 0)
                continue;
            MDB_mdr_text_source_type source{};
            source.number = n;
            const std::string name = t.Text(source, MDB_MDR_TEXT_POINT);
            const auto p = std::find_if(spec.points.begin(), spec.points.end(),
                                        [&](const mdrtest::Point& x) { return x.name == name; });
            ASSERT_NE(p, spec.points.end()) << name;
            MDB_mdr_city_type city{};
            ASSERT_EQ(MDB_read_mdr_section5_record(t.state.get(), &city, static_cast<std::uint32_t>(point.city & ~mark)), MDB_OK);
            EXPECT_EQ(t.Text(MDB_mdr_text_source(city), MDB_MDR_TEXT_CITY), spec.cities[p->placeNumber].name) << name;
            ++checked;
        }
        EXPECT_GE(checked, 1u);
    }
}

TEST_F(Trim, PartialNamesFromTheNameForms)
{
    // A name with one J form and one K form: a three-bit field in one byte.
    const mdrcheck::Bytes plain = Run(Variants()[0].family, {kMap1, kMap2});
    const auto e = mdrcheck::Entries(plain);
    EXPECT_EQ((e[7].flags >> 6) & 7, 1u);
    EXPECT_EQ((e[7].flags >> 9) & 0x1F, 1u);
    // Each form ranks 0 in every street section, a street alone under its name included; the
    // first street of a section starts its exact name.
    {
        Trimmed t(plain, Variants()[0].family);
        using Reader = int (*)(MDB_mdr_info_type*, MDB_mdr_street_type*, std::uint32_t);
        const std::pair<int, Reader> sections[] = {{7, MDB_read_mdr_section7_record},
                                                   {20, MDB_read_mdr_section20_record},
                                                   {21, MDB_read_mdr_section21_record},
                                                   {22, MDB_read_mdr_section22_record}};
        for (const auto& [section, read] : sections) {
            for (std::uint32_t n = 1; n <= e[section].Count(); ++n) {
                MDB_mdr_street_type street{};
                ASSERT_EQ(read(t.state.get(), &street, n), MDB_OK) << section << " " << n;
                if (street.compact)
                    continue;
                EXPECT_EQ(street.partial_low, 0u) << section << " " << n;
                EXPECT_EQ(street.partial_high, 0u) << section << " " << n;
                if (n == 1) {
                    EXPECT_TRUE(street.partial_flag) << section;
                }
            }
        }
    }

    // One block of two exact names: each name's first record starts its exact name.
    const mdrcheck::Bytes folded = Run(kFolded, {kMap1});
    const auto f = mdrcheck::Entries(folded);
    ASSERT_EQ(f[7].Count(), 2u);
    Trimmed t(folded, kFolded);
    std::vector<std::pair<std::string, std::uint32_t>> streets;
    for (std::uint32_t n = 1; n <= 2; ++n) {
        MDB_mdr_street_type street{};
        ASSERT_EQ(MDB_read_mdr_section7_record(t.state.get(), &street, n), MDB_OK);
        streets.push_back({t.Text(MDB_mdr_text_source(street), MDB_MDR_TEXT_STREET),
                           street.partial_high << 1 | street.partial_low});
        EXPECT_TRUE(street.partial_flag) << n;
    }
    // Capitals before small letters at the third level.
    EXPECT_EQ(streets, (std::vector<std::pair<std::string, std::uint32_t>>{{"MILL ROAD", 0}, {"Mill Road", 0}}));
}

// A source of thousands of streets over four maps: four-letter prefixes of their own, some names
// spelt in several cases (one name at the first level of the folding sort, several exact names),
// cut bytes and separators that give a name several forms; points enough for their own prefix
// index; both prefix indexes at the spacing given.
MdrSpec ManyStreets(std::uint32_t seed, std::uint32_t spacing, std::uint8_t partialNameBytes)
{
    std::mt19937 rng(seed);
    const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    MdrSpec spec = FourMaps();
    spec.prefixIndexes = true;
    spec.prefixSpacing = spacing;
    spec.partialNameBytes = partialNameBytes;
    spec.streetBytes = true;
    std::vector<std::vector<std::size_t>> citiesOf(spec.mapIds.size() + 1);
    for (std::size_t c = 0; c < spec.cities.size(); ++c)
        citiesOf[spec.cities[c].map].push_back(c);
    spec.streets.clear();
    const char* const kinds[] = {" Road", " Lane", " Street"};
    for (std::uint32_t i = 0; i < 2400; ++i) {
        std::string prefix = {static_cast<char>('A' + i / 676 % 26), static_cast<char>('a' + i / 26 % 26),
                              static_cast<char>('a' + i % 26), static_cast<char>('a' + pick(26))};
        const std::string kind = kinds[pick(3)];
        std::vector<std::string> spellings = {prefix + kind};
        // The same name in capitals: equal at the first level, another exact name.
        if (pick(4) == 0) {
            std::string upper = kind;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            spellings.push_back(prefix + upper);
        }
        // A short form ended by 0x1F: one full name, and the words after it as other K forms.
        if (pick(5) == 0)
            for (const char* after : {"Road", "Lane"})
                spellings.push_back(prefix + "\x1F" + after);
        // A short form started by 0x1E.
        if (pick(6) == 0)
            spellings.push_back(prefix + "\x1E" + kind.substr(1));
        for (const std::string& name : spellings)
            for (std::uint32_t copies = 1 + (pick(3) == 0 ? 1 : 0); copies > 0; --copies) {
                mdrtest::Street street;
                street.map = 1 + pick(static_cast<std::uint32_t>(spec.mapIds.size()));
                street.name = name;
                const auto& cities = citiesOf[street.map];
                if (!cities.empty() && pick(3) != 0)
                    street.city = cities[pick(static_cast<std::uint32_t>(cities.size()))];
                street.byte = static_cast<std::uint8_t>(pick(4) == 0 ? 1 + pick(4) : 0);
                if (partialNameBytes != 0)
                    street.partialName = pick(1u << (8 * partialNameBytes - 1)) << 1;
                spec.streets.push_back(street);
            }
    }
    spec.points.clear();
    for (std::uint32_t i = 0; i < 1500; ++i)
        spec.points.push_back({1 + i % 4, static_cast<std::uint8_t>(i / 4 % 200 + 1),
                               static_cast<std::uint16_t>(i / 800 + 1),
                               std::string{static_cast<char>('A' + i / 676 % 26), static_cast<char>('a' + i / 26 % 26),
                                           static_cast<char>('a' + i % 26)} + " Inn " + std::to_string(i),
                               static_cast<std::uint8_t>(0x2A + i % 3), static_cast<std::uint8_t>(i % 5),
                               PointPlace::None, 0, static_cast<std::uint8_t>(2 + i % 3)});
    return spec;
}

// The street names of a source record: its full name, K form and J form, as the trimmer reads them.
struct StreetForms {
    std::string full, k, j;
};

StreetForms FormsOf(MDB_mdr_info_type* state, std::uint32_t record)
{
    MDB_mdr_street_type street{};
    EXPECT_EQ(MDB_read_mdr_section7_record(state, &street, record), MDB_OK);
    const MDB_mdr_text_source_type source = MDB_mdr_text_source(street);
    StreetForms forms;
    for (auto [flags, text] : {std::pair{0x6u, &forms.full}, {0x40004u, &forms.k}, {0x20004u, &forms.j}}) {
        char buffer[152] = {};
        EXPECT_EQ(MDB_get_record_text(state, &source, MDB_MDR_TEXT_STREET_CUT, buffer, 151, flags), MDB_OK);
        *text = buffer;
    }
    return forms;
}

// The 0-based place of a text among the distinct texts, in the full collation.
std::uint32_t RankAmong(MDB_sort_ref_type sort, const std::set<std::string>& texts, const std::string& text)
{
    std::uint32_t rank = 0;
    for (const std::string& other : texts)
        rank += MDB_sort_compare(sort, other.c_str(), text.c_str(), 0xFFFFFFFF, 255) == 0xFF ? 1 : 0;
    return rank;
}

unsigned BitLength(std::uint64_t x) { return x == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(x)); }

// Trims sources of thousands of streets, at prefix spacings 0, 1 and 2 and with the partial names
// rebuilt or carried: the file never outgrows its estimate; every region and country index record
// starts its prefix entries at the entry of its first street; and, rebuilt, every section-7
// record carries the ranks of its exact name, J form and K form in its block, in block order.
TEST_F(Trim, ThousandsOfStreetsStayWithinTheEstimateRecordByRecord)
{
    struct Case {
        std::uint32_t spacing;
        std::uint8_t partialNameBytes;
        std::vector<std::size_t> keep; // positions in the map list
    };
    const Case cases[] = {
        {0, 0, {0, 1, 2, 3}}, {0, 0, {1, 3}}, {1, 0, {0, 2}}, {2, 0, {2}}, {0, 2, {0, 3}}, {1, 3, {0, 1, 2, 3}},
    };
    std::uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "spacing " << c.spacing << ", partial bytes " << int{c.partialNameBytes}
                                          << ", " << c.keep.size() << " maps");
        const MdrSpec spec = ManyStreets(seed++, c.spacing, c.partialNameBytes);
        mdrtest::MdrLayout layout;
        const mdrcheck::Bytes mdr = mdrtest::BuildMdr(spec, &layout);
        std::vector<std::uint32_t> keep, ids;
        std::set<std::uint32_t> keptMaps; // 1-based positions
        for (std::size_t i : c.keep) {
            keep.push_back(spec.mapIds[i]);
            keptMaps.insert(static_cast<std::uint32_t>(i + 1));
        }
        for (std::uint32_t map : keptMaps)
            ids.push_back(spec.mapIds[map - 1]);

        mpl::DiskImage_t image = mdbtest::OpenImage({{"INDEX.MDR", mdr}, {"INDEX.SRT", Trimmed::ReadSort(kFolded)}});
        auto state = std::make_unique<MDB_mdr_info_type>();
        ASSERT_EQ(MDB_open_mdr(state.get(), "INDEX", "INDEX", mpl::MapVolume_t(image)), MDB_OK);
        state->family_id = kFolded;
        std::uint32_t estimate = 0;
        {
            mdr::Trimmer_t trimmer(*state);
            estimate = trimmer.EstimateSize(keep);
            ASSERT_NO_THROW(trimmer.Trim(out, keep, nullptr, nullptr));
        }
        const mdrcheck::Bytes bytes = test::ReadHostBytes(out);
        EXPECT_LE(bytes.size(), estimate);
        const mdrcheck::Parsed parsed = mdrcheck::CheckStructure(bytes, ids, true, true);
        const auto& e = parsed.e;

        // Each index record with streets names, as its prefix start, the entry of its first street.
        struct Index {
            int section, names, streets;
            unsigned startShift;
            std::vector<int> lists; // the grouping lists whose positions the record holds, by flag 0x4, 0x8
        };
        for (const Index& index : {Index{28, 23, 21, 3, {27}}, Index{29, 24, 22, 4, {25, 26}}}) {
            const mdrcheck::Entry& entry = e[index.section];
            const std::vector<std::uint32_t>& entries = parsed.prefixEntries.count(index.streets) != 0
                                                            ? parsed.prefixEntries.at(index.streets)
                                                            : std::vector<std::uint32_t>{};
            const unsigned startBytes = (entry.flags >> index.startShift) & 3;
            EXPECT_NE(startBytes, 0u) << "section " << index.section;
            for (std::uint32_t n = 1; n <= entry.Count(); ++n) {
                mdrcheck::Record record(bytes, entry, n);
                record.Take(mdrcheck::Width1(e[index.names].Count()));
                const std::uint64_t first =
                    (entry.flags & 0x2) != 0 ? record.Take(mdrcheck::Width1(e[index.streets].Count())) : 0;
                for (std::size_t l = 0; l < index.lists.size(); ++l)
                    if ((entry.flags & (0x4u << l)) != 0)
                        record.Take(e[index.lists[l]].size);
                const std::uint64_t start = record.Take(startBytes);
                if (first == 0)
                    continue;
                ASSERT_TRUE(start >= 1 && start <= entries.size()) << "section " << index.section << " record " << n;
                EXPECT_EQ(entries[start - 1], first) << "section " << index.section << " record " << n;
            }
        }

        if (c.partialNameBytes == 0) {
            // The kept streets in their source order, with their forms, cut into blocks of names
            // equal at the first level.
            struct Street {
                std::size_t index;
                StreetForms forms;
            };
            std::vector<std::pair<std::uint32_t, std::size_t>> order;
            for (std::size_t i = 0; i < spec.streets.size(); ++i)
                if (keptMaps.count(spec.streets[i].map) != 0)
                    order.push_back({layout.streetRecord[i], i});
            std::sort(order.begin(), order.end());
            const MDB_sort_ref_type sort{&state->sort_file, &state->sort};
            std::vector<std::vector<Street>> blocks;
            for (const auto& [record, i] : order) {
                Street street{i, FormsOf(state.get(), record)};
                if (blocks.empty() ||
                    MDB_sort_compare(sort, blocks.back().back().forms.full.c_str(), street.forms.full.c_str(), 0xFFFFFFFF,
                                     0) != 0)
                    blocks.emplace_back();
                blocks.back().push_back(street);
            }
            // Per exact name its distinct J and K forms; the widths of their ranks.
            std::size_t mostJ = 0, mostK = 0;
            std::vector<std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>>> forms(
                blocks.size());
            for (std::size_t b = 0; b < blocks.size(); ++b)
                for (const Street& street : blocks[b]) {
                    auto& [j, k] = forms[b][street.forms.full];
                    j.insert(street.forms.j);
                    k.insert(street.forms.k);
                    mostJ = std::max(mostJ, j.size());
                    mostK = std::max(mostK, k.size());
                }
            const unsigned kBits = BitLength(mostJ), mBits = BitLength(mostK);
            const unsigned n = (kBits + mBits + 1 + 7) / 8;
            EXPECT_EQ((e[7].flags >> 9) & 0x1F, kBits);
            ASSERT_EQ((e[7].flags >> 6) & 7, n);
            ASSERT_EQ(e[7].size, parsed.w1 + 3 + 1 + n);
            EXPECT_GT(mostJ, 1u) << "names of several J forms";
            EXPECT_GT(mostK, 1u) << "names of several K forms";

            // Expected records: each block in the order of its exact names, the records of one
            // name in their own order, the first of a name flagged.
            std::vector<std::array<std::uint64_t, 4>> expected; // map, label, byte, partial field
            bool severalExact = false;
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                std::set<std::string> exact;
                for (const auto& [name, unused] : forms[b])
                    exact.insert(name);
                severalExact = severalExact || exact.size() > 1;
                std::vector<std::pair<std::uint32_t, const Street*>> ranked;
                for (const Street& street : blocks[b])
                    ranked.push_back({RankAmong(sort, exact, street.forms.full), &street});
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const auto& x, const auto& y) { return x.first < y.first; });
                for (std::size_t r = 0; r < ranked.size(); ++r) {
                    const Street& street = *ranked[r].second;
                    const auto& [jForms, kForms] = forms[b].at(street.forms.full);
                    const std::uint64_t field =
                        ((std::uint64_t{RankAmong(sort, kForms, street.forms.k)} << kBits |
                          RankAmong(sort, jForms, street.forms.j))
                         << 1) |
                        (r == 0 || ranked[r - 1].first != ranked[r].first ? 1 : 0);
                    const mdrtest::Street& source = spec.streets[street.index];
                    const auto newMap = static_cast<std::uint64_t>(
                        std::distance(keptMaps.begin(), keptMaps.find(source.map)) + 1);
                    expected.push_back(
                        {newMap, layout.label.at({source.map, source.name}), source.byte, field});
                }
            }
            EXPECT_TRUE(severalExact) << "blocks of several exact names";
            ASSERT_EQ(e[7].Count(), expected.size());
            for (std::uint32_t r = 1; r <= e[7].Count(); ++r) {
                mdrcheck::Record record(bytes, e[7], r);
                std::array<std::uint64_t, 4> actual{};
                actual[0] = record.Take(parsed.w1);
                actual[1] = record.Take(3) & 0x3FFFFF;
                actual[2] = record.Take(1);
                actual[3] = record.Take(n);
                ASSERT_EQ(actual, expected[r - 1]) << "section-7 record " << r;
            }
        }
        MDB_close_mdr(state.get());
    }
}

bool Always(unsigned, void* user)
{
    static_cast<std::vector<unsigned>*>(user)->push_back(0);
    return true;
}

TEST_F(Trim, WithoutACallbackTheSameBytesButTheTime)
{
    std::vector<unsigned> calls;
    mdrcheck::Bytes reported = Run(Variants()[0].family, {kMap2, kMap4}, Always, &calls);
    mdrcheck::Bytes quiet = Run(Variants()[0].family, {kMap2, kMap4});
    EXPECT_GE(calls.size(), 3u);
    ASSERT_EQ(reported.size(), quiet.size());
    std::fill(reported.begin() + 14, reported.begin() + 21, 0);
    std::fill(quiet.begin() + 14, quiet.begin() + 21, 0);
    EXPECT_EQ(reported, quiet);
}

// An index written to a file named by a text of the code page lies under the text's UTF-8 name,
// with the bytes a plainly named one gets.
TEST_F(Trim, AFileNamedByATextOfTheCodePageLiesUnderItsUtf8Name)
{
    // The header's time of the trim aside.
    const auto timeless = [](mdrcheck::Bytes bytes) {
        std::fill(bytes.begin() + 14, bytes.begin() + 21, 0);
        return bytes;
    };
    const mdrcheck::Bytes plain = timeless(Run(Variants()[0].family, {kMap2, kMap4}));
    fs::remove(out);
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        out = folder.Path() / glo::TextPath(row.text);
        Run(Variants()[0].family, {kMap2, kMap4});
        EXPECT_EQ(timeless(test::ReadHostBytes(folder / row.utf8)), plain);
        fs::remove(folder / row.utf8);
        EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
}

struct StopAt {
    unsigned percent;
    std::vector<unsigned> seen;
};

bool Stop(unsigned percent, void* user)
{
    auto* stop = static_cast<StopAt*>(user);
    stop->seen.push_back(percent);
    return percent < stop->percent;
}

TEST_F(Trim, ProgressRisesToAHundredAndAStopLeavesNoFile)
{
    StopAt never{101, {}};
    Run(Variants()[0].family, {kMap1, kMap3}, Stop, &never);
    ASSERT_GE(never.seen.size(), 2u);
    EXPECT_EQ(never.seen.front(), 0u);
    EXPECT_EQ(never.seen.back(), 100u);
    EXPECT_TRUE(std::is_sorted(never.seen.begin(), never.seen.end()));

    for (unsigned at : {0u, 30u, 100u}) {
        SCOPED_TRACE(at);
        std::ofstream(out) << "the old index";
        StopAt stop{at, {}};
        EXPECT_THROW(Run(Variants()[0].family, {kMap1, kMap3}, Stop, &stop), mdr::Abort_t);
        EXPECT_GE(stop.seen.back(), at);
        EXPECT_EQ(test::ReadHostFile(out), "the old index");
        EXPECT_TRUE(Leftovers().empty());
    }
}

TEST_F(Trim, FailuresLeaveThePathAsItWas)
{
    const std::uint16_t family = Variants()[0].family;
    // Ids not in the map list once each.
    for (const std::vector<std::uint32_t>& keep :
         {std::vector<std::uint32_t>{kMap1, 0x12345678}, {kMap2, kMap2}}) {
        std::ofstream(out) << "the old index";
        EXPECT_THROW(Run(family, keep), mdr::Assert_t);
        EXPECT_THROW(Estimate(family, keep), mdr::Assert_t);
        EXPECT_EQ(test::ReadHostFile(out), "the old index");
        EXPECT_TRUE(Leftovers().empty());
    }
    // A folder that cannot be written: a file stands in its place (as root, mode bits would not
    // stop the write).
    const fs::path notAFolder = folder / "file";
    std::ofstream(notAFolder) << "a file";
    {
        Source source(family);
        mdr::Trimmer_t trimmer(source.directory.GetInfo());
        EXPECT_THROW(trimmer.Trim(notAFolder / "out.mdr", {kMap1}, nullptr, nullptr), mdr::Assert_t);
    }
    fs::remove(notAFolder);
    // A write and a flush that fail.
    for (const auto call : {test::FailingSystem_t::Call::Write, test::FailingSystem_t::Call::FSync}) {
        std::ofstream(out) << "the old index";
        {
            test::FailingSystem_t fail(call, 1, EFBIG);
            EXPECT_THROW(Run(family, {kMap1, kMap2, kMap3, kMap4}), mdr::Exception_t);
            EXPECT_TRUE(fail.Failed());
        }
        EXPECT_EQ(test::ReadHostFile(out), "the old index");
        EXPECT_TRUE(Leftovers().empty());
    }
}

// ---- Sources that lie ----

void Put(mdrcheck::Bytes& b, std::size_t at, std::uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; ++i, value >>= 8)
        b.at(at + i) = static_cast<std::uint8_t>(value);
}

// The header entry of a section: where its offset, length, record size and flags lie.
std::size_t EntryAt(int section)
{
    std::size_t at = 29;
    for (int s = 1; s < section; ++s)
        at += s == 10 || s == 17 ? 12 : s == 15 ? 9 : 14;
    return at;
}

enum class Outcome { Trims, Exception, Assert };

struct Lie {
    const char* name;
    std::function<void(mdrcheck::Bytes&, const mdrtest::MdrLayout&)> change;
    Outcome outcome;
};

TEST_F(Trim, SourcesThatLieFailWithoutAFile)
{
    const MdrSpec spec = SpecOf(Variants()[0]);
    mdrtest::MdrLayout layout;
    const mdrcheck::Bytes good = mdrtest::BuildMdr(spec, &layout);
    const auto block = [&](std::uint32_t map) { return layout.blockOffset.at(map - 1); };
    const Lie lies[] = {
        {"a header without the map list", [](auto& b, auto&) { Put(b, 0, 40, 2); }, Outcome::Assert},
        {"a header of 500 bytes", [](auto& b, auto&) { Put(b, 0, 500, 2); }, Outcome::Trims},
        {"no map blocks", [](auto& b, auto&) { Put(b, EntryAt(1) + 10, 0, 4); }, Outcome::Assert},
        {"map records without block offsets", [](auto& b, auto&) { Put(b, EntryAt(1) + 8, 4, 2); }, Outcome::Exception},
        {"cities past the end", [](auto& b, auto&) { Put(b, EntryAt(5), 0x7FFFFF00, 4); }, Outcome::Exception},
        {"cities without a record size", [](auto& b, auto&) { Put(b, EntryAt(5) + 8, 0, 2); }, Outcome::Exception},
        {"a block past the end", [&](auto& b, auto& l) { Put(b, l.sectionOffset.at(1) + 4, 0x00FFFFFF, 4); },
         Outcome::Exception},
        {"a block listing more cities than there are",
         [&](auto& b, auto&) { Put(b, block(1) + 26, 0xFFFF, 4); }, Outcome::Exception},
        {"a block listing a city not there",
         [&](auto& b, auto&) { Put(b, block(1) + mdrcheck::Get(b, block(1) + 22, 4), 0xFF, 1); }, Outcome::Exception},
        {"a block listing the points twice over",
         [&](auto& b, auto&) { Put(b, block(2) + 6, 2 * mdrcheck::Get(b, block(2) + 6, 4), 4); }, Outcome::Exception},
        {"a point group of no kind", [&](auto& b, auto& l) { b.at(l.sectionOffset.at(9)) = 0x20; }, Outcome::Assert},
        {"streets without string offsets",
         [](auto& b, auto&) { Put(b, EntryAt(7) + 10, mdrcheck::Get(b, EntryAt(7) + 10, 4) & ~1u, 4); },
         Outcome::Exception},
        {"partial names of seven bytes",
         [](auto& b, auto&) { Put(b, EntryAt(7) + 10, mdrcheck::Get(b, EntryAt(7) + 10, 4) | 0x1C0, 4); },
         Outcome::Assert},
    };
    const mdrcheck::Bytes srt = Trimmed::ReadSort(Variants()[0].family);
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        mdrcheck::Bytes bytes = good;
        lie.change(bytes, layout);
        mpl::DiskImage_t image = mdbtest::OpenImage({{"INDEX.MDR", bytes}, {"INDEX.SRT", srt}});
        auto state = std::make_unique<MDB_mdr_info_type>();
        ASSERT_EQ(MDB_open_mdr(state.get(), "INDEX", "INDEX", mpl::MapVolume_t(image)), MDB_OK);
        state->family_id = Variants()[0].family;
        std::ofstream(out) << "the old index";
        Outcome outcome = Outcome::Trims;
        try {
            mdr::Trimmer_t trimmer(*state);
            trimmer.Trim(out, spec.mapIds, nullptr, nullptr);
        } catch (const mdr::Assert_t&) {
            outcome = Outcome::Assert;
        } catch (const mdr::Exception_t& failure) {
            outcome = Outcome::Exception;
            EXPECT_STRNE(failure.what(), "");
        }
        MDB_close_mdr(state.get());
        EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(lie.outcome));
        EXPECT_TRUE(Leftovers().empty());
        if (outcome != Outcome::Trims) {
            EXPECT_EQ(test::ReadHostFile(out), "the old index");
        }
    }
}

// A damaged block that names one street twice (in place of another) keeps both copies in the
// trimmed index, as many street records as the good source gives.
TEST_F(Trim, AStreetNamedTwiceByItsBlockIsWrittenTwice)
{
    const Variant& variant = Variants()[0];
    const MdrSpec spec = SpecOf(variant);
    mdrtest::MdrLayout layout;
    const mdrcheck::Bytes good = mdrtest::BuildMdr(spec, &layout);
    const std::size_t block = layout.blockOffset.at(0);
    ASSERT_GE(mdrcheck::Get(good, block + 18, 4), 2u); // map 1 lists two streets at least
    const unsigned width = mdrcheck::Width0(mdrcheck::Entries(good)[7].Count());
    const std::size_t list = block + mdrcheck::Get(good, block + 14, 4);
    mdrcheck::Bytes twice = good;
    Put(twice, list + width, mdrcheck::Get(good, list, width), width);
    ASSERT_NE(twice, good);
    const auto streets = [&](const mdrcheck::Bytes& bytes) {
        return mdrcheck::Entries(RunOn(bytes, variant.family, spec.mapIds))[7].Count();
    };
    EXPECT_EQ(streets(twice), streets(good));
}

// Found by the fuzzer: a source whose partial names keep 31 bits below the split (section-7 flags
// bits 9 to 13 all set) is copied, each field whole.
TEST_F(Trim, PartialNamesSplitAtBit31AreCopiedWhole)
{
    const Variant& compact = Variants()[5];
    ASSERT_STREQ(compact.name, "compact lists with partial names");
    const MdrSpec spec = SpecOf(compact);
    mdrtest::MdrLayout layout;
    mdrcheck::Bytes bytes = mdrtest::BuildMdr(spec, &layout);
    Put(bytes, EntryAt(7) + 10, mdrcheck::Get(bytes, EntryAt(7) + 10, 4) | 0x1F << 9, 4);
    mpl::DiskImage_t image =
        mdbtest::OpenImage({{"INDEX.MDR", bytes}, {"INDEX.SRT", Trimmed::ReadSort(compact.family)}});
    auto state = std::make_unique<MDB_mdr_info_type>();
    ASSERT_EQ(MDB_open_mdr(state.get(), "INDEX", "INDEX", mpl::MapVolume_t(image)), MDB_OK);
    state->family_id = compact.family;
    {
        mdr::Trimmer_t trimmer(*state);
        ASSERT_NO_THROW(trimmer.Trim(out, spec.mapIds, nullptr, nullptr));
    }
    MDB_close_mdr(state.get());
    const mdrcheck::Bytes trimmed = test::ReadHostBytes(out);
    const auto entries = mdrcheck::Entries(trimmed);
    ASSERT_EQ(entries[7].flags >> 9 & 0x1F, 0x1Fu);
    // Every map kept: the streets in the source's order, each field the source's but for the
    // first-of-a-block bit.
    const std::uint16_t sourceSize = layout.recordSize.at(7);
    ASSERT_EQ(entries[7].Count(), spec.streets.size());
    for (std::uint32_t n = 0; n < entries[7].Count(); ++n) {
        const std::uint64_t was =
            mdrcheck::Get(bytes, layout.sectionOffset.at(7) + std::size_t{sourceSize} * (n + 1) - 2, 2);
        const std::uint64_t is =
            mdrcheck::Get(trimmed, entries[7].offset + std::size_t{entries[7].size} * (n + 1) - 2, 2);
        EXPECT_EQ(is >> 1, was >> 1) << "street " << n + 1;
    }
}

} // namespace
