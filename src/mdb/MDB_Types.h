#pragma once
// The tile reader's records: result codes, the sub-file handle and the flat record of one
// opened tile, group by group. The reader is a library of plain functions over these records;
// nothing in it throws, and it allocates nothing of its own for a tile.

#include "dsk/DSK_File.h"
#include "mpl/MPL_MapVolume.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Result codes of every reader operation.
enum : int {
    MDB_OK = 0,
    MDB_FAILED = 1,    // a sub-file missing or unreadable, a bad signature, version or header
    MDB_MALFORMED = 2, // malformed data inside a record
    MDB_ABSENT = 3,    // not present: an optional part missing, a number past the end
};

inline constexpr std::uint32_t MDB_BLOCK_SIZE = 512;
// Level numbers 0 (the most detailed) to 8.
inline constexpr int MDB_LEVELS = 9;

// A handle on one sub-file of an image's first partition, with its own block buffer: the
// pointer a block read returns stays valid until the next block read on the same handle.
// Copies share the sub-file at independent positions; the block buffer is never copied.
struct MDB_file_cache_type; // MDB_File.cpp
struct MDB_file_type {
    dsk::File_t file;
    std::array<std::uint8_t, MDB_BLOCK_SIZE> block;
    // Set by MDB_file_cache; shared with the copies, dropped when the handle closes or opens.
    std::shared_ptr<MDB_file_cache_type> cache;

    MDB_file_type() = default;
    MDB_file_type(const MDB_file_type& other) : file(other.file), cache(other.cache) {}
    MDB_file_type& operator=(const MDB_file_type& other)
    {
        file = other.file;
        cache = other.cache;
        return *this;
    }
};

// One decoded point, in the unit of geo::Position_t.
struct MPL_point_type {
    std::int32_t lat;
    std::int32_t lon;
    friend bool operator==(const MPL_point_type&, const MPL_point_type&) = default;
};

// ---- TRE ---------------------------------------------------------------------------------

struct MDB_tre_overview_type {
    std::uint32_t offset;
    std::uint16_t record_size;
    std::uint32_t count;
    std::uint8_t value; // the 6-bit value after the record size
};

struct MDB_tre_type {
    std::uint16_t year;
    std::uint32_t subdivision_table_offset;
    // Per level number: first subdivision number (0: absent), bits per coordinate, count.
    std::uint32_t level_first[MDB_LEVELS];
    std::uint8_t level_bits[MDB_LEVELS];
    std::uint16_t level_count[MDB_LEVELS];
    bool level_inherited[MDB_LEVELS];
    std::uint32_t total_subdivisions;
    std::uint8_t lowest_level;
    std::uint8_t highest_level;
    std::uint32_t map_properties;
    MDB_tre_overview_type overview[3];
    // The extended-object subdivision table: it covers ext_count subdivisions from ext_first.
    std::uint32_t ext_table_offset;
    std::uint32_t ext_count;
    std::uint16_t ext_record_size;
    std::uint32_t ext_flags;
    std::uint32_t ext_first;
    std::uint32_t type_list_offset;
    std::uint16_t type_list_record_size;
    std::uint16_t type_list_count[3];
    bool extended_header;
};

// Extended sections, in the order of the TRE and RGN tables.
enum : int { MDB_EXT_POLYGONS = 0, MDB_EXT_POLYLINES = 1, MDB_EXT_POINTS = 2, MDB_EXT_KINDS = 3 };

// The current subdivision.
struct MDB_subdivision_type {
    std::uint32_t number; // 0: none
    std::uint8_t level;
    std::uint8_t bits;
    std::uint32_t rgn_offset; // inside the RGN object data section
    std::uint32_t rgn_length;
    std::uint8_t kinds; // bit 0 points, 1 indexed points, 2 polylines, 3 polygons, 4 fifth kind
    bool last_of_parent;
    std::int32_t centre_lat;
    std::int32_t centre_lon;
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;
    std::uint32_t next_level_first;
    // Extended objects: offsets and lengths inside the RGN extended sections.
    std::uint32_t ext_offset[MDB_EXT_KINDS];
    std::uint32_t ext_length[MDB_EXT_KINDS];
    std::uint32_t ext_value;
    bool ext_read;
};

// ---- RGN ---------------------------------------------------------------------------------

struct MDB_rgn_ext_section_type {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t kept;
    std::uint32_t fixed_mask;     // 2 bits per fixed extra field: its byte size
    std::uint32_t optional_flags; // bits 0 to 28 select optional fields; bit 29 a presence word
    std::uint32_t size_codes[2];  // 2 bits per selected optional field
};

struct MDB_rgn_type {
    std::uint32_t data_offset;
    std::uint32_t data_length;
    MDB_rgn_ext_section_type ext[MDB_EXT_KINDS];
    std::uint32_t further_offset;
    std::uint32_t further_length;
};

// ---- LBL ---------------------------------------------------------------------------------

