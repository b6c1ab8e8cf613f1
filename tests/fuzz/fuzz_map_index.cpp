// Opening a map-directory index whose ".MDR" is the input (after one control byte: the text
// capacity, and whether the sort file is opened) and reading every record of every section
// with its text and places. The index belongs to the first family of a test product set, so
// that texts without strings are read from real tiles.
// Checks: every call ends in a result code 0 to 3; every text is terminated within its capacity
// and nothing is written past it; no tile stays attached after a call.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"
#include "tests/support/MapProductSet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 15;
// Records read per section.
constexpr std::uint32_t MaxRecords = 24;

// Only the result codes 0 to 3 pass; a negative code or one above 3 fails every check built on
// this.
bool IsCode(int r) { return r >= 0 && r <= 3; }

// Holds the open index state and the text capacity taken from the control byte; each call made
// through it must end in a valid code with no tile left attached in state->map.
struct Reader {
    MDB_mdr_info_type* state;
    std::uint32_t capacity;

    void Check(int result) const
    {
        FUZZ_CHECK(IsCode(result));
        FUZZ_CHECK(state->map == nullptr);
    }
    void Text(const MDB_mdr_text_source_type& source, int kind) const
    {
        // The buffer has 8 guard bytes after the capacity. For a capacity of 5 it is 13 bytes
        // long: a zero must appear among the first 5, and bytes 5 to 12 must still read '#'.
        std::string text(capacity + 8, '#');
        Check(MDB_get_record_text(state, &source, kind, text.data(), capacity, 0x2));
        // A capacity of 0 leaves no room for a terminator, so only the guard bytes are checked.
        if (capacity > 0)
            FUZZ_CHECK(std::memchr(text.data(), 0, capacity) != nullptr);
        FUZZ_CHECK(text.compare(capacity, 8, "########") == 0);
    }
    void Places(std::uint32_t map, std::uint64_t reference, bool cityRecord) const
    {
        // The resolved ids are thrown away; only the result code and the detached tile are
        // checked.
        std::uint32_t city = 0, region = 0, country = 0;
        Check(MDB_resolve_place_ref(state, map, reference, &city, &region, &country, cityRecord));
    }
    // Caps a section's count at 24 records, so a header claiming 1000 records costs only 24 reads.
    std::uint32_t Count(int section) const { return std::min(state->section[section].count, MaxRecords); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
    // At least one byte is needed because data[0] is the control byte, not part of the index.
    if (size > MaxInput || size < 1)
        return 0;
    // Built once per process and shared by every run.
    static const test::MapProductSet products;
    static const std::vector<std::uint8_t> sort = mdrtest::ByteOrderSrt(mdrtest::SmallIndex());
    const bool withSort = (data[0] & 0x80) != 0;
    tiletest::Files files{{"FUZZ.MDR", std::vector<std::uint8_t>(data + 1, data + size)}, {"FUZZ.SRT", sort}};
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_mdr_info_type state;
    // Nothing can be read unless the open gives a valid code and the file is actually open.
    if (!IsCode(MDB_open_mdr(&state, "FUZZ", withSort ? "FUZZ" : nullptr, mpl::MapVolume_t(image))) ||
        !MDB_file_is_open(&state.mdr_file))
        return 0;
    state.family_id = 2;
    // The table is loaded as the map directory loads it: only from inside the file.
    std::vector<std::uint8_t> table;
    // The table is loaded only when its claimed size fits within the file, so a forged size cannot
    // force a huge allocation. section16 must point at the buffer before the load, and the vector
    // outlives the close.
    const std::uint64_t tableSize = MDB_mdr_section16_size(&state);
    if (tableSize > 0 && tableSize <= MDB_file_size(&state.mdr_file)) {
        table.resize(static_cast<std::size_t>(tableSize));
        state.section16 = table.data();
        FUZZ_CHECK(IsCode(MDB_load_mdr_section16(&state)));
    }
    // The capacity is the control byte's low 7 bits, from 0 to 127.
    const Reader reader{&state, data[0] & 0x7Fu};

    std::uint32_t id = 0;
    // Map ids are read from 0 up to count+1, so both out-of-range ends are tried; only the result
    // code is checked.
    for (std::uint32_t n = 0; n <= reader.Count(1) + 1; ++n)
        reader.Check(MDB_read_mdr_map_id(&state, n, &id));
    for (std::uint32_t n = 1; n <= reader.Count(5); ++n) {
        MDB_mdr_city_type city{};
        if (MDB_read_mdr_section5_record(&state, &city, n) == MDB_OK) {
            reader.Text(MDB_mdr_text_source(city), MDB_MDR_TEXT_CITY);
            reader.Places(city.map_number, n, true);
        }
    }
    for (std::uint32_t n = 1; n <= reader.Count(6); ++n) {
        MDB_mdr_zip_type zip{};
        if (MDB_read_mdr_section6_record(&state, &zip, n) == MDB_OK)
            reader.Text(MDB_mdr_text_source(zip), MDB_MDR_TEXT_ZIP);
    }
    // These four sections have no count cap through Count: each is read until its first failure or
    // 24 records. Every street is read in both full and cut text forms.
    for (auto* read : {MDB_read_mdr_section7_record, MDB_read_mdr_section20_record, MDB_read_mdr_section21_record,
                       MDB_read_mdr_section22_record})
        for (std::uint32_t n = 1; n <= MaxRecords; ++n) {
            MDB_mdr_street_type street{};
            if (read(&state, &street, n) != MDB_OK)
                break;
            reader.Text(MDB_mdr_text_source(street), MDB_MDR_TEXT_STREET);
            reader.Text(MDB_mdr_text_source(street), MDB_MDR_TEXT_STREET_CUT);
        }
    for (std::uint32_t n = 1; n <= reader.Count(11); ++n) {
        MDB_mdr_point_type point{};
        if (MDB_read_mdr_section11_record(&state, &point, n) == MDB_OK)
            reader.Places(point.map_number, point.city, false);
        // The point text is looked up by record number even when the record itself failed to read.
        MDB_mdr_text_source_type source{};
        source.number = n;
        reader.Text(source, MDB_MDR_TEXT_POINT);
    }
    for (std::uint32_t n = 1; n <= reader.Count(13); ++n) {
        MDB_mdr_region_type region{};
        // The lookup runs even after a failed read, using the zeroed record.
        reader.Check(MDB_read_mdr_section13_record(&state, &region, n));
        std::uint32_t r = 0, c = 0;
        reader.Check(MDB_find_region(&state, region.map_number, region.region, &r, &c));
    }
    for (std::uint32_t n = 1; n <= reader.Count(14); ++n) {
        MDB_mdr_country_type country{};
        reader.Check(MDB_read_mdr_section14_record(&state, &country, n));
        std::uint32_t c = 0;
        reader.Check(MDB_find_country(&state, country.country, country.map_number, &c));
        MDB_mdr_text_source_type source{};
        source.string_offset = country.string_offset;
        reader.Text(source, MDB_MDR_TEXT_STRING_A);
    }
    for (std::uint32_t n = 1; n <= reader.Count(23); ++n) {
        MDB_mdr_region_name_type name{};
        if (MDB_read_mdr_section23_record(&state, &name, n) == MDB_OK)
            reader.Text({0, name.map_number, name.label, MDB_MDR_NONE, 0}, MDB_MDR_TEXT_LABEL);
        MDB_mdr_country_name_type country{};
        reader.Check(MDB_read_mdr_section24_record(&state, &country, n));
    }
    for (std::uint32_t n = 1; n <= reader.Count(28); ++n) {
        MDB_mdr_region_index_type region{};
        if (MDB_read_mdr_section28_record(&state, &region, n) == MDB_OK)
            reader.Text(MDB_mdr_text_source(region), MDB_MDR_TEXT_REGION);
    }
    for (std::uint32_t n = 1; n <= reader.Count(29); ++n) {
        MDB_mdr_country_index_type country{};
        if (MDB_read_mdr_section29_record(&state, &country, n) == MDB_OK)
            reader.Text(MDB_mdr_text_source(country), MDB_MDR_TEXT_COUNTRY);
    }
    // String offsets all over section 15.
    for (std::uint32_t offset = 0; offset < std::min<std::uint32_t>(state.section[15].length, 64); offset += 3) {
        std::string text(reader.capacity + 8, '#');
        reader.Check(MDB_read_mdr_string(&state, offset, text.data(), reader.capacity, 0));
        FUZZ_CHECK(text.compare(reader.capacity, 8, "########") == 0);
    }
    // The close result must also be a valid code.
    FUZZ_CHECK(IsCode(MDB_close_mdr(&state)));
    return 0;
}
