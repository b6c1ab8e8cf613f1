#pragma once
// Positions and boxes in record bodies (little-endian):
//   position: s32 latitude, s32 longitude (semicircles), altitude as an optional double
//   box:      u8 empty flag; when 0, the north-east and then the south-west position
// Readers never raise: a short body leaves the stream failed, a latitude beyond +-2^30 sets
// its bad state, and in both cases the target keeps its old value.

#include "doc/DOC_FileHeaderIo.h"
#include "geo/GEO_Box.h"
#include "geo/GEO_Position.h"

namespace geo {

void ReadPosition(doc::FileHeaderIo_t& io, Position_t& position);
void WritePosition(doc::FileHeaderIo_t& io, const Position_t& position);

// A non-empty box is taken as it stands, without normalising.
void ReadBox(doc::FileHeaderIo_t& io, Box_t& box);
void WriteBox(doc::FileHeaderIo_t& io, const Box_t& box);

} // namespace geo