struct MDB_lbl_table_type {
    std::uint32_t offset;
    std::uint16_t record_size;
    std::uint32_t count;
};

struct MDB_lbl_block_type {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint16_t value;
    std::uint32_t extra;
};

struct MDB_lbl_type {
    std::uint32_t data_offset;
    std::uint32_t data_length;
    std::uint8_t shift;
    std::uint8_t encoding;
    MDB_lbl_table_type country;
    MDB_lbl_table_type region;
    MDB_lbl_table_type city;
    MDB_lbl_table_type fifth;
    std::uint32_t poi_offset;
    std::uint32_t poi_length;
    std::uint8_t poi_shift;
    std::uint32_t poi_flags;
    MDB_lbl_table_type seventh;
    MDB_lbl_table_type postal;
    MDB_lbl_table_type ninth;
    MDB_lbl_table_type tenth;
    std::uint32_t tenth_value;
    MDB_lbl_table_type eleventh;
    std::uint16_t code_page;
    std::uint16_t sort_id;
    std::uint16_t sort_sub_id;
    std::uint32_t sort_values[4];
    std::uint32_t value_192;
    std::uint32_t values_196[3];
    std::uint32_t values_208[2];
    std::uint16_t value_216;
    std::uint32_t value_218;
    std::uint32_t values_222[2];
    std::uint8_t bytes_234[2];
    MDB_lbl_block_type blocks_236[3];
};

// ---- NET and NOD -------------------------------------------------------------------------

struct MDB_net_type {
    bool present;
    std::uint32_t road_offset;
    std::uint32_t road_length;
    std::uint8_t road_shift;
    std::uint32_t data_offset;
    std::uint32_t data_length;
    std::uint8_t data_shift;
    std::uint32_t sorted_offset;
    std::uint32_t sorted_length;
    std::uint16_t sorted_record_size;
    std::uint32_t sorted_count;
    std::uint8_t road_option;
    std::uint32_t value_55;
    std::uint32_t property_word;
    // Per level number: its place among the present levels counting up from the lowest;
    // 0xFF for an absent level.
    std::uint8_t level_index[MDB_LEVELS];
};

struct MDB_nod_section_type {
    std::uint32_t offset;
    std::uint32_t length;
};

struct MDB_nod_type {
    bool present;
    MDB_nod_section_type first;
    std::uint32_t flags;
    std::uint8_t values_33[2];
    std::uint16_t value_35;
    MDB_nod_section_type second;
    MDB_nod_section_type third;
    std::uint16_t third_record_size;
    std::uint8_t value_59;
    MDB_nod_section_type fourth;
};

// ---- SRT ---------------------------------------------------------------------------------

// The sort description chosen from a sort file; table offsets are absolute in the file.
struct MDB_sort_type {
    std::uint32_t value_a;
    std::uint32_t value_b;
    std::uint32_t base;
    std::uint16_t sort_id;
    std::uint16_t sort_sub_id;
    std::uint16_t code_page;
    std::uint32_t flags;
    std::uint32_t char_offset;
    std::uint32_t char_length;
    std::uint32_t char_record_size;
    std::uint32_t expansion_offset;
    std::uint32_t expansion_length;
    std::uint32_t weight_set_size;
    std::uint32_t value_40;
    std::uint32_t contraction_offset;
    std::uint32_t contraction_length;
};

// ---- DEM ---------------------------------------------------------------------------------

struct MDB_dem_level_type {
    bool present;
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;
    std::int32_t lat_step;
    std::int32_t lon_step;
    std::uint32_t tiles_across;
    std::uint32_t tiles_down;
    std::uint32_t last_row_samples;
    std::uint32_t last_column_samples;
    std::uint16_t tile_samples_across;
    std::uint16_t tile_samples_down;
    std::uint16_t value_17;
    std::uint16_t value_27;
    std::uint16_t value_29;
    std::uint32_t table_offset;
    std::uint32_t data_offset;
    std::uint16_t values_55[2];
};

struct MDB_dem_type {
    std::uint8_t unit_flag;
    std::uint32_t size;
    std::uint16_t record_count;
    std::uint16_t record_size;
    std::uint32_t records_offset;
    MDB_dem_level_type level[MDB_LEVELS];
};

// ---- Objects -----------------------------------------------------------------------------

// Sections of a subdivision's object data, standard kinds first.
enum : int {
    MDB_SEC_POINTS = 0,
    MDB_SEC_INDEXED_POINTS = 1,
    MDB_SEC_POLYLINES = 2,
    MDB_SEC_POLYGONS = 3,
    MDB_SEC_FIFTH = 4,
    MDB_SEC_EXT_POLYGONS = 5,
    MDB_SEC_EXT_POLYLINES = 6,
    MDB_SEC_EXT_POINTS = 7,
    MDB_SECTIONS = 8,
};

// One section: its bounds as absolute positions in the RGN sub-file, and the object at the
// cursor (numbers from 1) with its position.
struct MDB_section_cursor_type {
    std::uint32_t length;
    std::uint32_t start;
    std::uint32_t number;
    std::uint32_t position;
};

