/*
 * Reads the TRE header into state->tre and the tile bounds, then decodes single subdivision
 * records on demand. MDB_read_tre_header must run first. It fills the level table, each level's
 * first subdivision number and the position of the extended table. MDB_read_subdivision uses these
 * to locate a record and fills state->cursor.subdivision. When asked, it calls
 * MDB_read_subdivision_extended, which adds extended-object offsets and lengths taken from two
 * neighbouring extended records.
 */
#include "mdb/MDB_Tre.h"

#include "mdb/MDB_Cursor.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"

#include <algorithm>

namespace {

// The TRE header fields this reader knows end before this.
constexpr std::uint32_t kTreHeaderBytes = 188;
// Bounds, level table and subdivision table offset are always there.
constexpr std::uint32_t kAlwaysBytes = 45;
// The level table is held in 16 entries.
constexpr std::uint32_t kMaxLevelTable = 64;
// A header longer than this is an extended TRE header.
constexpr std::int16_t kExtendedHeader = 170;

// One overview entry is a u32 offset, a u32 length, a u16 record size and a byte whose low 6 bits
// are kept; a zero record size gives count 0 instead of a division by zero.
void ReadOverview(const std::uint8_t* at, MDB_tre_overview_type& table)
{
    const std::uint32_t length = bin::GetU32(at + 4);
    table.offset = bin::GetU32(at);
    table.record_size = bin::GetU16(at + 8);
    table.count = table.record_size != 0 ? length / table.record_size : 0;
    table.value = at[10] & 0x3F;
}

} // namespace

int MDB_read_tre_header(MDB_map_info_type* state, std::uint32_t* map_number, bool* extended)
{
    *extended = false;
    if (const int r = MDB_open_subfile(&state->tre_file, state, ".TRE", state->image); r != MDB_OK)
        return r;
    std::uint8_t h[kTreHeaderBytes];
    std::int16_t length = 0;
    if (MDB_read_header_bytes(&state->tre_file, h, kTreHeaderBytes, kAlwaysBytes, "KORVEL TRE", &length) != MDB_OK)
        return MDB_FAILED;
    const std::uint16_t version = bin::GetU16(h + 12);
    if (version != 1 && version != 0x8001)
        return MDB_FAILED;
    MDB_tre_type& tre = state->tre;
    const MDB_date_type date{bin::GetU16(h + 14), h[16], h[17], h[18], h[19], h[20]};
    tre.year = date.year;

    state->north = MDB_coord24(h + 21);
    state->east = MDB_coord24(h + 24);
    state->south = MDB_coord24(h + 27);
    state->west = MDB_coord24(h + 30);
    // Equal east and west bounds are moved apart by taking one unit off east; the unsigned detour
    // lets the smallest value wrap instead of overflowing.
    if (state->east == state->west)
        state->east = static_cast<std::int32_t>(static_cast<std::uint32_t>(state->east) - 1);

    const std::uint32_t levelOffset = bin::GetU32(h + 33);
    const std::uint32_t levelLength = bin::GetU32(h + 37);
    // The table lands in a 64-byte buffer of 16 four-byte entries, so a longer table fails instead
    // of overrunning it.
    if (levelLength > kMaxLevelTable || levelOffset > INT32_MAX)
        return MDB_FAILED;
    std::uint8_t levels[kMaxLevelTable] = {};
    if (levelLength > 0 &&
        MDB_file_read(&state->tre_file, static_cast<std::int32_t>(levelOffset), levels,
                      static_cast<std::uint16_t>(levelLength)) != MDB_OK)
        return MDB_FAILED;

    *map_number = length > 116 ? bin::GetU32(h + 116) & 0x0FFFFFFF : MDB_map_id_from_name(state->map_name, date);
    tre.subdivision_table_offset = bin::GetU32(h + 41);

    tre.total_subdivisions = 0;
    tre.lowest_level = MDB_LEVELS - 1;
    tre.highest_level = 0;
    // Each entry holds the level number in 7 bits with the inherited flag in bit 7, then bits per
    // coordinate, then a u16 count; a trailing partial entry is dropped by the division.
    for (std::uint32_t i = 0; i < levelLength / 4; ++i) {
        const std::uint8_t* entry = levels + 4 * i;
        const unsigned level = entry[0] & 0x7F;
        const unsigned bits = entry[1];
        // Shifts by 32 - bits must stay below 32 and levels fit the tables.
        if (level >= MDB_LEVELS || bits == 0 || bits > 32)
            return MDB_FAILED;
        const std::uint16_t count = bin::GetU16(entry + 2);
        tre.total_subdivisions += count;
        tre.level_count[level] = count;
        tre.level_bits[level] = static_cast<std::uint8_t>(bits);
        tre.level_inherited[level] = (entry[0] & 0x80) != 0;
        tre.lowest_level = static_cast<std::uint8_t>(std::min<unsigned>(tre.lowest_level, level));
        tre.highest_level = static_cast<std::uint8_t>(std::max<unsigned>(tre.highest_level, level));
    }
    // Numbers go from level 8 down to 0 and skip empty levels: counts of 1 at level 2, 4 at level
    // 1 and 20 at level 0 give first numbers 1, 2 and 6.
    std::uint32_t running = 1;
    for (int level = MDB_LEVELS - 1; level >= 0; --level) {
        if (tre.level_count[level] != 0) {
            tre.level_first[level] = running;
            running += tre.level_count[level];
        }
    }

    if (length > 63)
        tre.map_properties = bin::GetU32(h + 63);
    if (length > 74)
        ReadOverview(h + 74, tre.overview[0]);
    if (length > 88)
        ReadOverview(h + 88, tre.overview[1]);
    if (length > 112)
        ReadOverview(h + 102, tre.overview[2]);

    if (tre.year > 2000) {
        if (length > 134) {
            tre.ext_table_offset = bin::GetU32(h + 124);
            const std::uint32_t extLength = bin::GetU32(h + 128);
            tre.ext_record_size = bin::GetU16(h + 132);
            tre.ext_flags = bin::GetU32(h + 134);
            const std::uint32_t records = tre.ext_record_size != 0 ? extLength / tre.ext_record_size : 0;
            // The last record only tells where the one before it ends.
            tre.ext_count = records > 0 ? records - 1 : 0;
            // The extended table covers the last ext_count subdivisions: 25 subdivisions and 6
            // records give ext_count 5 and ext_first 21, covering numbers 21 to 25.
            tre.ext_first = tre.total_subdivisions - tre.ext_count + 1;
        }
        if (length > 148) {
            tre.type_list_offset = bin::GetU32(h + 138);
            tre.type_list_record_size = bin::GetU16(h + 146);
            for (int i = 0; i < 3; ++i)
                tre.type_list_count[i] = bin::GetU16(h + 148 + 2 * i) & 0x0FFF;
        }
    }
    *extended = length > kExtendedHeader;
    tre.extended_header = *extended;
    // A header dated after 2000 must be longer than 170 bytes, otherwise the tile is refused after
    // its fields have been filled.
    if (tre.year >= 2001 && !*extended)
        return MDB_FAILED;
    return MDB_OK;
}

