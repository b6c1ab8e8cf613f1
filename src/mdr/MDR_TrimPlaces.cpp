// Cities (section 5), regions and countries by name (23, 24) with their name indexes (28, 29),
// and the grouping lists: cities by country (25), region names by country (26), cities by
// region (27).

#include "mdb/MDB_Mdr.h"
#include "mdr/MDR_TrimWork.h"

#include <algorithm>

namespace mdr {

namespace {

// One city record's output fields, held back until the next different name is seen, because that
// name's street reference decides whether these records keep their own reference.
struct PendingCity_t {
    std::uint32_t map = 0;
    std::uint32_t cityNumber = 0;
    std::uint32_t label = 0;
    std::uint32_t reference = 0;
};

// The largest number of a table's lists.
template <class Table>
std::uint32_t Largest(const Table& table)
{
    // Every list is filled with numbers that only grow (city numbers v, region numbers i + 1), so
    // its last entry is its largest; an empty table, or one with only empty lists, gives 0.
    std::uint32_t largest = 0;
    for (const auto& entry : table)
        if (!entry.second.empty())
            largest = std::max(largest, entry.second.back());
    return largest;
}

// The numbers listed under a key, none when it has no list.
template <class Table>
std::uint32_t CountOf(const Table& table, const typename Table::key_type& key)
{
    const auto found = table.find(key);
    return found == table.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
}

// Writes the numbers listed under key at the given width, in list order; a key without a list
// writes nothing.
template <class Table>
void WriteList(TrimWork_t& w, const Table& table, const typename Table::key_type& key, unsigned width)
{
    const auto found = table.find(key);
    if (found != table.end())
        for (std::uint32_t number : found->second)
            w.WriteNumber(number, width);
}

// One written region or country index record, held until the next is known.
struct IndexRecord_t {
    // One-based position, in the kept name records, of the first kept name of this index record's
    // range.
    std::uint32_t first = 0;    // G
    std::uint32_t streets = 0;  // J
    std::uint32_t cities = 0;   // first position in the cities list
    std::uint32_t regions = 0;  // first position in the region-names list (countries)
    std::uint32_t prefix = 0;
    bool tookGroup = false;     // its prefix start took one group's count
};

// The running prefix start of the region and country indexes over the groups' prefix counts.
class PrefixStarts_t {
public:
    // Holds only a reference to the counts, so the vector must outlive this object; starts are
    // one-based.
    explicit PrefixStarts_t(const std::vector<std::uint32_t>& counts) : m_counts(counts) {}
    // Returns the current start and moves past the next group's count; with counts {3, 5, 2} the
    // calls return 1, 4 and 9, and a fourth call raises Assert_t.
    std::uint32_t Take(const char* sourceFile, int line)
    {
        if (m_next >= m_counts.size())
            throw Assert_t(sourceFile, line);
        const std::uint32_t start = m_start;
        m_start += m_counts[m_next++];
        return start;
    }
    // Undoes the latest Take: with counts {3, 5} after two Takes the start is 9; GiveBack sets it
    // back to 4, so the next Take returns 4 again.
    void GiveBack(const char* sourceFile, int line)
    {
        if (m_next == 0)
            throw Assert_t(sourceFile, line);
        m_start -= m_counts[--m_next];
    }

private:
    const std::vector<std::uint32_t>& m_counts;
    std::size_t m_next = 0;
    std::uint32_t m_start = 1;
};

// The width of the prefix-start field: enough for 1 + every group's count but the last's.
unsigned PrefixWidth(const std::vector<std::uint32_t>& counts)
{
    // With no groups there is no prefix field, and the record sizes leave it out.
    if (counts.empty())
        return 0;
    // The sum starts at 1 because starts are one-based, and the last count is left out because no
    // start follows it; counts {3, 5, 2} need room for 1 + 3 + 5 = 9.
    std::uint64_t sum = 1;
    for (std::size_t i = 0; i + 1 < counts.size(); ++i)
        sum += counts[i];
    return Bytes1(sum);
}

// The kept records of a name section (23 or 24), and the kept records of its index (28 or 29):
// those whose range of name records holds a kept one; their street numbers start groups.
template <class ReadName, class ReadIndex>
void CollectNames(TrimWork_t& w, int names, int index, std::vector<std::uint32_t>& keptNames,
                  std::vector<std::uint32_t>& keptIndex, ReadName readName, ReadIndex readIndex)
{
    w.CheckSection(names);
    w.CheckSection(index);
    keptNames.clear();
    keptIndex.clear();
    const std::uint32_t nameCount = w.m_in.Count(names);
    // A name record is kept when its map number is nonzero, inside the renumber table, and
    // renumbered to a nonzero map; r only grows, so keptNames is ascending, which lower_bound
    // below requires.
    for (std::uint32_t r = 1; r <= nameCount; ++r) {
        const std::uint32_t map = readName(r);
        if (map != 0 && map < w.m_renumber.size() && w.m_renumber[map] != 0)
            keptNames.push_back(r);
    }
    const std::uint32_t indexCount = w.m_in.Count(index);
    // Index record i covers name records from its own first up to, but not including, the next
    // record's first; the last covers up to nameCount.
    std::pair<std::uint32_t, std::uint32_t> current = indexCount != 0 ? readIndex(1) : std::make_pair(0u, 0u);
    for (std::uint32_t i = 1; i <= indexCount; ++i) {
        // With nameCount 10 and index firsts 1, 4 and 8, record 2 covers names 4 to 7 and record 3
        // covers 8 to 10 (end 11).
        const std::uint64_t end = i < indexCount ? readIndex(i + 1).first : std::uint64_t{nameCount} + 1;
        // The first kept name at or after the range start; the index record is kept only when that
        // name lies before end.
        const auto kept = std::lower_bound(keptNames.begin(), keptNames.end(), current.first);
        if (kept != keptNames.end() && *kept < end) {
            keptIndex.push_back(i);
            w.m_groupStarts.push_back(current.second);
        }
        if (i < indexCount)
            current = readIndex(i + 1);
    }
}

} // namespace

void TrimWork_t::WriteCities()
{
    CheckSection(5);
    CheckSection(20);
    const std::uint32_t flags = m_in.Flags(5);
    const std::vector<std::uint32_t> kept = KeptList(ListCities);
    m_kept20 = KeptList(ListStreetsByCity);
    // Kept cities require bit 0x8 of the source section's flags; without it a non-empty list
    // raises Assert_t.
    if (!kept.empty() && (flags & 0x8) == 0)
        throw Assert_t(GLO_HERE);
    // The low two bits give the city number's width minus one, so 1 to 4 bytes.
    const unsigned digits = (flags & 3) + 1;
    const unsigned w20 = Bytes0(m_kept20.size());
    // Each of the three variable fields is limited to four bytes; a wider one raises Assert_t.
    if (m_w1New > 4 || digits > 4 || w20 > 4)
        throw Assert_t(GLO_HERE);
    m_out.SetFlags(5, m_out.Flags(5) | 0x10);
    // The map number, the city number, a three-byte label and the street reference; with m_w1New
    // 2, digits 2 and w20 2, each record is 9 bytes.
    m_out.SetRecordSize(5, static_cast<std::uint16_t>(m_w1New + digits + 3 + w20));
    // When output section 11 has flag 0x10, a city's number becomes its new one-based position v;
    // otherwise it keeps its source number. WritePoints looks up m_cityNumbers and raises Assert_t
    // for a city not found there, so this pass must come first.
    const bool renumbered = (m_out.Flags(11) & 0x10) != 0;
    const bool byCity = (flags & 0x100) != 0;

    std::vector<PendingCity_t> pending;
    // Writes the held records in order and empties the list.
    const auto writePending = [&] {
        for (const PendingCity_t& city : pending) {
            WriteNumber(city.map, m_w1New);
            WriteNumber(city.cityNumber, digits);
            WriteNumber(city.label, 3);
            WriteNumber(city.reference, w20);
        }
        pending.clear();
    };
    PrefixCollector_t prefixes(Sort(), 2);
    std::array<char, 152> name{};
    // The text, region and country of the previous kept city; a change starts a new group.
    std::optional<std::tuple<Key_t, Key_t, Key_t>> previous;
    std::size_t streets = 0;
    std::uint32_t v = 0;
    for (std::uint32_t n : kept) {
        ++v;
        MDB_mdr_city_type city{};
        if (MDB_read_mdr_section5_record(&m_src, &city, n) != 0)
            throw Exception_t(GLO_HERE, "city " + std::to_string(n) + " cannot be read");
        // Group starts are recorded only when section 20 has content.
        if (m_in.Length(20) != 0)
            m_groupStarts.push_back(city.section20);
        m_cityNumbers[n] = renumbered ? v : city.city_number;
        Key_t text = 0, region = 0, country = 0;
        if (MDB_resolve_place_ref(&m_src, city.map_number, n, &text, &region, &country, true) != 0)
            throw Exception_t(GLO_HERE, "the place of city " + std::to_string(n) + " cannot be resolved");
        if (!m_wideSort) {
            if (!StringText(text, name))
                throw Exception_t(GLO_HERE, "the name of city " + std::to_string(n) + " cannot be read");
            prefixes.Add(name.data(), v);
        }
        std::uint32_t reference = 0;
        // The reference is the one-based position of the first kept street at or after
        // city.section20. The cursor only moves forward across cities. With m_kept20 {3, 7, 12},
        // section20 7 gives reference 2, and section20 13 runs past the end and gives 0.
        if (byCity && city.section20 != 0) {
            while (streets < m_kept20.size() && m_kept20[streets] < city.section20)
                ++streets;
            reference = streets < m_kept20.size() ? static_cast<std::uint32_t>(streets + 1) : 0;
        }
        // Only the low 22 bits of the source label are carried over; bit 0x800000 is set below for
        // the first city of a group.
        std::uint32_t label = city.label & 0x3FFFFF;
        const std::tuple<Key_t, Key_t, Key_t> key{text, region, country};
        if (!previous || *previous != key) {
            // Only the first city of each name, region and country enters the grouping lists, so
            // repeated records of one place are listed once.
            if (!m_countrySkipped)
                m_countryCities[country].push_back(v);
            if (!m_regionSkipped)
                m_regionCities[{country, region}].push_back(v);
            label |= 0x800000;
            // A name whose streets start where the next name's do has none of its own.
            if (!pending.empty() && pending.front().reference == reference) {
                // Every held record must share the reference, or Assert_t is raised. For example,
                // held cities with reference 4, followed by a new name that also has reference 4,
                // all drop their reference to 0.
                for (PendingCity_t& earlier : pending) {
                    if (earlier.reference != reference)
                        throw Assert_t(GLO_HERE);
                    earlier.reference = 0;
                }
            }
            // Records are written only once the next name is known, so the clearing above can
            // still change them.
            writePending();
            previous = key;
        }
        // The record keeps the source city number, not v.
        pending.push_back({NewMap(city.map_number), city.city_number, label, reference});
        Progress();
    }
    // The last group is written as it stands; no later name can clear its reference.
    writePending();
    if (prefixes.Size() != 0) {
        const unsigned subsection =
            AddSubsection(static_cast<std::uint32_t>(kept.size()), 2, 2, std::move(prefixes.Entries()));
        // The subsection number goes into section 5's flags from bit 5 upward.
        m_out.SetFlags(5, m_out.Flags(5) | subsection << 5);
    }
}

// ---- Regions ----

void TrimWork_t::CollectRegions()
{
    // Region names keep their map number for the keep test; index records give their first name
    // and their section-21 street start. A name that cannot be read raises Assert_t.
    CollectNames(
        *this, 23, 28, m_kept23, m_kept28,
        [this](std::uint32_t r) {
            MDB_mdr_region_name_type record{};
            if (MDB_read_mdr_section23_record(&m_src, &record, r) != 0)
                throw Assert_t(GLO_HERE);
            return record.map_number;
        },
        [this](std::uint32_t i) {
            MDB_mdr_region_index_type record{};
            if (MDB_read_mdr_section28_record(&m_src, &record, i) != 0)
                throw Assert_t(GLO_HERE);
            return std::make_pair(record.first, record.section21);
        });
}

namespace {

// The region and country keys of a place reference of a map.
std::pair<Key_t, Key_t> Resolve(TrimWork_t& w, std::uint32_t map, std::uint32_t place, bool asAssert, const char* sourceFile,
                                 int line)
{
    Key_t city = 0, region = 0, country = 0;
    // On failure, asAssert chooses between Assert_t and an exception that names the place and the
    // map.
    if (MDB_resolve_place_ref(&w.m_src, map, place, &city, &region, &country, false) != 0) {
        if (asAssert)
            throw Assert_t(sourceFile, line);
        throw Exception_t(sourceFile, line, "place " + std::to_string(place) + " of map " + std::to_string(map) +
                                         " cannot be resolved");
    }
    // Region first, country second; the region tables are keyed the other way round.
    return {region, country};
}

// A name record (section 23 or 24) renumbered: new map number, the fields after the old one,
// the label with its first-of-a-group mark.
void WriteNameRecord(TrimWork_t& w, const std::vector<std::uint8_t>& record, unsigned labelAt, bool first)
{
    // Writes the renumbered map, copies the bytes up to the label unchanged, then writes the
    // label's low 22 bits with 0x800000 for the first of a group, and copies the rest of the
    // record unchanged.
    w.WriteMap(static_cast<std::uint32_t>(bin::GetLE(record.data(), w.m_w1)));
    w.Write(record.data() + w.m_w1, labelAt - w.m_w1);
    w.WriteNumber((bin::GetLE(record.data() + labelAt, 3) & 0x3FFFFF) | (first ? 0x800000 : 0), 3);
    w.Write(record.data() + labelAt + 3, record.size() - labelAt - 3);
}

std::uint16_t NameRecordSize(TrimWork_t& w, int section, unsigned fields)
{
    // The source record must hold the map number plus fields bytes; the output size differs only
    // by the change in map width. Size 9 with m_w1 2 and m_w1New 3 gives 10.
    const std::uint16_t size = w.m_in.RecordSize(section);
    if (size < w.m_w1 + fields)
        throw Exception_t(GLO_HERE, "section " + std::to_string(section) + " records shorter than their fields");
    return static_cast<std::uint16_t>(size + w.m_w1New - w.m_w1);
}

} // namespace

void TrimWork_t::WriteRegions()
{
    // Section 23: the kept region names, a group mark where the region changes.
    const std::uint64_t names = m_output.Position();
    // 7 covers the four bytes before the label and the three-byte label itself.
    m_out.SetRecordSize(23, NameRecordSize(*this, 23, 7));
    std::vector<std::uint8_t> record;
    std::optional<std::pair<Key_t, Key_t>> previous;
    for (std::uint32_t r : m_kept23) {
        ReadRecord(23, r, record, &m_window);
        const auto map = static_cast<std::uint32_t>(bin::GetLE(record.data(), m_w1));
        // A two-byte place number follows the map number.
        const auto place = static_cast<std::uint32_t>(bin::GetLE(record.data() + m_w1, 2));
        const std::pair<Key_t, Key_t> key = Resolve(*this, map, place, false, GLO_HERE);
        // A name starts a group when its region and country differ from the previous kept name's.
        WriteNameRecord(*this, record, m_w1 + 4, !previous || *previous != key);
        previous = key;
        Progress();
    }
    EnterSection(23, names);

    // Section 28: per kept region name, its first name record, streets, cities and prefixes.
    const unsigned w23 = Bytes1(m_kept23.size());
    const unsigned w27 = Bytes1(Largest(m_regionCities));
    const unsigned w21 = Bytes1(m_kept21.size());
    const unsigned wc = PrefixWidth(m_prefixCounts);
    const std::uint32_t sourceFlags = m_in.Flags(28);
    const bool withStreets = (sourceFlags & 0x2) != 0;
    // Bits 3 and 4 of section 28's flags are replaced by the prefix width.
    m_out.SetFlags(28, (m_out.Flags(28) & ~0x18u) | wc << 3);
    // The record size follows the field order of write below; the street field is present only
    // when source flag 0x2 is set.
    m_out.SetRecordSize(28, static_cast<std::uint16_t>(w23 + (withStreets ? w21 : 0) + w27 + wc));

    const std::uint64_t start = m_output.Position();
    std::optional<IndexRecord_t> held;
    // Records are written one step late, so that a record whose streets turn out to start where
    // the next one's do can still be cleared.
    const auto write = [&](const IndexRecord_t& region) {
        WriteNumber(region.first, w23);
        if (withStreets)
            WriteNumber(region.streets, w21);
        WriteNumber(region.cities, w27);
        WriteNumber(region.prefix, wc);
    };
    PrefixStarts_t prefixes(m_prefixCounts);
    std::size_t streets = 0;
    std::uint32_t citiesBefore = 0;
    const std::uint32_t nameCount = m_in.Count(23);
    // i + 1 becomes the region's number in the country's region-names list.
    for (std::size_t i = 0; i < m_kept28.size(); ++i) {
        const std::uint32_t w = m_kept28[i];
        MDB_mdr_region_index_type index{}, next{};
        if (MDB_read_mdr_section28_record(&m_src, &index, w) != 0)
            throw Exception_t(GLO_HERE, "region index record " + std::to_string(w) + " cannot be read");
        std::uint64_t end = std::uint64_t{nameCount} + 1;
        if (w < m_in.Count(28)) {
            if (MDB_read_mdr_section28_record(&m_src, &next, w + 1) != 0)
                throw Exception_t(GLO_HERE, "region index record " + std::to_string(w + 1) + " cannot be read");
            end = next.first;
        }
        IndexRecord_t region;
        const auto firstKept = std::lower_bound(m_kept23.begin(), m_kept23.end(), index.first);
        // CollectNames kept this index record only because a kept name lies in its range, so
        // finding none means the two passes disagree.
        if (firstKept == m_kept23.end() || *firstKept >= end)
            throw Exception_t(GLO_HERE, "region index record " + std::to_string(w) + " keeps no region name");
        // With m_kept23 {2, 5, 9} and index.first 4, the first kept name is 5, at position 2.
        region.first = static_cast<std::uint32_t>(firstKept - m_kept23.begin()) + 1;
        if (withStreets) {
            // This uses the same forward-only cursor as the city references, over section 21's
            // kept streets.
            while (streets < m_kept21.size() && m_kept21[streets] < index.section21)
                ++streets;
            region.streets = streets < m_kept21.size() ? static_cast<std::uint32_t>(streets + 1) : 0;
        }
        // The region's key, through its first name record.
        MDB_mdr_region_name_type name{};
        if (MDB_read_mdr_section23_record(&m_src, &name, index.first) != 0)
            throw Assert_t(GLO_HERE);
        // The key is read through the source's first name of the range, which need not be a kept
        // one.
        const std::pair<Key_t, Key_t> key = Resolve(*this, name.map_number, name.place, true, GLO_HERE);
        // The key is swapped to (country, region) to match the keys of m_regionCities, which
        // WriteCities fills.
        const std::pair<Key_t, Key_t> countryRegion{key.second, key.first};
        const std::uint32_t cities = CountOf(m_regionCities, countryRegion);
        // The region's start in list 27 is one past the cities of the earlier regions, or 0 when
        // it has none: counts 3, 0 and 2 give starts 1, 0 and 4.
        region.cities = cities != 0 ? citiesBefore + 1 : 0;
        citiesBefore += cities;

        // When the held record's streets start where this one's do, it has none of its own: its
        // streets and prefix go to 0, and its prefix group is given back so this record takes the
        // same start.
        if (held && held->streets == region.streets) {
            held->streets = 0;
            held->prefix = 0;
            if (held->tookGroup)
                prefixes.GiveBack(GLO_HERE);
        }
        // A prefix start is taken only for a record with streets, a narrow sort and a prefix
        // field.
        if (region.streets != 0 && !m_wideSort && wc != 0) {
            region.prefix = prefixes.Take(GLO_HERE);
            region.tookGroup = true;
        }
        if (held)
            write(*held);
        held = region;
        // This order is the order in which WriteRegionCities writes list 27, so the starts
        // computed here line up with it.
        m_regionOrder.push_back(countryRegion);
        if (!m_countrySkipped)
            m_countryRegions[countryRegion.first].push_back(static_cast<std::uint32_t>(i + 1));
        Progress();
    }
    // The last record is written unchanged, since no later record can clear it.
    if (held)
        write(*held);
    EnterSection(28, start);
}

void TrimWork_t::WriteRegionCities()
{
    // The width fits the largest city number in any region's list.
    const unsigned width = Bytes1(Largest(m_regionCities));
    m_out.SetRecordSize(27, static_cast<std::uint16_t>(width));
    // Sets bit 0x4 of section 28's flags along with writing list 27.
    m_out.SetFlags(28, m_out.Flags(28) | 0x4);
    // Lists follow the order of WriteRegions, so that pass must run first; a region with no cities
    // writes nothing.
    for (const std::pair<Key_t, Key_t>& region : m_regionOrder)
        WriteList(*this, m_regionCities, region, width);
}

// ---- Countries ----

void TrimWork_t::CollectCountries()
{
    // The same collection as for regions, over sections 24 and 29 and section 22's streets; here a
    // name that cannot be read raises an exception with a message.
    CollectNames(
        *this, 24, 29, m_kept24, m_kept29,
        [this](std::uint32_t r) {
            MDB_mdr_country_name_type record{};
            if (MDB_read_mdr_section24_record(&m_src, &record, r) != 0)
                throw Exception_t(GLO_HERE, "country name record " + std::to_string(r) + " cannot be read");
            return record.map_number;
        },
        [this](std::uint32_t i) {
            MDB_mdr_country_index_type record{};
            if (MDB_read_mdr_section29_record(&m_src, &record, i) != 0)
                throw Exception_t(GLO_HERE, "country index record " + std::to_string(i) + " cannot be read");
            return std::make_pair(record.first, record.section22);
        });
}

void TrimWork_t::WriteCountries()
{
    const std::uint64_t names = m_output.Position();
    // 5 covers the two-byte number after the map and the three-byte label.
    m_out.SetRecordSize(24, NameRecordSize(*this, 24, 5));
    std::vector<std::uint8_t> record;
    std::optional<Key_t> previous;
    for (std::uint32_t r : m_kept24) {
        ReadRecord(24, r, record, &m_window);
        const auto map = static_cast<std::uint32_t>(bin::GetLE(record.data(), m_w1));
        const auto number = static_cast<std::uint32_t>(bin::GetLE(record.data() + m_w1, 2));
        // Only the country key of the resolved place groups the names.
        const Key_t key = Resolve(*this, map, number | 0x4000, false, GLO_HERE).second;
        WriteNameRecord(*this, record, m_w1 + 2, !previous || *previous != key);
        previous = key;
        Progress();
    }
    EnterSection(24, names);

    // The region-names field is present only when regions are not skipped.
    const bool regions = !m_regionSkipped;
    const unsigned w24 = Bytes1(m_kept24.size());
    const unsigned w25 = Bytes1(Largest(m_countryCities));
    const unsigned w26 = regions ? Bytes1(Largest(m_countryRegions)) : 0;
    const unsigned w22 = Bytes1(m_kept22.size());
    const unsigned wc = PrefixWidth(m_prefixCounts);
    const bool withStreets = (m_in.Flags(29) & 0x2) != 0;
    // Bits 4 and 5 of section 29's flags are replaced by the prefix width.
    m_out.SetFlags(29, (m_out.Flags(29) & ~0x30u) | wc << 4);
    m_out.SetRecordSize(29, static_cast<std::uint16_t>(w24 + (withStreets ? w22 : 0) + w25 + w26 + wc));

    const std::uint64_t start = m_output.Position();
    std::optional<IndexRecord_t> held;
    const auto write = [&](const IndexRecord_t& country) {
        WriteNumber(country.first, w24);
        if (withStreets)
            WriteNumber(country.streets, w22);
        WriteNumber(country.cities, w25);
        if (regions)
            WriteNumber(country.regions, w26);
        WriteNumber(country.prefix, wc);
    };
    PrefixStarts_t prefixes(m_prefixCounts);
    std::size_t streets = 0;
    std::uint32_t citiesBefore = 0;
    std::uint32_t regionsBefore = 0;
    const std::uint32_t nameCount = m_in.Count(24);
    for (std::uint32_t w : m_kept29) {
        MDB_mdr_country_index_type index{}, next{};
        if (MDB_read_mdr_section29_record(&m_src, &index, w) != 0)
            throw Exception_t(GLO_HERE, "country index record " + std::to_string(w) + " cannot be read");
        std::uint64_t end = std::uint64_t{nameCount} + 1;
        if (w < m_in.Count(29)) {
            if (MDB_read_mdr_section29_record(&m_src, &next, w + 1) != 0)
                throw Exception_t(GLO_HERE, "country index record " + std::to_string(w + 1) + " cannot be read");
            end = next.first;
        }
        IndexRecord_t country;
        const auto firstKept = std::lower_bound(m_kept24.begin(), m_kept24.end(), index.first);
        if (firstKept == m_kept24.end() || *firstKept >= end)
            throw Exception_t(GLO_HERE, "country index record " + std::to_string(w) + " keeps no country name");
        // This is the same one-based position as for regions, here in m_kept24.
        country.first = static_cast<std::uint32_t>(firstKept - m_kept24.begin()) + 1;
        if (withStreets) {
            if (streets > m_kept22.size())
                throw Assert_t(GLO_HERE);
            while (streets < m_kept22.size() && m_kept22[streets] < index.section22)
                ++streets;
            country.streets = streets < m_kept22.size() ? static_cast<std::uint32_t>(streets + 1) : 0;
        }
        // A country's key is its own name.
        const Key_t key = index.string_offset;
        const std::uint32_t cities = CountOf(m_countryCities, key);
        // The country's start in list 25 works as for regions: counts 2, 0 and 4 give starts 1, 0
        // and 3.
        country.cities = cities != 0 ? citiesBefore + 1 : 0;
        citiesBefore += cities;
        if (regions) {
            const std::uint32_t regionNames = CountOf(m_countryRegions, key);
            // The start in list 26 counts the region numbers listed under the earlier countries.
            country.regions = regionNames != 0 ? regionsBefore + 1 : 0;
            regionsBefore += regionNames;
        }
        // This is the same late clearing as for regions: a record whose streets start with the
        // next one's loses its streets and prefix and gives back its group.
        if (held && held->streets == country.streets) {
            held->streets = 0;
            held->prefix = 0;
            if (held->tookGroup)
                prefixes.GiveBack(GLO_HERE);
        }
        if (country.streets != 0 && !m_wideSort && wc != 0) {
            country.prefix = prefixes.Take(GLO_HERE);
            country.tookGroup = true;
        }
        if (held)
            write(*held);
        held = country;
        // This order drives lists 25 and 26, so it must be complete before those are written.
        m_countryOrder.push_back(key);
        Progress();
    }
    if (held)
        write(*held);
    EnterSection(29, start);
}

void TrimWork_t::WriteCountryCities()
{
    const unsigned width = Bytes1(Largest(m_countryCities));
    m_out.SetRecordSize(25, static_cast<std::uint16_t>(width));
    // Sets bit 0x4 of section 29's flags along with writing list 25.
    m_out.SetFlags(29, m_out.Flags(29) | 0x4);
    for (Key_t country : m_countryOrder)
        WriteList(*this, m_countryCities, country, width);
}

void TrimWork_t::WriteCountryRegions()
{
    const unsigned width = Bytes1(Largest(m_countryRegions));
    m_out.SetRecordSize(26, static_cast<std::uint16_t>(width));
    // Sets bit 0x8 of section 29's flags along with writing list 26, again in the order of
    // WriteCountries.
    m_out.SetFlags(29, m_out.Flags(29) | 0x8);
    for (Key_t country : m_countryOrder)
        WriteList(*this, m_countryRegions, country, width);
}

} // namespace mdr