struct MDB_object_cursor_type {
    std::uint8_t level;
    MDB_subdivision_type subdivision;
    std::uint32_t loaded_subdivision; // 0: no section table loaded
    MDB_section_cursor_type section[MDB_SECTIONS];
    std::uint32_t type_filter;
};

// An object reference: bits 0 to 11 of the number count inside the kind's section (points:
// the indexed points first), bit 15 selects the extended section.
struct MDB_object_ref_type {
    std::uint16_t number;
    std::uint16_t subdivision;
};

inline constexpr std::uint16_t MDB_REF_EXTENDED = 0x8000;

struct MDB_object_type {
    std::uint16_t type;
    std::uint8_t subtype;
    bool direction; // polylines: bit 6 of the type byte
    MDB_object_ref_type ref;
    std::int32_t label; // 22 bits, or -1
    std::int32_t lat;
    std::int32_t lon;
    std::int32_t poi_offset;  // points: the point-of-interest record, or -1
    std::int32_t road_offset; // polylines: the road record, or -1
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;
    std::vector<MPL_point_type> points;
};

// What an extra-record decoder found. kind: 1 not decoded, 13 a pair of values, otherwise the
// number of the decoder that filled the values.
struct MDB_extra_type {
    std::int32_t kind;
    std::uint32_t count;
    std::int32_t values[24];
};

// ---- The opened tile ---------------------------------------------------------------------

struct MDB_map_info_type {
    char map_name[11];
    char sort_name[11];
    mpl::MapVolume_t image;
    std::uint32_t map_number;
    std::int32_t north;
    std::int32_t east;
    std::int32_t south;
    std::int32_t west;

    MDB_file_type tre_file;
    MDB_tre_type tre;
    MDB_file_type rgn_file;
    MDB_rgn_type rgn;
    MDB_file_type lbl_file;
    MDB_lbl_type lbl;
    MDB_file_type net_file;      // road records
    MDB_file_type net_data_file; // road data, at its own position
    MDB_net_type net;
    MDB_file_type nod_file;
    MDB_nod_type nod;
    MDB_file_type sort_file;
    MDB_sort_type sort;
    MDB_file_type dem_file;
    MDB_dem_type dem;
    MDB_object_cursor_type cursor;

    // An empty image handle, every handle closed, then cleared (MDB_clear_map_info).
    MDB_map_info_type();
    // Names, image (new references), handles (shared sub-files at independent positions),
    // header values and cursor.
    MDB_map_info_type(const MDB_map_info_type& other);
    MDB_map_info_type& operator=(const MDB_map_info_type& other);
    // Closes every handle (DEM, sort, NOD, both NET, LBL, RGN, TRE), then releases the image.
    ~MDB_map_info_type();
};

// ---- The opened map-directory index ------------------------------------------------------

inline constexpr int MDB_MDR_SECTIONS = 29;
// A string offset that is not there.
inline constexpr std::uint32_t MDB_MDR_NONE = 0xFFFFFFFF;

// One section of the index's section table. count = length / record size (0 without a record
// size). Section 15 keeps its flag byte in flags.
struct MDB_mdr_section_type {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint16_t record_size;
    std::uint32_t flags;
    std::uint32_t count;
};

struct MDB_mdr_info_type {
    char mdr_name[11];
    char sort_name[11];
    mpl::MapVolume_t image;
    MDB_file_type mdr_file;
    std::int16_t header_length;
    std::uint16_t sort_id;     // header offset 23: the collation of the sort file
    std::uint16_t sort_sub_id; // header offset 25
    MDB_mdr_section_type section[MDB_MDR_SECTIONS + 1]; // by section number; 0 is not used
    std::uint8_t map_width;       // W1: the bytes of a map number
    std::uint8_t string_width;    // W2: the bytes of a string offset
    std::uint8_t section10_width; // the bytes of a section-10 record
    MDB_file_type sort_file;
    MDB_sort_type sort;
    // The string decoding table (section 16): the owner's buffer of section 16's record size x
    // count bytes, filled by MDB_load_mdr_section16; null when not loaded. Copies share it.
    std::uint8_t* section16;
    // The tile of a record's map while a text or place is read through it; null otherwise.
    MDB_map_info_type* map;
    // The product family whose maps the index lists: its index file turns a map number into a
    // tile.
    std::uint32_t family_id;

    // An empty image handle, both handles closed, then cleared (MDB_clear_mdr_info).
    MDB_mdr_info_type();
    // Names, image (new references), handles (shared files at independent positions), header
    // values and sort description; the section-16 and tile pointers are copied as they are.
    MDB_mdr_info_type(const MDB_mdr_info_type& other);
    MDB_mdr_info_type& operator=(const MDB_mdr_info_type& other);
    // Closes the sort file, then the index file, then releases the image.
    ~MDB_mdr_info_type();
};
