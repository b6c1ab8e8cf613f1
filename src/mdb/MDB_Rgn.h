#pragma once
// The RGN sub-file: a tile's map objects, read one at a time by reference.
//
// A subdivision's object data starts with a u16 pointer for every present kind after the
// first (points, indexed points, polylines, polygons, fifth kind): where that kind's section
// starts; the first present kind starts right after the table.
//
// Point (points section; 8 bytes, 9 with a subtype; indexed points: always 8):
//   0 u8 type   1 u24 label (bit 22: a point-of-interest record; bit 23: a subtype follows)
//   4 s16 longitude delta   6 s16 latitude delta   [8 u8 subtype]
// Polyline and polygon:
//   0 u8 type (bit 7: a 2-byte length)   1 u24 label and flags   4 s16, 6 s16 first point
//   8 u8 or u16 stream length L, then L + 1 bytes of coordinate stream
// Extended object (extended sections):
//   u8 type, u8 flags (bits 0-4 subtype; 5 label; 6 optional extras; 7 extra record),
//   s16, s16; lines: a variable-length stream length and the stream; [u24 label];
//   [extra record]; [optional extras]; then the section's fixed extras.

#include "mdb/MDB_Types.h"

#include <cstdint>

int MDB_read_rgn_header(MDB_map_info_type* state);
// The object cursor back to the tile's lowest level, no subdivision current.
void MDB_reset_objects(MDB_map_info_type* state);
// Loads the current subdivision's section table and resets every section cursor.
int MDB_load_sections(MDB_map_info_type* state);

// The objects. object may be null for a point (the read then only checks it is there); extra,
// when given, receives the decoded extra record of an extended object.
int MDB_read_point(MDB_map_info_type* state, MDB_object_ref_type ref, MDB_object_type* object,
                   MDB_extra_type* extra = nullptr);
// wanted (low 15 bits): 0 no coordinates, 1 the first point, more every point. Bit 15 asks for
// the extra bit of a polyline in its latitude.
int MDB_read_polyline(MDB_map_info_type* state, MDB_object_ref_type ref, std::uint16_t wanted,
                      MDB_object_type* object, MDB_extra_type* extra = nullptr);
int MDB_read_polygon(MDB_map_info_type* state, MDB_object_ref_type ref, std::uint16_t wanted,
                     MDB_object_type* object, MDB_extra_type* extra = nullptr);

// The decoder of an extended object's extra record: class 2 polygons, 12 polylines, 18 points;
// type code as returned for the object. 1 when none decodes it.
int MDB_extra_decoder(int object_class, std::uint16_t type, std::uint8_t subtype);
// Decodes an extra record (its lead byte first, size bytes in all) with that decoder.
void MDB_decode_extra(int decoder, const std::uint8_t* record, std::uint32_t size, MDB_extra_type* extra);
