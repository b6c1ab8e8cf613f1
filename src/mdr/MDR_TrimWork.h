#pragma once
// The trimmer's working state: the source index, the output header being built, the output
// file, the map table and the tables that one section's writer leaves for the next. The
// procedure and the shared builders are in MDR_Trimmer.cpp; the section writers in
// MDR_TrimPoints.cpp (zip codes, points, point groups and type codes), MDR_TrimPlaces.cpp
// (cities, regions, countries and their grouping lists) and MDR_TrimStreets.cpp.

#include "bin/BIN_LittleEndian.h"
#include "mdb/MDB_Collate.h"
#include "mdb/MDB_Types.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "os/OS_AtomicFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mdr {

// The byte count of x: 1 up to 0xFF, 2 up to 0xFFFF, 3 up to 0xFFFFFF, else 4; 0 for 0.
unsigned Bytes0(std::uint64_t x);
// The same with 1 for 0.
unsigned Bytes1(std::uint64_t x);

// The fixed 426-byte header of an index and its section table.
class Header_t {
public:
    static constexpr std::uint32_t Size = 426;

    std::array<std::uint8_t, Size>& Bytes() { return m_bytes; }
    const std::array<std::uint8_t, Size>& Bytes() const { return m_bytes; }

    std::uint32_t Offset(int section) const;
    std::uint32_t Length(int section) const;
    // 0 for the sections whose entries have none (10, 15, 17).
    std::uint16_t RecordSize(int section) const;
    // Section 15: its flag byte.
    std::uint32_t Flags(int section) const;
    // Length / record size; 0 without a record size.
    std::uint32_t Count(int section) const;

    void SetOffset(int section, std::uint32_t offset);
    void SetLength(int section, std::uint32_t length);
    void SetRecordSize(int section, std::uint16_t size);
    void SetFlags(int section, std::uint32_t flags);
    // Offset, length, record size and flags 0.
    void Clear(int section);

private:
    std::array<std::uint8_t, Size> m_bytes{};
};

// One short-prefix subsection (section 17): entries of b prefix bytes and a record number.
struct Subsection_t {
    std::uint16_t header = 0;
    unsigned prefixBytes = 0;
    unsigned numberBytes = 0;
    std::vector<std::pair<std::array<char, 16>, std::uint32_t>> entries;
};

// Short-prefix entries being collected by one writer: a new entry whenever a name differs from
// the last entry's first characters.
class PrefixCollector_t {
public:
    PrefixCollector_t(MDB_sort_ref_type sort, unsigned characters) : m_sort(sort), m_characters(characters) {}
    // Adds an entry for the record when it is the first or its name starts otherwise.
    void Add(const char* name, std::uint32_t number, bool forced = false);
    // The same for a name whose collation weights are kept with it.
    void Add(MDB_sort_key_type& name, std::uint32_t number, bool forced = false);
    // The same for a name walked on the first level (MDB_sort_walk).
    void Add(const std::string& name, const MDB_sort_walked_type& walked, std::uint32_t number, bool forced = false);
    std::size_t Size() const { return m_entries.size(); }
    std::vector<std::pair<std::array<char, 16>, std::uint32_t>>& Entries() { return m_entries; }

private:
    void Push(const char* name, std::uint32_t number);

    MDB_sort_ref_type m_sort;
    unsigned m_characters;
    std::vector<std::pair<std::array<char, 16>, std::uint32_t>> m_entries;
    // The last entry's text with its weights, for the names that come with theirs.
    MDB_sort_key_type m_entryKey;
    std::vector<std::uint16_t> m_entryWeights; // walked on the first level when first compared so
    bool m_entryWalked = false;
    bool m_entryWalks = false; // walks decide
    bool m_entryFailed = false;
    // The last name compared with the last entry, and whether it started alike: records of one
    // name follow each other, and the collation need not walk the same pair again.
    std::string m_compared;
    std::size_t m_comparedEntries = 0;
    bool m_comparedAlike = false;
};

