#pragma once
// Labels: a label offset of the LBL sub-file decoded into text in the tile's label encoding,
// the text options callers ask for, the label of a map object by its kind, and the place
// tables (countries, regions, cities, points of interest, postal codes, the ninth table).
//
// Six-bit label characters (codes 0x30 and up end a label; 0x1B and 0x1C take the next
// character from block 1 or 2):
//   block 0: blank, A-Z, shifts, 0x1D-0x1F, 0-9, the shield bytes 1-6
//   block 1: `, a-z, { | } ~, ..., 0x2B/0x2C the bytes 0x1B/0x1C
//   block 2: @, ! to /, ..., : ; < = > ?, 0xB0, ..., [ \ ] ^ _
// Control bytes in texts: 1-6 a shield code at the start, 0x1D between a first and a second
// form, 0x1B/0x1E the start and 0x1C/0x1F the end of the short form.

#include "mdb/MDB_Types.h"

#include <cstdint>

// Text flags.
enum : std::uint32_t {
    MDB_TEXT_RAW = 0x1,             // no separator handling
    MDB_TEXT_SHORT = 0x2,           // the short form
    MDB_TEXT_PREFIX = 0x4,          // a shield code becomes its text
    MDB_TEXT_TYPE_NAME = 0x8,       // an empty label becomes the feature-type name
    MDB_TEXT_SECOND = 0x10,         // the form after 0x1D
    MDB_TEXT_LINE_TYPE_NAME = 0x40, // the same for polylines of types 8 and 9
    MDB_TEXT_SECOND_ONLY = 0x80,    // the form after 0x1D, empty without one
    MDB_TEXT_KEEP = 0x100,          // stop after the prefix (0x1000 as well)
    MDB_TEXT_BLANK_1E = 0x200,      // 0x1E becomes a blank, 0x1F stays (0x2000 as well)
    MDB_TEXT_TITLE_CASE = 0x800,
    MDB_TEXT_DIRECTION = 0x8000,    // a road's direction letter after its label
    MDB_TEXT_MARK_SHORT = 0x20000,  // a short-form mark after the prefix
    MDB_TEXT_AFTER_END = 0x40000,   // what follows the end of the short form
    MDB_TEXT_PREFIX_NO_BLANK = 0x80000,
    MDB_TEXT_FOLD = 0x100000,       // every character through the sort file's folding
};

// Object kinds of MDB_get_object_label and what each reads from the source.
enum : int {
    MDB_LABEL_POLYGON = 0,   // ref
    MDB_LABEL_NINTH = 1,     // number
    MDB_LABEL_POLYLINE = 2,  // ref
    MDB_LABEL_ROAD = 3,      // number: road record offset; index: label index
    MDB_LABEL_POINT = 4,     // ref
    MDB_LABEL_OFFSET = 5,    // number: label offset
    MDB_LABEL_POSTAL = 6,    // number
    MDB_LABEL_ROAD_DATA = 7, // number: road data record offset
};

struct MDB_label_source_type {
    MDB_object_ref_type ref;
    std::int32_t number;
    std::uint32_t index;
};

// A city of the city table: number in, the rest out. The label is its own label offset, or the
// label of the point it refers to (or of that point's point-of-interest record).
struct MDB_city_type {
    std::uint32_t number;
    std::int32_t label;
    bool by_point;
    MDB_object_ref_type point;
    std::uint16_t place;
    std::int32_t region_label;
    std::int32_t country_label;
};

// A record of the ninth table: number in; its label and the eleventh-table entries [first, end).
struct MDB_ninth_type {
    std::uint32_t number;
    std::int32_t label;
    std::uint32_t first;
    std::uint32_t end;
};

// Label 0 gives an empty text and 0, -1 gives 3, an offset at or past the label data 3, a label
// that runs past the sub-file 1, a third escape of an eight-bit label 2. The text never holds
// more than capacity - 1 bytes and is always terminated (capacity 0 writes nothing).
int MDB_decode_label(MDB_map_info_type* state, std::int32_t label, char* text, std::uint32_t capacity,
                     std::uint32_t flags);
// The text options alone, in place.
int MDB_finish_label(char* text, std::uint32_t capacity, std::uint32_t flags);
int MDB_get_object_label(MDB_map_info_type* state, const MDB_label_source_type* source, int kind, char* text,
                         std::uint32_t capacity, std::uint32_t flags);

// Place tables: number 0 gives label 0, a number past the table 3 (label -1).
int MDB_read_country(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label);
int MDB_read_region(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label, std::uint32_t* country);
int MDB_resolve_place(MDB_map_info_type* state, std::uint16_t place, std::int32_t* region_label,
                      std::int32_t* country_label);
int MDB_read_city(MDB_map_info_type* state, MDB_city_type* city);
int MDB_read_poi_label(MDB_map_info_type* state, std::int32_t offset, std::int32_t* label);
int MDB_read_postal_code(MDB_map_info_type* state, std::uint32_t number, std::int32_t* label);
int MDB_read_ninth_record(MDB_map_info_type* state, MDB_ninth_type* record);

// Whether a text may stand as a road's name, by the label class mode (low 4 bits) and the slot.
bool MDB_is_road_name(std::uint32_t mode, std::uint32_t index, const char* text);
