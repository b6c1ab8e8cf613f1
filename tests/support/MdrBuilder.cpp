/*
 * Builds the bytes of a map-directory image, plus matching tiles and a byte-order sort file, from
 * an MdrSpec for the tests. Builder first gives every (map, name) a label and every distinct name
 * a section-15 string. It then sorts each table, records the resulting 1-based record numbers in
 * the caller's MdrLayout, and writes the sections that cite those numbers. Bodies are kept per
 * section number until the end. They are then laid out as a header with a directory of 29 entries,
 * the sections in number order and, when asked, one block per map. BuildMdrTiles rebuilds the same
 * labels per map so that tile and index agree on every label offset.
 */
#include "tests/support/MdrBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <set>
#include <stdexcept>
#include <tuple>

namespace mdrtest {

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Appends the low `width` bytes of value, least significant first: 0x123456 with width 3 gives 56
// 34 12. Callers pass widths from 1 to 8.
void Put(ByteVector& out, std::uint64_t value, std::uint32_t width)
{
    for (std::uint32_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Same byte order as Put, but it overwrites bytes already in the vector, so `out` must hold at
// least at + width bytes. It patches header fields and block offsets once the bytes around them
// exist.
void PutAt(ByteVector& out, std::size_t at, std::uint64_t value, std::uint32_t width)
{
    for (std::uint32_t i = 0; i < width; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---- Compressed strings ----
//
// Decoding table: codes of M = 9 bits, two ranges. Range 1: 4-bit codes 0 to 7 for the eight
// commonest symbols; range 2: 9-bit codes 0x100 to 0x1FF for every byte. Symbols of 8 bits.
constexpr std::uint8_t kShortSymbols[8] = {0, ' ', 'a', 'e', 'i', 'n', 'o', 'r'};

// After the leading bytes come the two range entries, then the symbol table: the eight short
// symbols at positions 0 to 7 and every byte value at 8 to 263. A 9-bit code 0x100 + b therefore
// reaches symbol 8 + b, which holds b itself.
ByteVector DecodingTable()
{
    ByteVector table = tiletest::Varnum(0, 1);
    table.insert(table.end(), {0x00, 9, 2, 8}); // Q 0, whole symbols, M 9, R 2, S 8
    const ByteVector width = tiletest::Varnum(1, 1); // base indexes of one byte
    table.insert(table.end(), width.begin(), width.end());
    table.insert(table.end(), {0x00, 0x00, 4, 0});    // first code 0, 4 bits, symbols from 0
    table.insert(table.end(), {0x00, 0x01, 9, 8});    // first code 0x100, 9 bits, symbols from 8
    table.insert(table.end(), std::begin(kShortSymbols), std::end(kShortSymbols));
    // Position 8 + b holds byte b, which lets Compress write any byte that is not a short symbol
    // as 0x100 + b.
    for (int b = 0; b < 256; ++b)
        table.push_back(static_cast<std::uint8_t>(b));
    return table;
}

// The text and its zero byte as codes, most significant bit first.
ByteVector Compress(const std::string& text)
{
    // A short symbol's code is its position in kShortSymbols, in 4 bits; any other byte c is 0x100
    // + c, in 9 bits. For "an": 'a' is 0010, 'n' is 0101 and the end is 0000, which gives the
    // bytes 0x25 and then 0x00 after padding.
    ByteVector out;
    std::uint32_t bits = 0;
    unsigned count = 0;
    // bits gathers up to eight bits, most significant first; each full byte is flushed and the
    // counter restarts.
    const auto emit = [&](std::uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) {
            bits = bits << 1 | ((code >> i) & 1);
            if (++count == 8) {
                out.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    // The zero byte ends each string in section 15; it is kShortSymbols[0], so it costs only 4
    // bits.
    std::string withEnd = text;
    withEnd.push_back('\0');
    for (const char ch : withEnd) {
        const auto c = static_cast<std::uint8_t>(ch);
        const auto* at = std::find(std::begin(kShortSymbols), std::end(kShortSymbols), c);
        if (at != std::end(kShortSymbols))
            emit(static_cast<std::uint32_t>(at - std::begin(kShortSymbols)), 4);
        else
            emit(0x100u + c, 9);
    }
    // A last partial byte is shifted up so its bits lead and zeros fill the low end; this keeps
    // each string byte-aligned, so section-15 offsets stay whole bytes.
    if (count > 0)
        out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
    return out;
}

// ---- Places ----

struct Key {
    // Orders regions and countries by map, then number, for the record order of sections 13 and
    // 14.
    std::uint32_t map;
    std::uint32_t number;
    friend bool operator<(const Key& a, const Key& b) { return std::tie(a.map, a.number) < std::tie(b.map, b.number); }
};

// Fills the MdrLayout it is given while writing: record sizes and flags per section, labels,
// string offsets and each table's record numbers. The layout should start empty, because Build
// adds to its maps and pushes block offsets; BuildMdr resets it first.
class Builder {
public:
    // Keys are (map, number), so places with the same number in different maps stay apart.
    Builder(const MdrSpec& spec, MdrLayout& layout) : m_spec(spec), m_layout(layout)
    {
        // The first of a map's places of one number is the one its records name.
        for (std::size_t i = 0; i < spec.regions.size(); ++i)
            m_regionAt.emplace(std::make_pair(spec.regions[i].map, spec.regions[i].number), static_cast<int>(i));
        for (std::size_t i = 0; i < spec.countries.size(); ++i)
            m_countryAt.emplace(std::make_pair(spec.countries[i].map, spec.countries[i].number), static_cast<int>(i));
    }

    ByteVector Build();

private:
    // Byte offset of the name in section 15, or 0 for a name that has none, as when strings are
    // absent.
    std::uint32_t StringOf(const std::string& name) const
    {
        const auto at = m_layout.stringOffset.find(name);
        return at != m_layout.stringOffset.end() ? at->second : 0;
    }
    // Throws std::out_of_range for a (map, name) that Build never added; Build adds the names of
    // every table before writing any record.
    std::uint32_t LabelOf(std::uint32_t map, const std::string& name) const { return m_layout.label.at({map, name}); }
    // The region and country (positions in the description's vectors) of a city; -1 when none.
    int RegionOfCity(const City& city) const;
    int CountryOfCity(const City& city) const;
    int RegionIndex(std::uint32_t map, std::uint32_t number) const;
    int CountryIndex(std::uint32_t map, std::uint32_t number) const;

    void Section(int number, ByteVector body, std::uint16_t recordSize, std::uint32_t flags);

    const MdrSpec& m_spec;
    MdrLayout& m_layout;
    // Section bodies by number; a number that never gets a body is written as an empty section.
    std::map<int, ByteVector> m_bodies;
    // Positions in the description's vectors of the regions and countries by (map, number).
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> m_regionAt, m_countryAt;
};

int Builder::RegionIndex(std::uint32_t map, std::uint32_t number) const
{
    const auto found = m_regionAt.find({map, number});
    return found == m_regionAt.end() ? -1 : found->second;
}

int Builder::CountryIndex(std::uint32_t map, std::uint32_t number) const
{
    const auto found = m_countryAt.find({map, number});
    return found == m_countryAt.end() ? -1 : found->second;
}

// A place of 0 names nothing, and bit 0x4000 marks a country, so only a nonzero place without that
// bit is a region number, in its low 14 bits, within the city's own map. For example, place 2 in
// map 1 looks up region (1, 2).
int Builder::RegionOfCity(const City& city) const
{
    if (city.place == 0 || (city.place & 0x4000) != 0)
        return -1;
    return RegionIndex(city.map, city.place & 0x3FFF);
}

// With bit 0x4000 the low 14 bits name the country directly, so 0x4002 is country 2 of the city's
// map. Otherwise the country is the one named by the city's region, in the same map, and the
// result is -1 when either step finds nothing.
int Builder::CountryOfCity(const City& city) const
{
    if ((city.place & 0x4000) != 0)
        return CountryIndex(city.map, city.place & 0x3FFF);
    const int region = RegionOfCity(city);
    return region < 0 ? -1 : CountryIndex(city.map, m_spec.regions[static_cast<std::size_t>(region)].country);
}

// Replaces whatever was set earlier for that number. Flags ORed in later, such as section 17's
// subsection numbers, must therefore come after this call.
void Builder::Section(int number, ByteVector body, std::uint16_t recordSize, std::uint32_t flags)
{
    m_layout.recordSize[number] = recordSize;
    m_layout.sectionFlags[number] = flags;
    m_bodies[number] = std::move(body);
}

// For each key, 1 + the position of the first entry of the list that has it.
template <typename KeyOf>
std::map<std::int64_t, std::uint32_t> FirstOf(const std::vector<std::size_t>& list, KeyOf&& keyOf)
{
    // emplace keeps the first position for each key: keys [3, 3, 5] give {3: 1, 5: 3}. Positions
    // are 1-based so that 0 can stand for none.
    std::map<std::int64_t, std::uint32_t> first;
    for (std::size_t j = 0; j < list.size(); ++j)
        first.emplace(static_cast<std::int64_t>(keyOf(list[j])), static_cast<std::uint32_t>(j + 1));
    return first;
}

// Returns 0 when no entry has the key; the records use 0 to mean none.
std::uint32_t Lookup(const std::map<std::int64_t, std::uint32_t>& first, std::int64_t key)
{
    const auto found = first.find(key);
    return found == first.end() ? 0 : found->second;
}

// Positions 0 .. n-1 sorted by a key.
template <typename KeyOf>
std::vector<std::size_t> SortedBy(std::size_t n, KeyOf&& key)
{
    // The sort is stable, so records that tie on every key keep the order of the description.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return order;
}

// Record numbers by position in the description's vectors, from a sorted order.
std::vector<std::uint32_t> Numbers(const std::vector<std::size_t>& order, std::size_t n)
{
    // Inverts the order into 1-based record numbers: order {2, 0, 1} gives {2, 3, 1}. Positions
    // absent from a shorter order, such as a street with no city in the by-city list, keep 0.
    std::vector<std::uint32_t> numbers(n, 0);
    for (std::size_t i = 0; i < order.size(); ++i)
        numbers[order[i]] = static_cast<std::uint32_t>(i + 1);
    return numbers;
}

// A prefix subsection of section 17 over the names in record order.
ByteVector Subsection(const std::vector<std::string>& names, std::uint32_t prefixBytes)
{
    // The width comes from the name count, so any 1-based record number fits.
    const std::uint32_t width = Bytes(names.size());
    ByteVector body;
    // Packs a two-byte header: bit 0 set, width - 1 in bits 1 and 2, prefixBytes + width - 2 from
    // bit 3, and prefixBytes - 1 from bit 8. Four names with 2-byte prefixes give 1 | 1 << 3 | 1
    // << 8 = 0x109.
    Put(body, 1 | (width - 1) << 1 | (prefixBytes + width - 2) << 3 | (prefixBytes - 1) << 8, 2);
    std::string last;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // substr gives fewer bytes for a short name; the entry below is zero-padded to
        // prefixBytes.
        const std::string prefix = names[i].substr(0, prefixBytes);
        // Names come in record order, so only a change from the previous prefix starts an entry,
        // which holds the record number of the first name with that prefix. With a 1-byte prefix,
        // "Ab", "Ac", "Ba" give the entries 'A' 1 and 'B' 3.
        if (i > 0 && prefix == last)
            continue;
        last = prefix;
        ByteVector entry(prefixBytes, 0);
        std::copy(prefix.begin(), prefix.end(), entry.begin());
        body.insert(body.end(), entry.begin(), entry.end());
        Put(body, i + 1, width);
    }
    // The subsection is preceded by its body length, in Section17Length's variable-width form.
    ByteVector out = Section17Length(static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A sparse prefix index (sections 8 and 12): an entry for the first record and whenever more
// than nine tenths of the spacing have passed since the last.
ByteVector PrefixIndex(const std::vector<std::string>& names, std::uint32_t prefixBytes, std::uint32_t spacing,
                       std::uint16_t* recordSize)
{
    // The record size is returned through the pointer: the prefix plus the width of a record
    // number.
    const std::uint32_t width = Bytes(names.size());
    *recordSize = static_cast<std::uint16_t>(prefixBytes + width);
    ByteVector body;
    std::size_t last = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An entry is written once more than 0.9 × spacing × 1024 records have passed since the
        // last one. With spacing 1 that happens at index 922, since 922 × 10 = 9220 > 9216, so
        // 1000 names get entries for records 1 and 923.
        if (i > 0 && (i - last) * 10 <= std::size_t{spacing} * 1024 * 9)
            continue;
        last = i;
        ByteVector prefix(prefixBytes, 0);
        // Copies at most prefixBytes bytes; shorter names leave the rest of the prefix zero.
        std::copy_n(names[i].begin(), std::min<std::size_t>(prefixBytes, names[i].size()), prefix.begin());
        body.insert(body.end(), prefix.begin(), prefix.end());
        Put(body, i + 1, width);
    }
    return body;
}

// Steps run in a fixed order. Labels and strings come first, since every record refers to them.
// Each table is sorted and numbered before the sections that point into it. The header and the
// per-map blocks come last, because they need the final offsets.
ByteVector Builder::Build()
{
    const MdrSpec& s = m_spec;
    // With strings, section 15 holds the names, and many record types gain a string-offset field.
    const bool strings = s.strings != Strings::Absent;
    const std::uint32_t mapCount = static_cast<std::uint32_t>(s.mapIds.size());
    // Map fields hold 1-based positions in mapIds, so their width comes from the map count; two
    // maps fit in one byte.
    const std::uint32_t w1 = Bytes(mapCount);

    // Labels: each map's names in the order they come.
    std::map<std::uint32_t, tiletest::LabelData> labels;
    // Each (map, name) gets one label, so a city and a street of the same name in one map share
    // it. The order of adds below (countries, regions, cities, zips, points, streets) fixes the
    // offsets, and BuildMdrTiles replays it.
    const auto addLabel = [&](std::uint32_t map, const std::string& name) {
        if (m_layout.label.count({map, name}) == 0)
            m_layout.label[{map, name}] = labels[map].Add(tiletest::EightBitText(name));
    };
    for (const Country& c : s.countries)
        addLabel(c.map, c.name);
    for (const Region& r : s.regions)
        addLabel(r.map, r.name);
    for (const City& c : s.cities)
        addLabel(c.map, c.name);
    for (const Zip& z : s.zips)
        addLabel(z.map, z.name);
    for (const Point& p : s.points)
        addLabel(p.map, p.name);
    for (const Street& st : s.streets)
        addLabel(st.map, st.name);

    // Section 15: every name once, in name order.
    std::set<std::string> names;
    // The set also drops repeats across maps, so one string serves every map's use of a name.
    for (const auto& [key, offset] : m_layout.label)
        names.insert(key.second);
    ByteVector section15;
    if (strings) {
        for (const std::string& name : names) {
            // Offsets are byte positions in section 15; compressed strings stay byte-aligned
            // because Compress pads each one.
            m_layout.stringOffset[name] = static_cast<std::uint32_t>(section15.size());
            if (s.strings == Strings::Plain) {
                section15.insert(section15.end(), name.begin(), name.end());
                section15.push_back(0);
            } else {
                const ByteVector code = Compress(name);
                section15.insert(section15.end(), code.begin(), code.end());
            }
        }
    }
    // The extra zero bytes are added in every mode, even when no strings are written. They count
    // toward the size test below, so enough of them make every string offset four bytes wide.
    section15.resize(section15.size() + s.extraStringBytes, 0);
    // String offsets take three bytes unless section 15 exceeds 0xFFFFFF bytes, then four.
    const std::uint32_t w2 = section15.size() > 0xFFFFFF ? 4 : 3;

    // Section 1.
    ByteVector section1;
    // One record per map, holding the map id in 4 bytes. With per-map blocks, a second 4-byte
    // field is reserved and later patched at sectionOffset[1] + 8 * (map - 1) + 4.
    for (std::uint32_t id : s.mapIds) {
        Put(section1, id, 4);
        if (s.perMapBlocks)
            Put(section1, 0, 4); // the block offset, set when the blocks are placed
    }
    Section(1, section1, s.perMapBlocks ? 8 : 4, s.perMapBlocks ? 1 : 0);

    // Points: type tables (2, 3, 4).
    std::set<std::uint8_t> types;
    std::set<std::pair<std::uint8_t, std::uint8_t>> typePairs;
    // The sets give each type and each (type, subtype) pair once, in ascending order. Sections 2
    // and 3 get the same body: each type byte followed by a zero.
    for (const Point& p : s.points) {
        types.insert(p.type);
        typePairs.insert({p.type, p.subtype});
    }
    ByteVector section2;
    for (std::uint8_t t : types)
        section2.insert(section2.end(), {t, 0});
    Section(2, section2, 2, 0);
    Section(3, section2, 2, 0);
    ByteVector section4;
    for (const auto& [t, sub] : typePairs)
        section4.insert(section4.end(), {t, 0, sub});
    Section(4, section4, 3, 0);

    // Cities (5), sorted by name, then map and number.
    const std::vector<std::size_t> cityOrder = SortedBy(s.cities.size(), [&](std::size_t i) {
        return std::make_tuple(s.cities[i].name, s.cities[i].map, s.cities[i].number);
    });
    // cityRecord[i] is the 1-based section-5 record of cities[i]; later sections cite cities
    // through it.
    m_layout.cityRecord = Numbers(cityOrder, s.cities.size());

    // Streets (7), sorted by name, then map.
    const std::vector<std::size_t> streetOrder = SortedBy(
        s.streets.size(), [&](std::size_t i) { return std::make_tuple(s.streets[i].name, s.streets[i].map); });
    m_layout.streetRecord = Numbers(streetOrder, s.streets.size());

    // Streets by city, region and country (20, 21, 22).
    const auto streetCity = [&](std::size_t i) -> const City* {
        // at() throws for a city index past the end of cities; a street without a city gives null.
        return s.streets[i].city ? &s.cities.at(*s.streets[i].city) : nullptr;
    };
    std::vector<std::size_t> byCity;
    std::vector<std::size_t> byRegion;
    std::vector<std::size_t> byCountry;
    // Every street with a city enters the by-city list. It enters the by-region and by-country
    // lists only when that part is not skipped and its city resolves to one, so those lists can be
    // shorter.
    for (std::size_t i = 0; i < s.streets.size(); ++i) {
        if (const City* city = streetCity(i)) {
            byCity.push_back(i);
            if (!s.skipRegions && RegionOfCity(*city) >= 0)
                byRegion.push_back(i);
            if (!s.skipCountries && CountryOfCity(*city) >= 0)
                byCountry.push_back(i);
        }
    }
    // Sorts by group first and name second; the sort is stable, so equal streets keep their order
    // in the description.
    const auto sortStreets = [&](std::vector<std::size_t>& list, auto&& groupKey) {
        std::stable_sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
            return std::make_tuple(groupKey(a), s.streets[a].name) < std::make_tuple(groupKey(b), s.streets[b].name);
        });
    };
    // Grouping by the city's section-5 record makes the groups follow section-5 order.
    sortStreets(byCity, [&](std::size_t i) { return m_layout.cityRecord[*s.streets[i].city]; });
    // Regions group by name, map and number, so two regions of one name in different maps form
    // separate groups.
    sortStreets(byRegion, [&](std::size_t i) {
        const Region& r = s.regions[static_cast<std::size_t>(RegionOfCity(*streetCity(i)))];
        return std::make_tuple(r.name, r.map, std::uint32_t{r.number});
    });
    sortStreets(byCountry, [&](std::size_t i) {
        const Country& c = s.countries[static_cast<std::size_t>(CountryOfCity(*streetCity(i)))];
        return std::make_tuple(c.name, c.map, std::uint32_t{c.number});
    });
    // Streets not in a list get 0, and the per-map blocks leave those out.
    m_layout.byCityRecord = Numbers(byCity, s.streets.size());
    m_layout.byRegionRecord = Numbers(byRegion, s.streets.size());
    m_layout.byCountryRecord = Numbers(byCountry, s.streets.size());

    // Section 5.
    {
        // The low two bits hold the number width less one. For example, 2-byte numbers with places
        // and strings give 1 | 0x4 | 0x8 | 0x100 = 0x10D.
        std::uint32_t flags = (s.cityNumberBytes - 1u) & 3;
        if (s.cityPlaces)
            flags |= 0x4;
        if (strings)
            flags |= 0x8;
        flags |= 0x100;
        const std::uint32_t w20 = Bytes(byCity.size());
        // Maps a city's position to the 1-based section-20 position of its first street, or to
        // nothing when it has none.
        const auto firstStreetOfCity = FirstOf(byCity, [&](std::size_t i) { return *s.streets[i].city; });
        ByteVector body;
        std::string last;
        for (std::size_t k = 0; k < cityOrder.size(); ++k) {
            const City& c = s.cities[cityOrder[k]];
            Put(body, c.map, w1);
            Put(body, c.number, s.cityNumberBytes);
            // 0x800000 in the 3-byte label field marks the first record of a run of equal names;
            // cities are sorted by name, so equal names are adjacent.
            Put(body, LabelOf(c.map, c.name) | (k == 0 || c.name != last ? 0x800000u : 0), 3);
            last = c.name;
            if (s.cityPlaces)
                Put(body, c.place, 2);
            if (strings)
                Put(body, StringOf(c.name), w2);
            // The first street of the city in section 20.
            Put(body, Lookup(firstStreetOfCity, static_cast<std::int64_t>(cityOrder[k])), w20);
        }
        // The record size is the sum of the fields just written, so it changes with every option.
        // With w1 1, 2-byte numbers, places, strings and w20 1 it is 1 + 2 + 3 + 2 + 3 + 1 = 12.
        Section(5, body, static_cast<std::uint16_t>(w1 + s.cityNumberBytes + 3 + (s.cityPlaces ? 2 : 0) +
                                                     (strings ? w2 : 0) + w20),
                flags);
    }

    // Section 6.
    {
        // Zips sort by name, map and number, as cities do. Their flags carry the number width in
        // the low two bits and 0x4 for strings.
        const std::vector<std::size_t> order = SortedBy(s.zips.size(), [&](std::size_t i) {
            return std::make_tuple(s.zips[i].name, s.zips[i].map, s.zips[i].number);
        });
        m_layout.zipRecord = Numbers(order, s.zips.size());
        ByteVector body;
        for (std::size_t i : order) {
            Put(body, s.zips[i].map, w1);
            Put(body, s.zips[i].number, s.cityNumberBytes);
            if (strings)
                Put(body, StringOf(s.zips[i].name), w2);
        }
        Section(6, body, static_cast<std::uint16_t>(w1 + s.cityNumberBytes + (strings ? w2 : 0)),
                ((s.cityNumberBytes - 1u) & 3) | (strings ? 0x4 : 0));
    }

    // Streets: section 7 and the plain form of 20 to 22 share the fields, with other flag bits.
    const auto streetRecord = [&](ByteVector& body, std::size_t i, bool mark) {
        // Fields shared by section 7 and the plain form of 20 to 22; mark sets 0x800000 in the
        // label field. A partialNameBytes of 0 makes the last Put write nothing.
        const Street& st = s.streets[i];
        Put(body, st.map, w1);
        Put(body, LabelOf(st.map, st.name) | (mark ? 0x800000u : 0), 3);
        if (strings)
            Put(body, StringOf(st.name), w2);
        if (s.streetBytes)
            Put(body, st.byte, 1);
        Put(body, st.partialName, s.partialNameBytes);
    };
    // Must match the fields streetRecord writes.
    const std::uint16_t streetSize =
        static_cast<std::uint16_t>(w1 + 3 + (strings ? w2 : 0) + (s.streetBytes ? 1 : 0) + s.partialNameBytes);
    std::vector<std::string> streetNames;
    {
        ByteVector body;
        for (std::size_t k = 0; k < streetOrder.size(); ++k) {
            const std::string& name = s.streets[streetOrder[k]].name;
            // streetNames.back() is the previous record's name, so the mark falls on the first of
            // each name run. streetNames ends in section-7 order, for section 8 and section 17.
            streetRecord(body, streetOrder[k], k == 0 || name != streetNames.back());
            streetNames.push_back(name);
        }
        // Flag bits: 0x1 strings, 0x20 street byte, the partial-name width from bit 6 and its low
        // bits from bit 9, then section7Flags ORed in as given.
        std::uint32_t flags = (strings ? 0x1 : 0) | (s.streetBytes ? 0x20 : 0) |
                              std::uint32_t{s.partialNameBytes} << 6 | std::uint32_t{s.partialNameLowBits} << 9 |
                              s.section7Flags;
        Section(7, body, streetSize, flags);
    }
    // Writes one of sections 20 to 22 from a list of street positions. A skipped part gets
    // skipBit, and its list is empty because the lists above left those streets out.
    const auto streetList = [&](int number, const std::vector<std::size_t>& list, std::uint32_t compactBit,
                                std::uint32_t marks, std::uint32_t skipBit, bool skipped) {
        ByteVector body;
        std::uint32_t flags = skipped ? skipBit : 0;
        if (s.compactStreetLists) {
            // Each compact entry is a section-7 record number with popcount(marks) mark bits below
            // it, and the width leaves room for them: 5 streets and two marks give Bytes(20) = 1.
            const unsigned markCount = static_cast<unsigned>(std::popcount(marks));
            const std::uint32_t width = Bytes(std::uint64_t{s.streets.size()} << markCount);
            for (std::size_t k = 0; k < list.size(); ++k) {
                // Marks below the section-7 number: the first of a new name, then of a new group.
                const bool newName = k == 0 || s.streets[list[k]].name != s.streets[list[k - 1]].name;
                std::uint64_t value = m_layout.streetRecord[list[k]];
                // Bit 0 marks a new name. Bit 1, present only with two mark bits, is set on the
                // list's first entry alone. For example, street record 3 as the first entry with a
                // new name gives 3 << 2 | 2 | 1 = 0x0F.
                value = value << markCount | (markCount > 1 ? std::uint64_t{k == 0} << 1 : 0) | (newName ? 1 : 0);
                Put(body, value, width);
            }
            Section(number, body, static_cast<std::uint16_t>(width), flags | compactBit | marks);
            return;
        }
        // The plain form repeats section 7's fields, but its flag bits sit elsewhere: 0x1 strings,
        // 0x4 street byte, the partial-name width from bit 3 and its low bits from bit 6.
        for (std::size_t k = 0; k < list.size(); ++k)
            streetRecord(body, list[k], k == 0 || s.streets[list[k]].name != s.streets[list[k - 1]].name);
        flags |= (strings ? 0x1 : 0) | (s.streetBytes ? 0x4 : 0) | std::uint32_t{s.partialNameBytes} << 3 |
                 std::uint32_t{s.partialNameLowBits} << 6;
        Section(number, body, streetSize, flags);
    };
    // Section 20 is never skipped; sections 21 and 22 get 0x800 when their parts are skipped.
    streetList(20, byCity, 0x800, 0x8000 | 0x10000, 0, false);
    streetList(21, byRegion, 0x1000, 0x10000 | 0x20000, 0x800, s.skipRegions);
    streetList(22, byCountry, 0x1000, 0x10000 | 0x20000, 0x800, s.skipCountries);

    // Points (11), sorted by name, then map.
    const std::vector<std::size_t> pointOrder = SortedBy(
        s.points.size(), [&](std::size_t i) { return std::make_tuple(s.points[i].name, s.points[i].map); });
    // pointRecord[i] is the 1-based section-11 record of points[i].
    m_layout.pointRecord = Numbers(pointOrder, s.points.size());
    std::vector<std::string> pointNames;
    {
        const std::uint32_t refBytes = s.cityReferenceBytes;
        // The top bit of a reference field tags references to cities: 2 reference bytes give
        // 0x8000.
        const std::uint64_t mark = std::uint64_t{1} << (8 * refBytes - 1);
        // If one point has a place, every record carries the reference field, holding 0 for points
        // without one.
        bool anyPlace = false;
        for (const Point& p : s.points)
            anyPlace = anyPlace || p.place != PointPlace::None;
        // Flag bits: 0x1 references present, 0x2 strings, (refBytes - 2) & 3 from bit 2, and 0x10
        // for pointCityRecords. That last flag alone does not change what IndexCity writes.
        std::uint32_t flags = (anyPlace ? 0x1 : 0) | (strings ? 0x2 : 0) | ((refBytes - 2u) & 3) << 2 |
                              (s.pointCityRecords ? 0x10 : 0);
        ByteVector body;
        for (std::size_t i : pointOrder) {
            const Point& p = s.points[i];
            Put(body, p.map, w1);
            Put(body, p.index, 1);
            Put(body, p.subdivision, 2);
            Put(body, LabelOf(p.map, p.name), 3);
            if (anyPlace) {
                std::uint64_t reference = 0;
                switch (p.place) {
                case PointPlace::None:
                    break;
                // A tile city is cited by its number in the tile, with the top-bit mark.
                case PointPlace::TileCity:
                    reference = mark | p.placeNumber;
                    break;
                // An index city's placeNumber is a position in cities and is turned into its
                // section-5 record; at() throws if that position does not exist.
                case PointPlace::IndexCity:
                    reference = mark | m_layout.cityRecord.at(p.placeNumber);
                    break;
                case PointPlace::Region:
                    reference = p.placeNumber;
                    break;
                // A country gets 0x4000 added, the same marking city places use.
                case PointPlace::Country:
                    reference = p.placeNumber | 0x4000;
                    break;
                }
                Put(body, reference, refBytes);
            }
            if (strings)
                Put(body, StringOf(p.name), w2);
            pointNames.push_back(p.name);
        }
        // Record size: map, 1-byte index, 2-byte subdivision and 3-byte label, then the optional
        // reference and string.
        Section(11, body,
                static_cast<std::uint16_t>(w1 + 6 + (anyPlace ? refBytes : 0) + (strings ? w2 : 0)), flags);
    }

    // Point groups (9) and subtypes (10): by type, subtype and name.
    std::vector<std::size_t> subtypeOrder;
    {
        // A point's group is its group field, or its type when that is 0.
        const auto group = [&](const Point& p) { return p.group != 0 ? p.group : p.type; };
        const std::vector<std::size_t> order = SortedBy(s.points.size(), [&](std::size_t i) {
            return std::make_tuple(group(s.points[i]), s.points[i].subtype, s.points[i].name);
        });
        // Sizing for twice the point count frees the top bit for the run mark: 100 points give
        // Bytes(200) = 1 and a mark of 0x80, above every record number.
        const std::uint32_t width = Bytes(2 * std::uint64_t{s.points.size()});
        const std::uint64_t run = std::uint64_t{1} << (8 * width - 1);
        ByteVector section10;
        ByteVector section9;
        // A section-9 record is a group byte plus the width of a section-10 position.
        const std::uint32_t w10 = 1 + Bytes(s.points.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const Point& p = s.points[order[k]];
            const Point* before = k > 0 ? &s.points[order[k - 1]] : nullptr;
            // Section 9 gets one record per group, at the group's first entry in section 10: the
            // group byte, then that entry's 1-based position k + 1.
            if (before == nullptr || group(*before) != group(p)) {
                section9.push_back(group(p));
                Put(section9, k + 1, w10 - 1);
            }
            // Marks the first entry of each run of equal group, subtype and name.
            const bool first = before == nullptr || before->subtype != p.subtype || before->name != p.name ||
                               group(*before) != group(p);
            section10.push_back(p.subtype);
            Put(section10, m_layout.pointRecord[order[k]] | (first ? run : 0), width);
        }
        Section(9, section9, static_cast<std::uint16_t>(w10), 0);
        Section(10, section10, 0, 0);
        // Kept for the per-map blocks, which cite section-10 positions.
        subtypeOrder = order;
    }

    // Prefix indexes (8, 12) and the subsections of section 17.
    if (s.prefixIndexes) {
        std::uint16_t size = 0;
        const ByteVector section8 = PrefixIndex(streetNames, 4, s.prefixSpacing, &size);
        Section(8, section8, size, 4u << 8 | s.prefixSpacing);
        const ByteVector section12 = PrefixIndex(pointNames, 4, s.prefixSpacing, &size);
        Section(12, section12, size, 4u << 8 | s.prefixSpacing);
        std::vector<std::string> cityNames;
        for (std::size_t i : cityOrder)
            cityNames.push_back(s.cities[i].name);
        ByteVector section17;
        std::uint32_t subsection = 0;
        // Empty lists get no subsection. The others are numbered 1, 2, 3 in the order added, and
        // the number is ORed into the flags of the list's own section at the given shift, so with
        // no cities, points get 1 and streets 2. This must follow the Section calls for 5, 7 and
        // 11, which overwrite flags.
        const auto add = [&](const std::vector<std::string>& list, std::uint32_t prefix, int section, unsigned shift) {
            if (list.empty())
                return;
            const ByteVector sub = Subsection(list, prefix);
            section17.insert(section17.end(), sub.begin(), sub.end());
            m_layout.sectionFlags[section] |= ++subsection << shift;
        };
        // City prefixes are 2 bytes, taken in section-5 order.
        add(cityNames, 2, 5, 5);
        add(pointNames, 4, 11, 5);
        add(streetNames, 4, 7, 2);
        Section(17, section17, 0, 0);
    }

    // Regions and countries by map and number (13, 14): their string offsets.
    if (strings) {
        // Sections 13 and 14 exist only with strings; their records go by map and number.
        const std::vector<std::size_t> regionOrder = SortedBy(
            s.regions.size(), [&](std::size_t i) { return Key{s.regions[i].map, s.regions[i].number}; });
        m_layout.regionRecord = Numbers(regionOrder, s.regions.size());
        ByteVector body;
        for (std::size_t i : regionOrder) {
            Put(body, s.regions[i].map, w1);
            Put(body, s.regions[i].number, 2);
            Put(body, s.regions[i].country, 2);
            Put(body, StringOf(s.regions[i].name), w2);
        }
        Section(13, body, static_cast<std::uint16_t>(w1 + 4 + w2), 0);
        const std::vector<std::size_t> countryOrder = SortedBy(
            s.countries.size(), [&](std::size_t i) { return Key{s.countries[i].map, s.countries[i].number}; });
        m_layout.countryRecord = Numbers(countryOrder, s.countries.size());
        ByteVector countries;
        for (std::size_t i : countryOrder) {
            Put(countries, s.countries[i].map, w1);
            Put(countries, s.countries[i].number, 2);
            Put(countries, StringOf(s.countries[i].name), w2);
        }
        Section(14, countries, static_cast<std::uint16_t>(w1 + 2 + w2), 0);
    } else {
        // Without strings, regions and countries have no section-13 or section-14 record, so every
        // entry is 0.
        m_layout.regionRecord.assign(s.regions.size(), 0);
        m_layout.countryRecord.assign(s.countries.size(), 0);
    }

    // Section 15 and its decoding table.
    Section(15, section15, 0, s.strings == Strings::Compressed ? 1 : 0);
    // The decoding table is written only for compressed strings, the same case in which section
    // 15's flag is 1.
    if (s.strings == Strings::Compressed)
        Section(16, DecodingTable(), 1, 0);

    // Region names (23) and countries (24), by name; their indexes (28, 29) one record a name;
    // the lists by country and region (25, 26, 27).
    const std::vector<std::size_t> regionNames = SortedBy(s.regions.size(), [&](std::size_t i) {
        return std::make_tuple(s.regions[i].name, s.regions[i].map, s.regions[i].number);
    });
    const std::vector<std::size_t> countryNames = SortedBy(s.countries.size(), [&](std::size_t i) {
        return std::make_tuple(s.countries[i].name, s.countries[i].map, s.countries[i].number);
    });
    // Starting at 0 means regions and countries whose part is skipped keep 0.
    m_layout.regionNameRecord.assign(s.regions.size(), 0);
    m_layout.countryNameRecord.assign(s.countries.size(), 0);
    m_layout.regionIndexRecord.assign(s.regions.size(), 0);
    m_layout.countryIndexRecord.assign(s.countries.size(), 0);
    // The width of a section-5 record number, used by sections 25, 27, 28 and 29.
    const std::uint32_t w5 = Bytes(s.cities.size());

    // Section 27: cities by region; 25: cities by country.
    std::vector<std::size_t> citiesByRegion;
    std::vector<std::size_t> citiesByCountry;
    // Only cities whose place resolves to a region or country enter sections 27 and 25.
    for (std::size_t i = 0; i < s.cities.size(); ++i) {
        if (RegionOfCity(s.cities[i]) >= 0)
            citiesByRegion.push_back(i);
        if (CountryOfCity(s.cities[i]) >= 0)
            citiesByCountry.push_back(i);
    }
    // The region's position breaks ties between regions of one name, keeping each region's cities
    // together; within a region, cities go by name.
    std::stable_sort(citiesByRegion.begin(), citiesByRegion.end(), [&](std::size_t a, std::size_t b) {
        const auto ra = static_cast<std::size_t>(RegionOfCity(s.cities[a]));
        const auto rb = static_cast<std::size_t>(RegionOfCity(s.cities[b]));
        return std::make_tuple(s.regions[ra].name, ra, s.cities[a].name) <
               std::make_tuple(s.regions[rb].name, rb, s.cities[b].name);
    });
    std::stable_sort(citiesByCountry.begin(), citiesByCountry.end(), [&](std::size_t a, std::size_t b) {
        const auto ca = static_cast<std::size_t>(CountryOfCity(s.cities[a]));
        const auto cb = static_cast<std::size_t>(CountryOfCity(s.cities[b]));
        return std::make_tuple(s.countries[ca].name, ca, s.cities[a].name) <
               std::make_tuple(s.countries[cb].name, cb, s.cities[b].name);
    });

    if (!s.skipRegions) {
        ByteVector section23;
        ByteVector section27;
        for (std::size_t i : citiesByRegion)
            Put(section27, m_layout.cityRecord[i], w5);
        std::vector<std::size_t> firstOfName;
        for (std::size_t k = 0; k < regionNames.size(); ++k) {
            const Region& r = s.regions[regionNames[k]];
            const bool newName = k == 0 || r.name != s.regions[regionNames[k - 1]].name;
            if (newName)
                firstOfName.push_back(k);
            // The index record is the count of distinct names so far, which is the section-28
            // record for this name: names "A", "A", "B" give 1, 1, 2.
            m_layout.regionNameRecord[regionNames[k]] = static_cast<std::uint32_t>(k + 1);
            m_layout.regionIndexRecord[regionNames[k]] = static_cast<std::uint32_t>(firstOfName.size());
            Put(section23, r.map, w1);
            Put(section23, r.number, 2);
            // Section 23 has two zero bytes between the number and the label, which section 24
            // lacks.
            Put(section23, 0, 2);
            Put(section23, LabelOf(r.map, r.name) | (newName ? 0x800000u : 0), 3);
        }
        Section(23, section23, static_cast<std::uint16_t>(w1 + 7), 0);
        Section(27, section27, static_cast<std::uint16_t>(w5), 0);
        ByteVector section28;
        const std::uint32_t w23 = Bytes(regionNames.size());
        const std::uint32_t w21 = Bytes(byRegion.size());
        const auto firstStreetOfRegion =
            FirstOf(byRegion, [&](std::size_t i) { return RegionOfCity(s.cities[*s.streets[i].city]); });
        const auto firstCityOfRegion = FirstOf(citiesByRegion, [&](std::size_t i) { return RegionOfCity(s.cities[i]); });
        // One record per distinct name, for the first region of that name in section-23 order. It
        // holds that region's section-23 record, its string when strings are on, and its first
        // street in 21 and first city in 27, each 0 when there is none.
        for (std::size_t k : firstOfName) {
            const std::size_t region = regionNames[k];
            Put(section28, k + 1, w23);
            if (strings)
                Put(section28, StringOf(s.regions[region].name), w2);
            Put(section28, Lookup(firstStreetOfRegion, static_cast<std::int64_t>(region)), w21);
            Put(section28, Lookup(firstCityOfRegion, static_cast<std::int64_t>(region)), w5);
        }
        // Flags 0x2 and 0x4 are always set, and 0x1 is added with strings; the size is the sum of
        // the fields.
        Section(28, section28, static_cast<std::uint16_t>(w23 + (strings ? w2 : 0) + w21 + w5),
                (strings ? 0x1 : 0) | 0x2 | 0x4);
    }

    if (!s.skipCountries) {
        ByteVector section24;
        ByteVector section25;
        for (std::size_t i : citiesByCountry)
            Put(section25, m_layout.cityRecord[i], w5);
        std::vector<std::size_t> firstOfName;
        for (std::size_t k = 0; k < countryNames.size(); ++k) {
            const Country& c = s.countries[countryNames[k]];
            const bool newName = k == 0 || c.name != s.countries[countryNames[k - 1]].name;
            if (newName)
                firstOfName.push_back(k);
            m_layout.countryNameRecord[countryNames[k]] = static_cast<std::uint32_t>(k + 1);
            m_layout.countryIndexRecord[countryNames[k]] = static_cast<std::uint32_t>(firstOfName.size());
            Put(section24, c.map, w1);
            Put(section24, c.number, 2);
            Put(section24, LabelOf(c.map, c.name) | (newName ? 0x800000u : 0), 3);
        }
        Section(24, section24, static_cast<std::uint16_t>(w1 + 5), 0);
        Section(25, section25, static_cast<std::uint16_t>(w5), 0);
        // Section 26: the region index records of each country.
        ByteVector section26;
        // Pairs of a country's position and a region's section-28 record; the list stays empty
        // when regions are skipped.
        std::vector<std::pair<std::size_t, std::uint32_t>> regionsByCountry;
        if (!s.skipRegions)
            for (std::size_t i = 0; i < s.regions.size(); ++i) {
                const int country = CountryIndex(s.regions[i].map, s.regions[i].country);
                if (country >= 0)
                    regionsByCountry.push_back({static_cast<std::size_t>(country), m_layout.regionIndexRecord[i]});
            }
        // Sorting by country name, country position and then record keeps each country's regions
        // together, in section-28 order.
        std::sort(regionsByCountry.begin(), regionsByCountry.end(), [&](const auto& a, const auto& b) {
            return std::make_tuple(s.countries[a.first].name, a.first, a.second) <
                   std::make_tuple(s.countries[b.first].name, b.first, b.second);
        });
        const std::uint32_t w28 = Bytes(s.regions.size());
        for (const auto& entry : regionsByCountry)
            Put(section26, entry.second, w28);
        // Section 26 is written only with regions; otherwise it stays empty.
        if (!s.skipRegions)
            Section(26, section26, static_cast<std::uint16_t>(w28), 0);
        ByteVector section29;
        const std::uint32_t w24 = Bytes(countryNames.size());
        const std::uint32_t w22 = Bytes(byCountry.size());
        const auto firstStreetOfCountry =
            FirstOf(byCountry, [&](std::size_t i) { return CountryOfCity(s.cities[*s.streets[i].city]); });
        const auto firstCityOfCountry =
            FirstOf(citiesByCountry, [&](std::size_t i) { return CountryOfCity(s.cities[i]); });
        for (std::size_t k : firstOfName) {
            const std::size_t country = countryNames[k];
            Put(section29, k + 1, w24);
            if (strings)
                Put(section29, StringOf(s.countries[country].name), w2);
            Put(section29, Lookup(firstStreetOfCountry, static_cast<std::int64_t>(country)), w22);
            Put(section29, Lookup(firstCityOfCountry, static_cast<std::int64_t>(country)), w5);
        }
        Section(29, section29, static_cast<std::uint16_t>(w24 + (strings ? w2 : 0) + w22 + w5),
                (strings ? 0x1 : 0) | 0x2 | 0x4);
    }

    // The file: header, sections in number order, then the per-map blocks.
    const std::uint32_t headerSize = std::max<std::uint32_t>(s.headerLength, 29);
    // The header buffer takes headerLength bytes but never fewer than 29, where the section
    // directory starts.
    ByteVector out(headerSize, 0);
    // The length field holds headerLength as given, even when the buffer was enlarged to 29.
    PutAt(out, 0, s.headerLength, 2);
    std::memcpy(out.data() + 2, "KORVEL MDR", 10);
    PutAt(out, 12, s.version, 2);
    PutAt(out, 14, 2006, 2);
    out[16] = 5;
    out[17] = 17;
    PutAt(out, 23, s.sortId, 2);
    PutAt(out, 25, s.sortSubId, 2);
    // Directory entries follow one another from byte 29. Most take 14 bytes: offset, length,
    // 2-byte record size, 4-byte flags. Sections 10 and 17 take 12, with no record size; section
    // 15 takes 9, with 1-byte flags. All 29 entries end at 29 + 26 × 14 + 2 × 12 + 9 = 426.
    std::uint32_t entry = 29;
    for (int number = 1; number <= 29; ++number) {
        const std::uint32_t entrySize = number == 10 || number == 17 ? 12 : number == 15 ? 9 : 14;
        const ByteVector& body = m_bodies[number];
        // Every body is appended in number order whatever the header holds, and the layout records
        // its real offset and length.
        const auto offset = static_cast<std::uint32_t>(out.size());
        m_layout.sectionOffset[number] = offset;
        m_layout.sectionLength[number] = static_cast<std::uint32_t>(body.size());
        out.insert(out.end(), body.begin(), body.end());
        // Only entries that fit in the header are written; a shorter header leaves later bodies in
        // the file but unlisted. An empty section is listed with offset 0.
        if (entry + entrySize <= headerSize) {
            PutAt(out, entry, body.empty() ? 0 : offset, 4);
            PutAt(out, entry + 4, body.size(), 4);
            const std::uint32_t flags = m_layout.sectionFlags[number];
            if (entrySize == 14) {
                PutAt(out, entry + 8, m_layout.recordSize[number], 2);
                PutAt(out, entry + 10, flags, 4);
            } else if (entrySize == 12) {
                PutAt(out, entry + 8, flags, 4);
            } else {
                out[entry + 8] = static_cast<std::uint8_t>(flags);
            }
        }
        entry += entrySize;
    }

    if (s.perMapBlocks) {
        const std::uint32_t w11 = Bytes(s.points.size());
        // Each map's records, by position, in their order: one pass over each table.
        const auto byMap = [&](std::size_t n, auto mapOf) {
            // Indexed by map number with slot 0 unused; items whose map lies outside 1 to mapCount
            // go into no block.
            std::vector<std::vector<std::size_t>> of(std::size_t{mapCount} + 1);
            for (std::size_t i = 0; i < n; ++i)
                if (const std::uint32_t map = mapOf(i); map >= 1 && map <= mapCount)
                    of[map].push_back(i);
            return of;
        };
        const auto pointsOf = byMap(s.points.size(), [&](std::size_t i) { return s.points[i].map; });
        const auto subtypesOf = byMap(subtypeOrder.size(), [&](std::size_t k) { return s.points[subtypeOrder[k]].map; });
        const auto streetsOf = byMap(s.streets.size(), [&](std::size_t i) { return s.streets[i].map; });
        const auto citiesOf = byMap(s.cities.size(), [&](std::size_t i) { return s.cities[i].map; });
        const auto zipsOf = byMap(s.zips.size(), [&](std::size_t i) { return s.zips[i].map; });
        for (std::uint32_t map = 1; map <= mapCount; ++map) {
            const auto blockStart = static_cast<std::uint32_t>(out.size());
            m_layout.blockOffset.push_back(blockStart);
            // Patches this block's offset into the map's section-1 record.
            PutAt(out, m_layout.sectionOffset[1] + 8 * (map - 1) + 4, blockStart, 4);
            // The fixed part is 62 bytes: the block length at 0, then list slots of 8 bytes
            // (offset and count) at 2, 14, 22, 30, 38, 46 and 54, and one of 4 bytes (offset only)
            // at 10.
            ByteVector block(62, 0);
            // The offset written is the block's size so far, which is where the list starts within
            // the block; the numbers are sorted ascending before they are written.
            const auto list = [&](std::size_t at, bool withCount, std::vector<std::uint32_t> numbers,
                                  std::uint32_t width) {
                std::sort(numbers.begin(), numbers.end());
                PutAt(block, at, block.size(), 4);
                if (withCount)
                    PutAt(block, at + 4, numbers.size(), 4);
                for (std::uint32_t n : numbers)
                    Put(block, n, width);
            };
            std::vector<std::uint32_t> points, subtypes, streets, cities, zips, byCityList, byRegionList,
                byCountryList;
            for (std::size_t i : pointsOf[map])
                points.push_back(m_layout.pointRecord[i]);
            for (std::size_t k : subtypesOf[map])
                subtypes.push_back(static_cast<std::uint32_t>(k + 1));
            for (std::size_t i : streetsOf[map]) {
                streets.push_back(m_layout.streetRecord[i]);
                // A 0 means the street is not in that list, so it is left out.
                if (m_layout.byCityRecord[i] != 0)
                    byCityList.push_back(m_layout.byCityRecord[i]);
                if (m_layout.byRegionRecord[i] != 0)
                    byRegionList.push_back(m_layout.byRegionRecord[i]);
                if (m_layout.byCountryRecord[i] != 0)
                    byCountryList.push_back(m_layout.byCountryRecord[i]);
            }
            for (std::size_t i : citiesOf[map])
                cities.push_back(m_layout.cityRecord[i]);
            for (std::size_t i : zipsOf[map])
                zips.push_back(m_layout.zipRecord[i]);
            list(2, true, points, w11);
            list(10, false, subtypes, w11);
            list(14, true, streets, Bytes(s.streets.size()));
            list(22, true, cities, Bytes(s.cities.size()));
            list(30, true, zips, Bytes(s.zips.size()));
            list(38, true, byCityList, Bytes(byCity.size()));
            list(46, true, byRegionList, Bytes(byRegion.size()));
            list(54, true, byCountryList, Bytes(byCountry.size()));
            // Written last, once every list is in place: the block's total length.
            PutAt(block, 0, block.size(), 2);
            out.insert(out.end(), block.begin(), block.end());
        }
    }
    return out;
}

} // namespace

// Gives the fewest bytes, from 1 to 8, that hold the value: 0 and 255 give 1, 256 gives 2, 0x10000
// gives 3.
std::uint32_t Bytes(std::uint64_t value)
{
    std::uint32_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0)
        ++n;
    return n;
}

// The low bits mark the width. Up to 127 it is 1 byte of e * 2 + 1; up to 0x3FFF, 2 bytes of e * 4
// + 2; up to 0x1FFFFF, 3 bytes of e * 8 + 4; above that, 4 bytes of e * 8. For example, e = 200
// gives 802 = 0x322, stored as 22 03.
std::vector<std::uint8_t> Section17Length(std::uint32_t e)
{
    ByteVector out;
    if (e < 128)
        Put(out, e * 2 + 1, 1);
    else if (e <= 0x3FFF)
        Put(out, e * 4 + 2, 2);
    else if (e <= 0x1FFFFF)
        Put(out, e * 8 + 4, 3);
    else
        Put(out, std::uint64_t{e} * 8, 4);
    return out;
}

// Without a caller's layout a local one is filled and dropped. A given layout is reset first
// because the builder adds to it, so stale labels or block offsets would remain.
std::vector<std::uint8_t> BuildMdr(const MdrSpec& spec, MdrLayout* layout)
{
    MdrLayout own;
    MdrLayout& target = layout != nullptr ? *layout : own;
    target = MdrLayout{};
    return Builder(spec, target).Build();
}

// Makes one tile per map from base whose label section holds the same labels, at the same offsets,
// as the index.
std::map<std::uint32_t, tiletest::TileSpec> BuildMdrTiles(const MdrSpec& spec, const tiletest::TileSpec& base)
{
    MdrLayout layout;
    BuildMdr(spec, &layout);
    std::map<std::uint32_t, tiletest::TileSpec> tiles;
    for (std::uint32_t map = 1; map <= spec.mapIds.size(); ++map) {
        tiletest::TileSpec tile = base;
        tile.tre.mapNumber = spec.mapIds[map - 1];
        tiletest::LblSpec lbl;
        lbl.encoding = 9;
        lbl.codePage = spec.codePage;
        lbl.sortId = spec.sortId;
        lbl.sortSubId = spec.sortSubId;
        // The labels again, in the order the index builder laid them out.
        tiletest::LabelData data;
        // layout.label is ordered by (map, name); sorting this map's pairs by offset replays the
        // adds in build order, and any offset that comes out different throws logic_error.
        std::vector<std::pair<std::uint32_t, std::string>> ordered;
        for (const auto& [key, offset] : layout.label)
            if (key.first == map)
                ordered.push_back({offset, key.second});
        std::sort(ordered.begin(), ordered.end());
        for (const auto& [offset, name] : ordered)
            if (data.Add(tiletest::EightBitText(name)) != offset)
                throw std::logic_error("the tile's labels moved");
        lbl.labelData = data.Bytes();
        const auto grow = [](auto& table, std::size_t n) {
            if (table.size() < n)
                table.resize(n);
        };
        // Tables are indexed by number - 1 and grown up to the highest number, so numbers that are
        // never used keep default entries.
        for (const Country& c : spec.countries)
            if (c.map == map) {
                grow(lbl.countries, c.number);
                lbl.countries[c.number - 1u] = layout.label.at({map, c.name});
            }
        for (const Region& r : spec.regions)
            if (r.map == map) {
                grow(lbl.regions, r.number);
                // A region entry pairs its country number with its label.
                lbl.regions[r.number - 1u] = {r.country, layout.label.at({map, r.name})};
            }
        for (const City& c : spec.cities)
            if (c.map == map) {
                grow(lbl.cities, c.number);
                tiletest::CityRecord record;
                record.label = layout.label.at({map, c.name});
                record.place = c.place;
                lbl.cities[c.number - 1u] = record;
            }
        for (const Zip& z : spec.zips)
            if (z.map == map) {
                grow(lbl.postalCodes, z.number);
                lbl.postalCodes[z.number - 1u] = layout.label.at({map, z.name});
            }
        tile.lbl = lbl;
        tiles[map] = tile;
    }
    return tiles;
}

// Builds a one-description sort file for the index's sort ids and code page; wideSort adds flag
// 0x400.
std::vector<std::uint8_t> ByteOrderSrt(const MdrSpec& spec)
{
    tiletest::SrtSpec srt;
    srt.descriptions[0].sortId = spec.sortId;
    srt.descriptions[0].subId = spec.sortSubId;
    srt.descriptions[0].codePage = spec.codePage;
    if (spec.wideSort)
        srt.descriptions[0].flags |= 0x400;
    tiletest::SortCollation collation;
    // Bytes 1 to 255 get weights {b, 0, 0}, so the order follows byte values; byte 0 keeps the
    // collation's default entry.
    for (int b = 1; b < 256; ++b)
        collation.characters[static_cast<std::uint8_t>(b)].weights = {
            tiletest::SortWeights{static_cast<std::uint16_t>(b), 0, 0}};
    srt.collations[0] = collation;
    return tiletest::BuildSrt(srt);
}

// A two-map index with every kind of table, used as the default small index.
MdrSpec SmallIndex()
{
    MdrSpec spec;
    spec.mapIds = {0x00200181, 0x00200305};
    spec.countries = {{1, 1, "Avelland"}, {2, 1, "Borvia"}, {2, 2, "Carsk"}};
    spec.regions = {{1, 1, 1, "Dunmere"}, {1, 2, 1, "Eastfold"}, {2, 1, 1, "Fenwick"}};
    // Harrowgate's place 0x4002 has bit 0x4000 set, so it names country 2 of map 2 directly; the
    // other cities name a region by number.
    spec.cities = {{1, 1, "Glenhaven", 1}, {1, 2, "Old Main", 2}, {2, 1, "Harrowgate", 0x4002},
                   {2, 2, "Ivybridge", 1}};
    spec.zips = {{1, 1, "10115"}, {2, 1, "20417"}};
    // Groups 2 to 8 hold the types 0x2A to 0x30.
    spec.points = {
        {1, 1, 1, "Juniper Inn", 0x2B, 1, PointPlace::TileCity, 2, 3},
        {1, 2, 1, "Kestrel Fuel", 0x2F, 1, PointPlace::TileCity, 1, 7},
        {2, 1, 1, "Lantern Cafe", 0x2A, 3, PointPlace::Region, 1, 2},
        {2, 2, 1, "Mill Museum", 0x2C, 2, PointPlace::Country, 2, 4},
        {2, 3, 1, "North Park", 0x2C, 2, PointPlace::None, 0, 4},
    };
    spec.streets = {{1, "Old Main", 1, 4, 0}, {1, "Quarry Lane", 0, 0, 0}, {2, "River Road", 2, 0, 0},
                    {2, "Station Street", 3, 0, 0}, {2, "Tannery Row", std::nullopt, 0, 0}};
    // With this set, every street record carries its extra byte field.
    spec.streetBytes = true;
    return spec;
}

} // namespace mdrtest
