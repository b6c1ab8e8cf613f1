#pragma once
// The optional DEM sub-file: one elevation grid description per zoom level. The reader keeps
// the descriptions and each level's bounds; the samples are not read.
//
//  21 u32 flags (bits 0-1: 0 or 1)   25 u16 zoom level records   31 u16 record size
//  33 u32 offset of the records
// Zoom level record: byte 0 is 0 for a record in use, the description follows (59 bytes):
//   0 u8 level   1/5 u32 samples per grid tile across, down   9/13 u32 samples in the last
//   row, column, minus 1   17 u16   19/23 u32 grid tiles across, down, minus 1   27 u16
//   29 u16   31 u32 table offset   35 u32 data offset   39 s32 west   43 s32 north
//   47 s32 latitude step   51 s32 longitude step   55 u16 u16

#include "mdb/MDB_Types.h"

#include <cstdint>

// Opens and loads the tile's DEM. A missing DEM, or one refused with 3, gives 0 and no DEM;
// other failures (1) close it again.
int MDB_open_dem(MDB_map_info_type* state);
// Loads every zoom level record (only the first with first_only).
int MDB_read_dem_header(MDB_map_info_type* state, bool first_only);
// One zoom level description at position.
int MDB_read_dem_level(MDB_map_info_type* state, std::uint32_t position);
