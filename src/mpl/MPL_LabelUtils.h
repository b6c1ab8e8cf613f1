#pragma once
// Words for what a map feature is: the user-visible name of a feature's type code and
// sub-type, and the texts that stand for the special codes some labels begin with. The texts
// are strings of the language module, chosen by fixed tables; each is loaded once and kept for
// the life of the process, so the pointers handed out stay valid and never change.
//
// A string the language module lacks raises the loader's win::Error_t to the caller and is
// tried again at the next request.

#include "mdb/MDB_Types.h"

#include <cstdint>

// The text for a special label code: 1 to 6 (shield codes) and 32 (the prefix of exit points).
// With the blank flag the codes 4 to 6 give a single blank. Other codes give the empty text.
const char* MPL_special_label_text(std::int8_t code, bool blank);
// The type names of polygons, polylines (and roads) and points.
const char* MPL_polygon_type_name(std::uint16_t type, std::uint8_t subtype);
const char* MPL_polyline_type_name(std::uint16_t type, std::uint8_t subtype);
// The prefix pointer is always set to null.
const char* MPL_point_type_name(std::uint16_t type, std::uint8_t subtype, const char** prefix);

// The string ids behind the names above (0 for a special code without text or for the blank).
std::uint32_t MPL_special_label_string_id(std::int8_t code, bool blank);
std::uint32_t MPL_polygon_type_string_id(std::uint16_t type, std::uint8_t subtype);
std::uint32_t MPL_polyline_type_string_id(std::uint16_t type, std::uint8_t subtype);
std::uint32_t MPL_point_type_string_id(std::uint16_t type, std::uint8_t subtype);

// Title-cases a label in place with the tile's locale; a null record fails glo::Verify.
void MPL_label_title_case(const MDB_map_info_type* state, char* text);