// The output file: a new file beside the target, written through a buffer, renamed over the
// target once whole.
class Output_t {
public:
    void Open(const std::filesystem::path& path);
    bool IsOpen() const { return m_open; }
    void Write(const void* bytes, std::size_t n);
    // value as width (at most 8) little-endian bytes, straight into the buffer.
    void WriteNumber(std::uint64_t value, unsigned width);
    // Writes at a position before the current one (the header); the position stays.
    void WriteAt(std::uint64_t position, const void* bytes, std::size_t n);
    std::uint64_t Position() const { return m_position; }
    void Commit();
    void Discard() noexcept;

private:
    void Flush();

    os::AtomicFile_t m_file;
    std::vector<std::uint8_t> m_buffer; // kept at its full size; m_used of it hold bytes
    std::size_t m_used = 0;
    std::uint64_t m_position = 0;
    bool m_open = false;
};

// Source bytes read ahead into one buffer, kept for the next records: a pass over a section's
// records in file order reads each byte once, into memory that stays warm, and leaves the pieces
// to the readers that jump about.
class SourceWindow_t {
public:
    // The bytes from position on, at least need of them, available the count up to the end of
    // the window; null when they pass the end of the file or cannot be read (the record is then
    // read the usual way, which fails as it should).
    const std::uint8_t* At(MDB_file_type& file, std::uint64_t position, std::uint32_t need, std::uint32_t& available);

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_start = 0;
    std::uint32_t m_size = 0;
};

// A street's names: the full, K and J forms with their collation weights, walked once for
// every compare of them, and the numbers of their texts (equal texts, equal numbers).
struct StreetNames_t {
    std::uint64_t key = 0;
    MDB_sort_key_type full, k, j;
    std::uint32_t fullText = 0, kText = 0, jText = 0;
};

// The street names of a trim, each read once for the four street sections: a flat table with an
// index by (string offset, cut byte); a street holds its names' number in the table.
class StreetNameTable_t {
public:
    static constexpr std::uint32_t None = 0xFFFFFFFF;

    // The number of the names with the key, or None.
    std::uint32_t Find(std::uint64_t key);
    // Room for names (the streets of a pass, at most the table's bound): the names are large and
    // moving them as the table grows costs more than their reading.
    void Reserve(std::size_t names);
    // Adds names (found by their key when indexed); returns their number. The full name is
    // walked on the first level by the sort.
    std::uint32_t Add(StreetNames_t&& names, bool indexed, MDB_sort_ref_type sort);
    StreetNames_t& operator[](std::uint32_t number) { return m_names[number]; }
    // Whether the full names' first-level walks are kept (they decide that level's compares).
    bool Walked() const { return m_walked; }
    MDB_sort_walked_type Walk(std::uint32_t number) const
    {
        const auto [at, size] = m_walks[number];
        return {m_weights.data() + at, size >> 1, (size & 1) != 0};
    }
    // The text numbers given so far are below this.
    std::uint32_t Texts() const { return m_textCount; }
    // Where no other number is held: past the table's bound, empties it but for the names of
    // number, which are renumbered; returns their number.
    std::uint32_t Settle(std::uint32_t number, MDB_sort_ref_type sort);

private:
    struct Slot_t {
        std::uint64_t key = 0;
        std::uint32_t number = None;
    };
    // The number of a text of the names being added, the next one when the text is new.
    std::uint32_t TextNumber(const StreetNames_t& adding, MDB_sort_key_type StreetNames_t::*form);
    void Index(std::uint64_t key, std::uint32_t number);

