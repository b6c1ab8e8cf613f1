#pragma once
// The coordinate delta decoder of the map layer, in one library with the tile reader: the RGN
// reader calls it and it reads through the reader's block callback.
//
// A stream in the RGN sub-file: a header byte choosing the bit widths of the longitude (low
// nibble) and latitude (high nibble) deltas, a sign mode per axis, an optional extra-field
// description, then per point a longitude delta, a latitude delta and the optional extra
// field, packed least significant bit first.

#include "mdb/MDB_Types.h"

#include <cstdint>
#include <vector>

// Decoder flags.
inline constexpr std::uint8_t MPL_DELTA_EXTRA_BIT = 0x01;    // every point carries one extra bit
inline constexpr std::uint8_t MPL_DELTA_EXTRA_TO_LAT = 0x02; // the extra value goes into the latitude's low bits
inline constexpr std::uint8_t MPL_DELTA_SELF_EXTRA = 0x04;   // the stream describes its own extra field

struct MPL_delta_stream_type {
    // Set by the caller.
    std::uint8_t shift; // bits per coordinate: deltas are shifted left by (32 - shift) mod 32
    std::uint8_t flags;
    std::uint32_t length; // bytes of the stream, its header byte included
    std::int32_t start_lat;
    std::int32_t start_lon;
    MDB_map_info_type* tile; // its RGN handle stands at the stream's header byte
    // Results: the bounds of the decoded line.
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;
};

// Decodes the whole stream, appending every point (the first included) when request is not 0,
// and sets the bounds. A stream that runs out, or a sub-file that ends first, ends the line
// after its last complete point; the first point is always there. Returns the size of the
// vector. Needs no lock: each decode keeps its state to itself and reads through the tile's
// own handle, so threads decoding different tiles do not meet.
std::uint32_t MPL_UnpackDeltas(MPL_delta_stream_type& stream, std::vector<MPL_point_type>& points, std::uint16_t request);
