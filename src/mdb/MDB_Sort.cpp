/*
 * Finds a collation description in a sort file and attaches a tile's sort file to the tile's
 * record. MDB_open_map_sort clears state->sort, opens the file named by state->sort_name with
 * ".SRT", and passes it to MDB_open_sort with the ids from state->lbl, so the LBL header must
 * already be read. MDB_open_sort checks the header, then walks the descriptor table, reading each
 * descriptor and the description it points to, and copies the first match out.
 */
#include "mdb/MDB_Sort.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"

#include <cstring>

namespace {

constexpr std::uint32_t kSortHeaderBytes = 29;
constexpr std::uint32_t kDescriptorBytes = 16;
constexpr std::uint32_t kDescriptionBytes = 52;

} // namespace

int MDB_open_sort(MDB_file_type* handle, std::uint16_t sort_id, std::uint16_t sub_id, MDB_sort_type* sort)
{
    if (!MDB_file_is_open(handle))
        return MDB_FAILED;
    std::uint8_t h[kSortHeaderBytes];
    std::int16_t length = 0;
    if (MDB_read_header_bytes(handle, h, kSortHeaderBytes, kSortHeaderBytes, "KORVEL SRT", &length) != MDB_OK ||
        bin::GetU16(h + 12) != 1)
        return MDB_FAILED;
    const std::uint16_t count = bin::GetU16(h + 21);
    const std::uint32_t table = bin::GetU32(h + 23);
    const std::uint16_t size = bin::GetU16(h + 27);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that table + i * size cannot wrap; any position past INT32_MAX is
        // refused before the narrowing cast.
        const std::uint64_t at = table + std::uint64_t{i} * size;
        std::uint8_t d[kDescriptorBytes];
        if (at > INT32_MAX || MDB_file_read(handle, static_cast<std::int32_t>(at), d, kDescriptorBytes) != MDB_OK)
            return MDB_FAILED;
        const std::uint32_t base = bin::GetU32(d + 8);
        std::uint8_t s[kDescriptionBytes];
        if (base > INT32_MAX || MDB_file_read(handle, static_cast<std::int32_t>(base), s, kDescriptionBytes) != MDB_OK)
            return MDB_FAILED;
        // The sub-id is only a lower bound, so table order decides: asking for sub-id 2 over
        // descriptions with sub-ids 1, 3 and 2 picks the one with 3.
        if (bin::GetU16(s + 2) != sort_id || bin::GetU16(s + 4) < sub_id)
            continue;
        // Filled in a local record so that *sort changes only on a match.
        MDB_sort_type found{};
        found.value_a = bin::GetU32(d);
        found.value_b = bin::GetU32(d + 4);
        found.base = base;
        found.sort_id = bin::GetU16(s + 2);
        found.sort_sub_id = bin::GetU16(s + 4);
        found.code_page = bin::GetU16(s + 6);
        found.flags = bin::GetU32(s + 8);
        // Table offsets in a description count from its base; adding base makes them absolute in
        // the file, while lengths and sizes stay as read.
        found.char_offset = base + bin::GetU32(s + 12);
        found.char_length = bin::GetU32(s + 16);
        found.char_record_size = bin::GetU32(s + 20);
        found.expansion_offset = base + bin::GetU32(s + 28);
        found.expansion_length = bin::GetU32(s + 32);
        found.weight_set_size = bin::GetU32(s + 36);
        found.value_40 = bin::GetU32(s + 40);
        found.contraction_offset = base + bin::GetU32(s + 44);
        found.contraction_length = bin::GetU32(s + 48);
        *sort = found;
        return MDB_OK;
    }
    return MDB_ABSENT;
}

int MDB_open_map_sort(MDB_map_info_type* state)
{
    state->sort = {};
    if (state->sort_name[0] == '\0')
        return MDB_OK;
    int result = MDB_file_open_stem(state->image, &state->sort_file, state->sort_name, ".SRT");
    if (result == MDB_OK)
        result = MDB_open_sort(&state->sort_file, state->lbl.sort_id, state->lbl.sort_sub_id & 0x7FFF, &state->sort);
    // Whether the open or the match failed, the handle is closed and the record cleared, so the
    // tile keeps no half-opened sort.
    if (result != MDB_OK) {
        MDB_file_close(&state->sort_file);
        state->sort = {};
    }
    return result;
}
