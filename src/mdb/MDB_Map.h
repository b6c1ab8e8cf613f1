#pragma once
// Opening and closing a whole tile, its sub-files by name, and the map number of a tile whose
// header carries none.

#include "mdb/MDB_Header.h"
#include "mdb/MDB_Types.h"

#include <cstdint>

// Opens the tile named map_name (at most 10 characters are kept) of the image, with the sort
// file sort_name + ".SRT" when sort_name is given. TRE, RGN and LBL must be there; NET, NOD,
// DEM and the sort file as the rules say. A failure leaves the tile closed.
int MDB_open_map(MDB_map_info_type* state, const char* map_name, const char* sort_name, const mpl::MapVolume_t& image);
// Sets the map number to 0 and closes every handle; the result of the last close.
int MDB_close_map(MDB_map_info_type* state);
// Opens the tile's sub-file map name + extension (".RGN" and so on).
int MDB_open_subfile(MDB_file_type* handle, const MDB_map_info_type* state, const char* extension,
                     const mpl::MapVolume_t& image);
// Empties the names, the map number, the bounds, every header value and the object cursor;
// the handles are left as they are.
void MDB_clear_map_info(MDB_map_info_type* state);
// The map number of a tile whose TRE header is 116 bytes or shorter: the digits after the
// first colon of the name (or the whole name), else the minutes of the header date.
std::uint32_t MDB_map_id_from_name(const char* map_name, const MDB_date_type& date);
