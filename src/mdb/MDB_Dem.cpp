/*
 * Loads the zoom level descriptions of a tile's DEM sub-file into state->dem. MDB_open_dem opens
 * the sub-file and calls MDB_read_dem_header, which checks the signature and version, reads the
 * record table and hands each in-use record to MDB_read_dem_level. Each level's bounds are derived
 * from its grid size and steps and checked against kPole before anything is stored for it. A DEM
 * that is missing, of another version or with no usable record leaves state->dem empty without an
 * error.
 */
#include "mdb/MDB_Dem.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"

#include <cstring>

namespace {

// The size of one zoom level description; the in-use byte comes before it in each record.
constexpr std::uint32_t kDescriptionBytes = 59;
constexpr std::int64_t kPole = 0x40000000;

bool Between(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// samples x (tiles - 1) + (last - 1) + 1 steps of step: the extent of a grid, or -1 when it
// does not fit 64 bits (it then exceeds every coordinate).
std::int64_t Extent(std::uint32_t samples, std::uint32_t tilesLessOne, std::uint32_t lastLessOne, std::int32_t step)
{
    // Example: 64 samples per tile, tilesLessOne 2 and lastLessOne 9 give 138 steps; with step 100
    // the extent is 13800. The count itself cannot overflow 64 bits because both factors fit in
    // 32.
    const std::uint64_t count = std::uint64_t{samples} * tilesLessOne + lastLessOne + 1;
    std::uint64_t extent = 0;
    if (__builtin_mul_overflow(count, static_cast<std::uint64_t>(step), &extent) || extent > INT64_MAX)
        return -1;
    return static_cast<std::int64_t>(extent);
}

} // namespace

int MDB_read_dem_level(MDB_map_info_type* state, std::uint32_t position)
{
    std::uint8_t z[kDescriptionBytes];
    // MDB_file_read takes a signed 32-bit position, so larger positions fail.
    if (position > INT32_MAX ||
        MDB_file_read(&state->dem_file, static_cast<std::int32_t>(position), z, kDescriptionBytes) != MDB_OK)
        return MDB_FAILED;
    const unsigned level = z[0];
    const std::int32_t west = static_cast<std::int32_t>(bin::GetU32(z + 39));
    const std::int32_t north = static_cast<std::int32_t>(bin::GetU32(z + 43));
    const std::int32_t latStep = static_cast<std::int32_t>(bin::GetU32(z + 47));
    const std::int32_t lonStep = static_cast<std::int32_t>(bin::GetU32(z + 51));
    // The level must lie in the tile's own level range and index the fixed level array; steps must
    // be positive for the extents to mean anything.
    if (level < state->tre.lowest_level || level > state->tre.highest_level || level >= MDB_LEVELS || latStep <= 0 ||
        lonStep <= 0 || !Between(north, -kPole, kPole))
        return MDB_FAILED;
    const std::uint32_t tileAcross = bin::GetU32(z + 1);
    const std::uint32_t tileDown = bin::GetU32(z + 5);
    const std::uint32_t lastRow = bin::GetU32(z + 9);
    const std::uint32_t lastColumn = bin::GetU32(z + 13);
    const std::uint32_t tilesAcross = bin::GetU32(z + 19);
    const std::uint32_t tilesDown = bin::GetU32(z + 23);

    const std::int64_t width = Extent(tileAcross, tilesAcross, lastColumn, lonStep);
    const std::int64_t height = Extent(tileDown, tilesDown, lastRow, latStep);
    // Only a west edge of INT32_MIN may carry a width too large for 64 bits, since that case is
    // clipped below; the south edge must stay within kPole.
    if (height < 0 || (width < 0 && west != INT32_MIN) || !Between(std::int64_t{north} - height, -kPole, kPole))
        return MDB_FAILED;
    std::int32_t east = 0;
    // A grid that reaches past the east end of the world from its west end ends there.
    if (west == INT32_MIN && (width < 0 || std::int64_t{west} + width > INT32_MAX))
        east = INT32_MAX;
    else
        east = static_cast<std::int32_t>(static_cast<std::uint32_t>(west) + static_cast<std::uint32_t>(width));

    MDB_dem_level_type& d = state->dem.level[level];
    // Clearing first keeps fields from an earlier load of this level from surviving.
    d = {};
    d.present = true;
    d.north = north;
    d.east = east;
    d.south = static_cast<std::int32_t>(std::int64_t{north} - height);
    d.west = west;
    d.lat_step = latStep;
    d.lon_step = lonStep;
    // Counts the file stores minus one are stored here as true counts: tilesAcross 2 becomes 3.
    d.tiles_across = tilesAcross + 1;
    d.tiles_down = tilesDown + 1;
    d.last_row_samples = lastRow + 1;
    d.last_column_samples = lastColumn + 1;
    d.tile_samples_across = static_cast<std::uint16_t>(tileAcross);
    d.tile_samples_down = static_cast<std::uint16_t>(tileDown);
    d.value_17 = bin::GetU16(z + 17);
    d.value_27 = bin::GetU16(z + 27);
    d.value_29 = bin::GetU16(z + 29);
    d.table_offset = bin::GetU32(z + 31);
    d.data_offset = bin::GetU32(z + 35);
    d.values_55[0] = bin::GetU16(z + 55);
    d.values_55[1] = bin::GetU16(z + 57);
    return MDB_OK;
}

int MDB_read_dem_header(MDB_map_info_type* state, bool first_only)
{
    if (!MDB_file_is_open(&state->dem_file))
        return MDB_FAILED;
    std::uint8_t h[14];
    if (MDB_file_read(&state->dem_file, 0, h, sizeof h) != MDB_OK || std::memcmp(h + 2, "KORVEL DEM", 10) != 0)
        return MDB_FAILED;
    // The top bit of the version field is ignored; any version but 1 gives MDB_ABSENT, which
    // MDB_open_dem treats as no DEM.
    if ((bin::GetU16(h + 12) & 0x7FFF) != 1)
        return MDB_ABSENT;
    MDB_dem_type& dem = state->dem;
    dem.size = MDB_file_size(&state->dem_file);
    std::uint8_t f[16];
    if (MDB_file_read(&state->dem_file, 21, f, sizeof f) != MDB_OK)
        return MDB_FAILED;
    // Only the two low flag bits are kept; 0 sets unit_flag to 1 and 1 sets it to 0.
    const std::uint32_t unit = bin::GetU32(f) & 3;
    if (unit > 1)
        return MDB_ABSENT;
    dem.unit_flag = unit == 0 ? 1 : 0;
    dem.record_count = bin::GetU16(f + 4);
    dem.record_size = bin::GetU16(f + 10);
    dem.records_offset = bin::GetU32(f + 12);
    unsigned accepted = 0;
    // With first_only, only record 0 is examined, and only if there is one.
    const std::uint32_t records = first_only ? (dem.record_count > 0 ? 1u : 0u) : dem.record_count;
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint64_t at = dem.records_offset + std::uint64_t{i} * dem.record_size;
        std::uint8_t used = 0;
        // at + 1 is the description's first byte, so it too must fit the signed position
        // MDB_file_read takes.
        if (at + 1 > INT32_MAX || MDB_file_read(&state->dem_file, static_cast<std::int32_t>(at), &used, 1) != MDB_OK)
            return MDB_FAILED;
        // A nonzero first byte marks a record not in use; it is skipped and not counted.
        if (used != 0)
            continue;
        // A level failure ends the load with that result, leaving earlier levels in state->dem.
        if (const int r = MDB_read_dem_level(state, static_cast<std::uint32_t>(at + 1)); r != MDB_OK)
            return r;
        ++accepted;
    }
    // Records that exist but are all unused give MDB_ABSENT, like a DEM with none.
    return accepted == 0 ? MDB_ABSENT : MDB_OK;
}

int MDB_open_dem(MDB_map_info_type* state)
{
    state->dem = {};
    // A tile with no DEM sub-file is not an error.
    if (MDB_open_subfile(&state->dem_file, state, ".DEM", state->image) != MDB_OK)
        return MDB_OK;
    const int result = MDB_read_dem_header(state, false);
    if (result == MDB_OK)
        return MDB_OK;
    // The sub-file is closed and the partly loaded levels cleared before reporting, so no
    // half-loaded DEM remains.
    MDB_file_close(&state->dem_file);
    state->dem = {};
    return result == MDB_ABSENT ? MDB_OK : result;
}
