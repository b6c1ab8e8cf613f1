#pragma once
// The TRE sub-file: the tile's bounds, its levels, the subdivisions of each level and their
// pointers into the extended-object sections.
//
// Subdivision numbers start at 1 and run from the highest level number down to level 0. The
// subdivision table holds one record per subdivision in number order, 16 bytes each except at
// the lowest present level (14 bytes, without the last field), followed by the RGN offset at
// which the last subdivision's data ends:
//   0  u32    bits 0-27 offset of the data in the RGN object data section; bits 28-31 the kinds
//             present (points, indexed points, polylines, polygons)
//   4  u24    centre longitude         7  u24  centre latitude
//  10  u16    half width (15 bits), bit 15: last subdivision of its parent
//  12  u16    half height (15 bits), bit 15: a fifth kind of section
//  14  u16    first subdivision of the next more detailed level

#include "mdb/MDB_Types.h"

#include <cstdint>

int MDB_read_tre_header(MDB_map_info_type* state, std::uint32_t* map_number, bool* extended);
// Makes subdivision n current (with its extended-object pointers when asked). 3 for a number
// outside the tile.
int MDB_read_subdivision(MDB_map_info_type* state, std::uint32_t n, bool with_extended);
// The extended-object pointers of subdivision n; 1 for a number past the extended table.
int MDB_read_subdivision_extended(MDB_map_info_type* state, std::uint32_t n);