    std::vector<StreetNames_t> m_names;
    // The full names' first-level weights apart from the names, in one block: every street
    // compares them. Per name its first weight and its weight count times 2, plus 1 if failed.
    std::vector<std::uint16_t> m_weights;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_walks;
    bool m_walked = true;
    std::vector<Slot_t> m_slots; // open addressing, a power of two, at most half full
    std::size_t m_indexed = 0;
    // Text numbers: open addressing by the text's hash, a power of two, at most half full; a
    // slot names the names and the form whose text it is.
    struct TextSlot_t {
        std::uint64_t hash = 0;
        std::uint32_t number = None;
        std::uint32_t names = 0;
        MDB_sort_key_type StreetNames_t::*form = nullptr;
    };
    std::vector<TextSlot_t> m_textSlots;
    std::uint32_t m_textCount = 0;
    // The last key found: streets of one name mostly follow each other.
    std::uint64_t m_lastKey = UINT64_MAX;
    std::uint32_t m_last = None;
};

// Per-map list kinds of the map blocks.
enum ListKind_t : unsigned {
    ListPoints = 0,
    ListPointSubtypes = 1,
    ListStreets = 2,
    ListCities = 3,
    ListZips = 4,
    ListStreetsByCity = 5,
    ListStreetsByRegion = 6,
    ListStreetsByCountry = 7,
};

// A place key: the string offset of a name, as the place resolution gives it.
using Key_t = std::uint32_t;

class TrimWork_t {
public:
    explicit TrimWork_t(const MDB_mdr_info_type& source);

    std::uint32_t EstimateSize(const std::vector<std::uint32_t>& ids);
    // The records of section 23 or 24 whose map is kept.
    std::uint64_t KeptNameRecords(int section);
    void Trim(const std::filesystem::path& path, const std::vector<std::uint32_t>& ids, ProgressCallback_t callback,
              void* user);

    // ---- Shared by the writers (MDR_Trimmer.cpp) ----
    // Reads length bytes of the source index at the position; with a window, through it (for a
    // pass in file order).
    void Read(std::uint64_t position, void* buffer, std::uint32_t length, SourceWindow_t* ahead = nullptr);
    // Source record n (1-based) of a section, whole, into buffer (record size bytes);
    // mdr::Exception_t when the number is not a record of the section.
    void ReadRecord(int section, std::uint32_t number, std::vector<std::uint8_t>& buffer,
                    SourceWindow_t* ahead = nullptr);
    void Write(const void* bytes, std::size_t n);
    void WriteNumber(std::uint64_t value, unsigned width);
    // The kept map's new number for an old one; mdr::Exception_t for a map not kept.
    std::uint32_t NewMap(std::uint32_t oldMap) const;
    void WriteMap(std::uint32_t oldMap);
    // Enters a section as the bytes from start to the output position; mdr::Exception_t when
    // the output would pass 4 GiB.
    void EnterSection(int section, std::uint64_t start);
    // Progress at the output position, reported when the percent changed.
    void Progress();
    void Report(std::uint64_t position);
    // The source records a kind of the per-map lists names for all kept maps, sorted.
    std::vector<std::uint32_t> KeptList(unsigned kind);
    // Checks a source section before its records are counted or read.
    void CheckSection(int section) const;
    // Adds a short-prefix subsection; returns its 1-based number.
    unsigned AddSubsection(std::uint32_t records, unsigned prefixBytes, unsigned characters,
                           std::vector<std::pair<std::array<char, 16>, std::uint32_t>>&& entries);
    MDB_sort_ref_type Sort() { return MDB_sort_ref_type{&m_src.sort_file, &m_src.sort, m_sortRecords.get()}; }
    // A record's text of kind 6 (a string offset) or, for streets, of kind 8, at most 151 bytes.
    bool StringText(std::uint32_t offset, std::array<char, 152>& text);

    // ---- The section writers ----
    void WriteMapList();                 // 1
    void WriteZipCodes();                // 6
    void WriteStreets(unsigned kind);    // 7, 20, 21, 22 (MDR_TrimStreets.cpp)
    void WriteSparseIndex(int section, const std::vector<std::uint32_t>& kept); // 8, 12
    void WriteCities();                  // 5
    void CollectRegions();               // before 21
    void WriteRegions();                 // 23, 28
    void WriteRegionCities();            // 27
    void CollectCountries();             // before 22
    void WriteCountries();               // 24, 29
    void WriteCountryCities();           // 25
    void WriteCountryRegions();          // 26
    void WritePoints();                  // 11
    void WritePointGroups();             // 9, 10
    void WriteTypeCodes();               // 19, 18
    void WriteTypeTable(int section, unsigned kind); // 2, 3, 4
    void WriteSubsections();             // 17

