/*
 * Opens and closes a map tile held in MDB_map_info_type, which carries the tile and sort stems,
 * the image, one handle per sub-file and each sub-file's decoded header. MDB_open_map closes any
 * handles still open, clears the record, then reads the TRE, RGN and LBL headers in that order,
 * and any failure closes every handle before returning. NET and NOD follow, then the sort and DEM
 * sub-files, and map_number is set only once all of them have succeeded. MDB_read_header_bytes is
 * the shared signature and length check the sub-file readers use. MDB_map_id_from_name derives a
 * numeric id from a digit name or from a date.
 */
#include "mdb/MDB_Map.h"

#include "mdb/MDB_Dem.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Lbl.h"
#include "mdb/MDB_Net.h"
#include "mdb/MDB_Rgn.h"
#include "mdb/MDB_Sort.h"
#include "mdb/MDB_Tre.h"

#include <algorithm>
#include <cstring>

namespace {

// Every handle of the record, in the order a tile is closed.
template <typename Record, typename Action>
void ForEachHandle(Record& state, Action&& action)
{
    action(state.rgn_file);
    action(state.lbl_file);
    action(state.net_file);
    action(state.net_data_file);
    action(state.nod_file);
    action(state.sort_file);
    action(state.dem_file);
    action(state.tre_file);
}

bool AnyOpen(const MDB_map_info_type& state)
{
    // The || stops querying further handles once one reports open.
    bool open = false;
    ForEachHandle(state, [&](const MDB_file_type& handle) { open = open || MDB_file_is_open(&handle); });
    return open;
}

} // namespace

int MDB_read_header_bytes(MDB_file_type* handle, std::uint8_t* bytes, std::uint32_t want, std::uint32_t minimum,
                          const char signature[10], std::int16_t* header_length)
{
    // Zeroing first means bytes beyond a short sub-file read as 0 in the caller's buffer.
    std::memset(bytes, 0, want);
    const std::uint32_t size = MDB_file_size(handle);
    const std::uint32_t n = std::min(want, size);
    // The read is clamped to the sub-file size; 14 bytes is the least that holds the length, the
    // 10-byte signature and the two bytes after it, and 0xFFFF is the most a u16 read length
    // allows.
    if (n < minimum || n < 14 || n > 0xFFFF || MDB_file_read(handle, 0, bytes, static_cast<std::uint16_t>(n)) != MDB_OK)
        return MDB_FAILED;
    // The signature occupies bytes 2 to 11, right after the header length.
    if (std::memcmp(bytes + 2, signature, 10) != 0)
        return MDB_FAILED;
    *header_length = bin::GetS16(bytes);
    // A header that claims more bytes than the sub-file holds describes fields that are not there.
    if (*header_length > 0 && static_cast<std::uint32_t>(*header_length) > size)
        return MDB_FAILED;
    return MDB_OK;
}

void MDB_clear_map_info(MDB_map_info_type* state)
{
    // Only the names, the bounds and the decoded headers are reset; the image and the file handles
    // are left as they are.
    state->map_name[0] = '\0';
    state->sort_name[0] = '\0';
    state->map_number = 0;
    state->north = state->east = state->south = state->west = 0;
    state->tre = {};
    state->rgn = {};
    state->lbl = {};
    state->net = {};
    state->nod = {};
    state->sort = {};
    state->dem = {};
    state->cursor = {};
}

MDB_map_info_type::MDB_map_info_type() { MDB_clear_map_info(this); }

// Delegating first gives operator= a cleared record to work on.
MDB_map_info_type::MDB_map_info_type(const MDB_map_info_type& other) : MDB_map_info_type() { *this = other; }

MDB_map_info_type& MDB_map_info_type::operator=(const MDB_map_info_type& other)
{
    // The self check matters because the handles are closed before copying, which would otherwise
    // close the source's own handles.
    if (this == &other)
        return *this;
    // Our handles go before the image they read from.
    ForEachHandle(*this, [](MDB_file_type& handle) { MDB_file_close(&handle); });
    std::memcpy(map_name, other.map_name, sizeof map_name);
    std::memcpy(sort_name, other.sort_name, sizeof sort_name);
    image = other.image;
    map_number = other.map_number;
    north = other.north;
    east = other.east;
    south = other.south;
    west = other.west;
    tre_file = other.tre_file;
    rgn_file = other.rgn_file;
    lbl_file = other.lbl_file;
    net_file = other.net_file;
    net_data_file = other.net_data_file;
    nod_file = other.nod_file;
    sort_file = other.sort_file;
    dem_file = other.dem_file;
    tre = other.tre;
    rgn = other.rgn;
    lbl = other.lbl;
    net = other.net;
    nod = other.nod;
    sort = other.sort;
    dem = other.dem;
    cursor = other.cursor;
    return *this;
}

