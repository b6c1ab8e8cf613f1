/*
 * Reads a tile's NET and NOD sub-file headers into the map state. ReadNet fills a local copy, and
 * MDB_read_net_header stores it only if the whole header was accepted. On any NET failure both NET
 * handles are closed, the group is emptied, and the call still returns 0. The NOD reader empties
 * its group and closes its handle before it starts, and again on any failure. Each header field is
 * taken only when the stored header length reaches far enough to include it.
 */
#include "mdb/MDB_Net.h"

#include "mdb/MDB_File.h"
#include "mdb/MDB_Header.h"
#include "mdb/MDB_Map.h"

namespace {

constexpr std::uint32_t kNetHeaderBytes = 67;
constexpr std::uint32_t kNodHeaderBytes = 103;

int ReadNet(MDB_map_info_type* state, MDB_net_type& net)
{
    if (MDB_open_subfile(&state->net_file, state, ".NET", state->image) != MDB_OK ||
        MDB_open_subfile(&state->net_data_file, state, ".NET", state->image) != MDB_OK)
        return MDB_FAILED;
    std::uint8_t h[kNetHeaderBytes];
    std::int16_t length = 0;
    if (MDB_read_header_bytes(&state->net_file, h, kNetHeaderBytes, 14, "KORVEL NET", &length) != MDB_OK ||
        bin::GetU16(h + 12) != 1)
        return MDB_FAILED;
    if (length >= 30) {
        net.road_offset = bin::GetU32(h + 21);
        net.road_length = bin::GetU32(h + 25);
        net.road_shift = h[29];
    }
    if (length >= 39) {
        net.data_offset = bin::GetU32(h + 30);
        net.data_length = bin::GetU32(h + 34);
        net.data_shift = h[38];
    }
    if (length >= 55) {
        net.sorted_offset = bin::GetU32(h + 39);
        net.sorted_length = bin::GetU32(h + 43);
        net.sorted_record_size = bin::GetU16(h + 47);
        // A table of records of no size holds none.
        net.sorted_count = net.sorted_record_size != 0 ? net.sorted_length / net.sorted_record_size : 0;
        // Byte 53 of 1 turns byte 54 into an option offset by 5: bytes 1 and 2 give 7. Any other
        // byte 53 gives 0.
        net.road_option = h[53] == 1 ? static_cast<std::uint8_t>(h[54] + 5) : 0;
    }
    if (length > 55)
        net.value_55 = bin::GetU32(h + 55);
    if (length > 59)
        net.property_word = bin::GetU32(h + 63);
    std::uint8_t index = 0;
    // Levels that have bits get consecutive indices in order and the others get 0xFF: level bits
    // of 24, 0 and 22 give 0, 0xFF and 1.
    for (int level = 0; level < MDB_LEVELS; ++level)
        net.level_index[level] = state->tre.level_bits[level] != 0 ? index++ : 0xFF;
    net.present = true;
    return MDB_OK;
}

} // namespace

int MDB_read_net_header(MDB_map_info_type* state)
{
    MDB_net_type net{};
    // A partly read header never reaches state->net, because ReadNet writes only into the local
    // copy.
    if (ReadNet(state, net) == MDB_OK) {
        state->net = net;
    } else {
        MDB_file_close(&state->net_file);
        MDB_file_close(&state->net_data_file);
        state->net = {};
    }
    return MDB_OK;
}

int MDB_read_nod_header(MDB_map_info_type* state)
{
    // A handle or values left from an earlier read are dropped first, so the NOD group never mixes
    // two reads.
    MDB_file_close(&state->nod_file);
    state->nod = {};
    const auto fail = [state] {
        MDB_file_close(&state->nod_file);
        state->nod = {};
        return MDB_FAILED;
    };
    if (MDB_open_subfile(&state->nod_file, state, ".NOD", state->image) != MDB_OK)
        return fail();
    std::uint8_t h[kNodHeaderBytes];
    std::int16_t length = 0;
    if (MDB_read_header_bytes(&state->nod_file, h, kNodHeaderBytes, 14, "KORVEL NOD", &length) != MDB_OK ||
        bin::GetU16(h + 12) != 1)
        return fail();
    MDB_nod_type& nod = state->nod;
    if (length > 48) {
        nod.first = {bin::GetU32(h + 21), bin::GetU32(h + 25)};
        nod.flags = bin::GetU32(h + 29);
        nod.values_33[0] = h[33];
        nod.values_33[1] = h[34];
        nod.value_35 = bin::GetU16(h + 35);
        nod.second = {bin::GetU32(h + 37), bin::GetU32(h + 41)};
    }
    if (length > 62) {
        nod.third = {bin::GetU32(h + 49), bin::GetU32(h + 53)};
        nod.third_record_size = bin::GetU16(h + 57);
    }
    if (length > 70) {
        nod.value_59 = h[59] & 7;
        nod.fourth = {bin::GetU32(h + 63), bin::GetU32(h + 67)};
    }
    nod.present = true;
    return MDB_OK;
}