int MDB_read_subdivision(MDB_map_info_type* state, std::uint32_t n, bool with_extended)
{
    MDB_subdivision_type& sub = state->cursor.subdivision;
    const MDB_tre_type& tre = state->tre;
    // Number 0 marks "none" until the very end, so any early return leaves no current subdivision.
    sub.number = 0;
    sub.ext_read = false;
    if (n == 0 || n > tre.total_subdivisions)
        return MDB_ABSENT;
    int level = -1;
    // Higher levels hold lower numbers, so n belongs to the first level, counting up from 0, whose
    // first number is at most n. With first numbers 6, 2 and 1 at levels 0, 1 and 2, n = 5 skips
    // level 0 and lands on level 1.
    for (int i = 0; i < MDB_LEVELS; ++i) {
        if (tre.level_first[i] != 0 && tre.level_first[i] <= n) {
            level = i;
            break;
        }
    }
    if (level < 0)
        return MDB_ABSENT;
    const bool lowest = level == tre.lowest_level;
    // Records are 16 bytes, but 14 at the lowest level, which is numbered last. With that level
    // starting at 6, n = 8 sits at 7 * 16 - 2 * 2 = 108: five 16-byte records and two 14-byte
    // ones.
    std::uint64_t position = tre.subdivision_table_offset + std::uint64_t{n - 1} * 16;
    if (lowest)
        position -= std::uint64_t{n - tre.level_first[level]} * 2;
    if (position > INT32_MAX)
        return MDB_FAILED;
    // The record and the offset at which the next one's data starts.
    std::uint8_t r[20] = {};
    // Four bytes past the record are read too: the next record's data offset, or for the last
    // subdivision the end offset that follows the table.
    const std::uint16_t size = lowest ? 18 : 20;
    if (MDB_file_read(&state->tre_file, static_cast<std::int32_t>(position), r, size) != MDB_OK)
        return MDB_FAILED;

    sub.level = static_cast<std::uint8_t>(level);
    sub.bits = tre.level_bits[level];
    const std::uint32_t offset = bin::GetU32(r) & 0x0FFFFFFF;
    const std::uint32_t next = bin::GetU32(r + size - 4) & 0x0FFFFFFF;
    sub.rgn_offset = offset;
    // Only the low 16 bits are subtracted, so the length stays right across a 64 KiB boundary:
    // offsets 0x1FFF0 and 0x20010 give 0x0010 - 0xFFF0, which wraps to 0x20.
    sub.rgn_length = static_cast<std::uint16_t>((next & 0xFFFF) - (offset & 0xFFFF));
    const std::uint16_t halfWidth = bin::GetU16(r + 10);
    const std::uint16_t halfHeight = bin::GetU16(r + 12);
    sub.kinds = static_cast<std::uint8_t>((r[3] >> 4) | ((halfHeight & 0x8000) ? 0x10 : 0));
    sub.last_of_parent = (halfWidth & 0x8000) != 0;
    sub.centre_lon = MDB_coord24(r + 4);
    sub.centre_lat = MDB_coord24(r + 7);
    const unsigned shift = 32u - sub.bits;
    // A zero 15-bit half size stands for 0x8000. Shifting by 32 - bits gives full-resolution
    // units: at 24 bits, a half width of 0x100 becomes 0x10000.
    const std::uint32_t width = (halfWidth & 0x7FFF) != 0 ? halfWidth & 0x7FFFu : 0x8000u;
    const std::uint32_t height = (halfHeight & 0x7FFF) != 0 ? halfHeight & 0x7FFFu : 0x8000u;
    const std::uint32_t w = shift < 32 ? width << shift : 0;
    const std::uint32_t h = shift < 32 ? height << shift : 0;
    const auto lat = static_cast<std::uint32_t>(sub.centre_lat);
    const auto lon = static_cast<std::uint32_t>(sub.centre_lon);
    sub.north = static_cast<std::int32_t>(lat + h);
    sub.south = static_cast<std::int32_t>(lat - h);
    // A half width of 0x80000000 would put east and west on the same value modulo 2^32, so one
    // unit is taken off east to keep them apart.
    sub.east = static_cast<std::int32_t>(lon + w - (w == 0x80000000u ? 1 : 0));
    sub.west = static_cast<std::int32_t>(lon - w);
    sub.next_level_first = lowest ? 0 : bin::GetU16(r + 14);

    if (with_extended) {
        if (const int result = MDB_read_subdivision_extended(state, n); result != MDB_OK)
            return result;
    } else {
        std::fill(std::begin(sub.ext_offset), std::end(sub.ext_offset), 0u);
        std::fill(std::begin(sub.ext_length), std::end(sub.ext_length), 0u);
        sub.ext_value = 0;
    }
    sub.number = n;
    return MDB_OK;
}