MDB_map_info_type::~MDB_map_info_type()
{
    // Each handle is released through its file member rather than through MDB_file_close, and the
    // TRE handle comes last.
    for (MDB_file_type* handle : {&dem_file, &sort_file, &nod_file, &net_data_file, &net_file, &lbl_file, &rgn_file,
                                  &tre_file})
        handle->file.Release();
}

int MDB_open_subfile(MDB_file_type* handle, const MDB_map_info_type* state, const char* extension,
                     const mpl::MapVolume_t& image)
{
    // The sub-file is found in the image by the tile's stem plus the given extension.
    return MDB_file_open_stem(image, handle, state->map_name, extension);
}

std::uint32_t MDB_map_id_from_name(const char* map_name, const MDB_date_type& date)
{
    // A null name is handled as an empty one.
    const char* name = map_name != nullptr ? map_name : "";
    const char* colon = std::strchr(name, ':');
    // The digits after the first colon are used, or the whole name if there is none.
    const char* candidate = colon != nullptr ? colon + 1 : name;
    bool digits = true;
    for (const char* p = candidate; *p != '\0'; ++p)
        digits = digits && *p >= '0' && *p <= '9';
    if (digits) {
        // A base-10 conversion of 32-bit numbers: too many digits give the largest one.
        std::uint64_t number = 0;
        const char* end = candidate;
        for (; *end != '\0'; ++end)
            number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(*end - '0'), UINT32_MAX);
        // An empty candidate still counts as digits, so this test sends a plain empty name to the
        // date branch while "X:" returns just the month bits. For "12345" in month 6: 12345 &
        // 0x3FFFF keeps 12345, and (6 & 3) << 18 adds 524288, giving 536633.
        if (end != name)
            return (static_cast<std::uint32_t>(number) & 0x3FFFF) | ((std::uint32_t{date.month} & 3) << 18);
    }
    // Minutes since the start of the year in a calendar of 31-day months.
    const std::uint32_t minutes =
        (((std::uint32_t{date.month} - 1) * 31 + date.day - 1) * 24 + date.hour) * 60 + date.minute;
    const std::uint32_t id = minutes & 0xFFFF;
    // The first minute of the year gives 0, which is replaced by 0xFFFF, so this branch never
    // returns 0.
    return id == 0 ? 0xFFFF : id;
}

int MDB_close_map(MDB_map_info_type* state)
{
    // Zeroing map_number first marks the record as not open; the code returned is that of the last
    // handle closed, the TRE one.
    state->map_number = 0;
    int result = MDB_OK;
    ForEachHandle(*state, [&](MDB_file_type& handle) { result = MDB_file_close(&handle); });
    return result;
}

int MDB_open_map(MDB_map_info_type* state, const char* map_name, const char* sort_name, const mpl::MapVolume_t& image)
{
    if (state == nullptr)
        return MDB_FAILED;
    // Handles of an earlier tile are closed before the clear resets the record.
    if (AnyOpen(*state))
        MDB_close_map(state);
    MDB_clear_map_info(state);
    MDB_copy_stem(state->map_name, map_name);
    if (sort_name != nullptr)
        MDB_copy_stem(state->sort_name, sort_name);
    // This skips copying an image onto itself when the caller passes the record's own image.
    if (&state->image != &image)
        state->image = image;

    // Every failure after this point closes whatever has been opened and passes its code through.
    const auto fail = [state](int code) {
        MDB_close_map(state);
        return code;
    };
    std::uint32_t mapNumber = 0;
    bool extended = false;
    if (const int r = MDB_read_tre_header(state, &mapNumber, &extended); r != MDB_OK)
        return fail(r);
    if (const int r = MDB_read_rgn_header(state); r != MDB_OK)
        return fail(r);
    if (const int r = MDB_read_lbl_header(state); r != MDB_OK)
        return fail(r);
    // The NET result is ignored, so a tile without that sub-file still opens.
    MDB_read_net_header(state);
    // Routing data needs the extended TRE header; without the NOD the tile opens all the same.
    if (MDB_read_nod_header(state) == MDB_OK && !extended)
        return fail(MDB_FAILED);
    // The sort sub-file is opened only when a sort name was given.
    if (sort_name != nullptr)
        if (const int r = MDB_open_map_sort(state); r != MDB_OK)
            return fail(r);
    if (const int r = MDB_open_dem(state); r != MDB_OK)
        return fail(r);
    // map_number is set last, so a nonzero value marks a tile whose whole open succeeded.
    MDB_reset_objects(state);
    state->map_number = mapNumber;
    return MDB_OK;
}
