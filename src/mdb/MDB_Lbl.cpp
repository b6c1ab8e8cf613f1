/*
 * Reads the LBL sub-file's header into state->lbl, after MDB_open_subfile has opened the sub-file
 * by the tile's stem and image. The header length stored in the header's first two bytes decides
 * which field groups are taken: a group is read only when that length reaches past its last byte,
 * so a shorter header leaves later groups at the zero values of the reset. Table decodes a 14-byte
 * table descriptor into offset, record size and record count, and Block keeps a 14-byte block
 * descriptor whole.
 */
#include "mdb/MDB_Lbl.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"

#include <algorithm>

namespace {

// The LBL header fields this reader knows end before this.
constexpr std::uint32_t kLblHeaderBytes = 278;

// u32 offset, u32 length, u16 record size, u32 not kept.
MDB_lbl_table_type Table(const std::uint8_t* at, std::uint16_t sizeMask = 0xFFFF)
{
    MDB_lbl_table_type table{};
    table.offset = bin::GetU32(at);
    // sizeMask lets a caller clear bits of the size field; the city table passes 0x7FFF so its top
    // bit is not counted in the size.
    table.record_size = static_cast<std::uint16_t>(bin::GetU16(at + 8) & sizeMask);
    // A record size of 0 gives a count of 0 instead of a division by zero; otherwise a length of
    // 60 with size 6 gives 10 records, and a length that is not a multiple of the size drops the
    // partial record.
    table.count = table.record_size != 0 ? bin::GetU32(at + 4) / table.record_size : 0;
    return table;
}

MDB_lbl_block_type Block(const std::uint8_t* at)
{
    // Fields at offsets 0, 4, 8 and 10, which is 14 bytes in all.
    return {bin::GetU32(at), bin::GetU32(at + 4), bin::GetU16(at + 8), bin::GetU32(at + 10)};
}

} // namespace

int MDB_read_lbl_header(MDB_map_info_type* state)
{
    if (const int r = MDB_open_subfile(&state->lbl_file, state, ".LBL", state->image); r != MDB_OK)
        return r;
    std::uint8_t h[kLblHeaderBytes];
    std::int16_t length = 0;
    // At least 14 bytes are required, and bytes past the sub-file's end come back as zero.
    if (MDB_read_header_bytes(&state->lbl_file, h, kLblHeaderBytes, 14, "KORVEL LBL", &length) != MDB_OK)
        return MDB_FAILED;
    // The u16 at byte 12 must be 1, or the header is refused.
    if (bin::GetU16(h + 12) != 1)
        return MDB_FAILED;
    MDB_lbl_type& lbl = state->lbl;
    // The reset is needed because only the groups inside the declared length are written below.
    lbl = {};
    // Each test is "length > last byte index of the group": here bytes 21 to 30, so a length of 31
    // is the first that takes them; a negative length takes none.
    if (length > 30) {
        lbl.data_offset = bin::GetU32(h + 21);
        lbl.data_length = bin::GetU32(h + 25);
        lbl.shift = h[29];
        lbl.encoding = h[30];
    }
    if (length > 44)
        lbl.country = Table(h + 31);
    if (length > 58)
        lbl.region = Table(h + 45);
    if (length > 72)
        lbl.city = Table(h + 59, 0x7FFF);
    if (length > 86)
        lbl.fifth = Table(h + 73);
    if (length > 99) {
        lbl.poi_offset = bin::GetU32(h + 87);
        lbl.poi_length = bin::GetU32(h + 91);
        lbl.poi_shift = h[95];
        lbl.poi_flags = bin::GetU32(h + 96);
    }
    if (length > 113)
        lbl.seventh = Table(h + 100);
    if (length > 127)
        lbl.postal = Table(h + 114);
    if (length > 141)
        lbl.ninth = Table(h + 128);
    if (length > 155) {
        lbl.tenth = Table(h + 142);
        lbl.tenth_value = bin::GetU32(h + 152);
    }
    if (length > 169)
        lbl.eleventh = Table(h + 156);
    if (length > 191) {
        lbl.code_page = bin::GetU16(h + 170);
        lbl.sort_id = bin::GetU16(h + 172);
        lbl.sort_sub_id = bin::GetU16(h + 174);
        for (int i = 0; i < 4; ++i)
            lbl.sort_values[i] = bin::GetU32(h + 176 + 4 * i);
    }
    if (length > 195)
        lbl.value_192 = bin::GetU32(h + 192);
    if (length > 207)
        for (int i = 0; i < 3; ++i)
            lbl.values_196[i] = bin::GetU32(h + 196 + 4 * i);
    if (length > 221) {
        lbl.values_208[0] = bin::GetU32(h + 208);
        lbl.values_208[1] = bin::GetU32(h + 212);
        lbl.value_216 = bin::GetU16(h + 216);
        lbl.value_218 = bin::GetU32(h + 218);
    }
    if (length > 235) {
        lbl.values_222[0] = bin::GetU32(h + 222);
        lbl.values_222[1] = bin::GetU32(h + 226);
        lbl.bytes_234[0] = h[234];
        lbl.bytes_234[1] = h[235];
    }
    if (length > 249)
        lbl.blocks_236[0] = Block(h + 236);
    if (length > 263)
        lbl.blocks_236[1] = Block(h + 250);
    if (length > 277)
        lbl.blocks_236[2] = Block(h + 264);
    return MDB_OK;
}