int MDB_read_subdivision_extended(MDB_map_info_type* state, std::uint32_t n)
{
    MDB_subdivision_type& sub = state->cursor.subdivision;
    const MDB_tre_type& tre = state->tre;
    std::fill(std::begin(sub.ext_offset), std::end(sub.ext_offset), 0u);
    std::fill(std::begin(sub.ext_length), std::end(sub.ext_length), 0u);
    sub.ext_value = 0;
    sub.ext_read = true;
    // A tile without an extended table, or a subdivision numbered before ext_first, has no
    // extended objects: the zeroed fields come back with MDB_OK.
    if (tre.ext_count == 0 || tre.ext_record_size == 0 || n < tre.ext_first)
        return MDB_OK;
    if (n - tre.ext_first >= tre.ext_count)
        return MDB_FAILED;
    const std::uint64_t start = tre.ext_table_offset + std::uint64_t{n - tre.ext_first} * tre.ext_record_size;
    // Two consecutive records are read, so the end of the second must still be addressable as an
    // int32 offset.
    if (start + 2 * std::uint64_t{tre.ext_record_size} > INT32_MAX)
        return MDB_FAILED;
    std::uint8_t buffer[MDB_CURSOR_MAX_CAPACITY];
    MDB_cursor_type cursor;
    if (MDB_cursor_open(&cursor, &state->tre_file, static_cast<std::uint32_t>(start), buffer, sizeof buffer) != MDB_OK)
        return MDB_FAILED;
    int result = MDB_OK;
    // Record n gives each flagged kind's offset and record n + 1 the next offset, so the length is
    // their difference; a kind whose bit in ext_flags is clear keeps 0.
    for (int record = 0; record < 2 && result == MDB_OK; ++record) {
        MDB_cursor_seek(&cursor, static_cast<std::uint32_t>(start + record * std::uint64_t{tre.ext_record_size}));
        for (int kind = 0; kind < MDB_EXT_KINDS && result == MDB_OK; ++kind) {
            if ((tre.ext_flags & (1u << kind)) == 0)
                continue;
            std::uint32_t value = 0;
            result = MDB_cursor_read_number(&cursor, 4, &value);
            if (record == 0)
                sub.ext_offset[kind] = value;
            else
                sub.ext_length[kind] = value - sub.ext_offset[kind];
        }
        // Only the first record carries the value after its offsets, present when flag 0x400 is
        // set, in ((flags >> 4) & 3) + 1 bytes: flags 0x427 read offsets for all three kinds and
        // then a 3-byte value.
        if (record == 0 && result == MDB_OK && (tre.ext_flags & 0x400) != 0)
            result = MDB_cursor_read_number(&cursor, ((tre.ext_flags >> 4) & 3) + 1, &sub.ext_value);
    }
    MDB_cursor_close(&cursor);
    return result;
}