    // ---- State ----
    MDB_mdr_info_type m_src;
    // Read-ahead of the passes in file order: over a section's records, and over the map blocks.
    SourceWindow_t m_window;
    SourceWindow_t m_blockWindow;
    // The sort file's character records, read once for all the names a trim compares.
    std::unique_ptr<MDB_sort_records_type> m_sortRecords = std::make_unique<MDB_sort_records_type>();
    ProgressCallback_t m_callback = nullptr;
    void* m_user = nullptr;
    std::uint64_t m_total = 0;
    unsigned m_lastPercent = 0;
    Header_t m_in;
    Header_t m_out;
    unsigned m_w1 = 0;     // source map-number width
    unsigned m_w1New = 0;  // output map-number width
    unsigned m_w2 = 3;     // string-offset width
    std::uint64_t m_fileSize = 0;
    Output_t m_output;
    bool m_wideSort = false;
    bool m_regionSkipped = false;
    bool m_countrySkipped = false;

    // Map table, in section-1 order.
    struct MapEntry_t {
        std::uint32_t oldNumber = 0;
        std::uint32_t id = 0;
        std::uint32_t blockOffset = 0;
        std::array<std::uint8_t, 64> block{};
        // The whole block as its length gives it, kept in m_blocks from stored on (a trim only).
        std::uint32_t stored = 0;
        std::uint32_t storedBytes = 0;
    };
    std::vector<MapEntry_t> m_maps;
    // A trim keeps the kept maps' blocks: every kind of per-map list is read from them.
    bool m_keepBlocks = false;
    std::vector<std::uint8_t> m_blocks;
    std::vector<std::uint32_t> m_renumber; // by old map number; 0: not kept
    std::uint32_t m_sourceMaps = 0;

    // Kept-record lists.
    std::vector<std::uint32_t> m_kept7, m_kept11, m_kept20, m_kept21, m_kept22;
    std::vector<std::uint32_t> m_kept23, m_kept24, m_kept28, m_kept29;
    // The string field of each kept point record, in m_kept11's order.
    std::vector<std::uint64_t> m_kept11Strings;
    // Where a city's, region's or country's streets begin in section 20, 21 or 22.
    std::vector<std::uint32_t> m_groupStarts;
    // Short-prefix entries per group of the last street section written.
    std::vector<std::uint32_t> m_prefixCounts;
    // City renumbering: source section-5 number to the new number.
    std::map<std::uint32_t, std::uint32_t> m_cityNumbers;
    // New city numbers by country and by (country, region); new region-index numbers by country;
    // each list ascending.
    std::map<Key_t, std::vector<std::uint32_t>> m_countryCities;
    std::map<std::pair<Key_t, Key_t>, std::vector<std::uint32_t>> m_regionCities;
    std::map<Key_t, std::vector<std::uint32_t>> m_countryRegions;
    std::vector<std::pair<Key_t, Key_t>> m_regionOrder; // (country, region) per written region record
    std::vector<Key_t> m_countryOrder;                  // per written country record
    std::set<std::tuple<unsigned, std::uint8_t, std::uint8_t>> m_usedTypes;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> m_typePairs;
    unsigned m_pointFlagBit = 0; // the run flag of the output section-10 numbers
    std::vector<Subsection_t> m_subsections;

    // Streets: the partial-name layout of section 7 (n bytes, k bits) for 20 to 22.
    unsigned m_partialBytes = 0;
    unsigned m_partialBits = 0;
    // Streets: the full, K and J forms of a name by its string offset and cut byte, read once
    // for the four street sections.
    StreetNameTable_t m_streetNames;
};

} // namespace mdr
