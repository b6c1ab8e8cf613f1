#pragma once
// The map-directory index (".MDR"): opening it with its sort file, reading its section records,
// the text of any record (from the index's string section, or from the label in the record's
// map tile) and the places that a point of interest or a city refers to.
//
// Header: the common sub-file header ("KORVEL MDR", version 1), u16 sort id at 23 and sort
// sub-id at 25, then the section table from 29. Entry forms: A = u32 offset, u32 length, u16
// record size, u32 flags (14 bytes); B = u32 offset, u32 length, u32 flags (12 bytes); C = u32
// offset, u32 length, u8 flags (9 bytes). An entry is there only when the header length
// exceeds its last byte. Sections 10 and 17 are of form B, 15 of form C, the others A.
//
// Record n (1-based) of a section lies at offset + record size x (n - 1). Map numbers are W1
// bytes wide (the byte count of the section-1 record count), string offsets W2 (3, or 4 for a
// section 15 longer than 0xFFFFFF), label offsets 3 (low 22 bits; bit 23 a group mark).
//
//   5  cities       map, city number ((flags & 3) + 1), label, [u16 place 0x4], [string 0x8],
//                   [section-20 number, bytes(section-20 count), 0x100]
//   6  zip codes    map, zip number ((flags & 3) + 1), [string 0x4]
//   7  streets      map, label, [string 0x1], [byte 0x20], [partial name (flags >> 6) & 7 bytes]
//   11 points       map, u8 point index, u16 subdivision, label, [city reference
//                   ((flags >> 2) & 3) + 2 bytes, 0x1], [string 0x2]
//   13 regions      map, u16 region, u16 country, string
//   14 countries    map, u16 country, string
//   20-22 streets by city, region, country: as 7 with string 0x1, byte 0x4, partial name
//                   (flags >> 3) & 7 bytes; compact (20: 0x800, 21 and 22: 0x1000): one value of
//                   record-size bytes, its low bits marks (20: 0x8000, 0x10000; 21 and 22:
//                   0x10000, 0x20000), the rest a section-7 record number
//   23 region names map, u16 region reference, u16, label
//   24 country names map, u16 country, label
//   28 region index first section-23 number (bytes(section-23 count)), [string 0x1], [section-21
//                   number, bytes(section-21 count), 0x2], [section-27 position, section-27
//                   record size bytes, 0x4], prefix entry ((flags >> 3) & 3 bytes)
//   29 country index first section-24 number, [string 0x1], [section-22 number 0x2], [section-25
//                   position 0x4], [section-26 position 0x8], prefix entry ((flags >> 4) & 3)
// Section 15 holds the strings: flag 0 plain zero-terminated, 1 compressed with the table of
// section 16.
//
// Nothing here reads outside the index file or section 15, and no position wraps: a record or
// string that would lies past the end and gives 1.

#include "mdb/MDB_Types.h"

#include <cstdint>

// Opens index name + ".MDR" of the image, with the sort file sort name + ".SRT" when one is
// given. A failure leaves both files closed.
int MDB_open_mdr(MDB_mdr_info_type* state, const char* mdr_name, const char* sort_name,
                 const mpl::MapVolume_t& image);
// Closes a tile still attached, the index file, then the sort file.
int MDB_close_mdr(MDB_mdr_info_type* state);
// Empties the names and zeroes every header value, the sort description and the family; the
// section-16 and tile pointers become null. The handles and the image are left as they are.
void MDB_clear_mdr_info(MDB_mdr_info_type* state);
// The bytes that section 16 needs in the owner's buffer: record size x count.
std::uint64_t MDB_mdr_section16_size(const MDB_mdr_info_type* state);
// Reads section 16 into state->section16 (nothing when it is empty). 1 when there is no
// buffer, the section lies outside the index file or a read fails.
int MDB_load_mdr_section16(MDB_mdr_info_type* state);
// The bytes that hold value: 1 for 0; 1 (the result) when more than 4 are needed.
int MDB_byte_width(std::uint64_t value, std::uint32_t* width);

// ---- Section records ---------------------------------------------------------------------
// Every reader: record number 0 or above the count gives 1, and so does a read failure; fields
// that the record does not hold are 0, a missing string offset MDB_MDR_NONE.

struct MDB_mdr_city_type { // section 5
    std::uint32_t map_number;
    std::uint32_t city_number;
    std::uint32_t label; // the 3-byte field as stored
    std::uint16_t place; // region number, or country number with bit 14
    std::uint32_t string_offset;
    std::uint32_t section20;
};

struct MDB_mdr_zip_type { // section 6
    std::uint32_t map_number;
    std::uint32_t zip_number;
    std::uint32_t string_offset;
};

struct MDB_mdr_street_type { // sections 7 and 20 to 22
    std::uint32_t map_number;
    std::uint32_t label;
    std::uint32_t string_offset;
    std::uint8_t byte;
    // The partial-name field: its flag bit, its low k bits and the bits above them.
    bool partial_flag;
    std::uint32_t partial_low;
    std::uint32_t partial_high;
    // Sections 20 to 22 in the compact form: the marks and the section-7 record number.
    bool compact;
    bool first_mark;
    bool second_mark;
    std::uint32_t record_number;
};

struct MDB_mdr_point_type { // section 11
    std::uint32_t map_number;
    std::uint32_t point; // subdivision number << 16 | point index
    std::uint32_t label;
    std::uint64_t city; // the city reference, 2 to 5 bytes
    std::uint32_t string_offset;
};

struct MDB_mdr_region_type { // section 13
    std::uint32_t map_number;
    std::uint16_t region;
    std::uint16_t country;
    std::uint32_t string_offset;
};

struct MDB_mdr_country_type { // section 14
    std::uint32_t map_number;
    std::uint16_t country;
    std::uint32_t string_offset;
};

struct MDB_mdr_region_name_type { // section 23
    std::uint32_t map_number;
    std::uint16_t place;
    std::uint16_t value;
    std::uint32_t label;
};

struct MDB_mdr_country_name_type { // section 24
    std::uint32_t map_number;
    std::uint16_t country;
    std::uint32_t label;
};

struct MDB_mdr_region_index_type { // section 28
    std::uint32_t first; // section-23 record number
    std::uint32_t string_offset;
    std::uint32_t section21;
    std::uint32_t section27;
    std::uint32_t prefix;
};

struct MDB_mdr_country_index_type { // section 29
    std::uint32_t first; // section-24 record number
    std::uint32_t string_offset;
    std::uint32_t section22;
    std::uint32_t section25;
    std::uint32_t section26;
    std::uint32_t prefix;
};

int MDB_read_mdr_map_id(MDB_mdr_info_type* state, std::uint32_t number, std::uint32_t* map_id);
int MDB_read_mdr_section5_record(MDB_mdr_info_type* state, MDB_mdr_city_type* record, std::uint32_t number);
int MDB_read_mdr_section6_record(MDB_mdr_info_type* state, MDB_mdr_zip_type* record, std::uint32_t number);
int MDB_read_mdr_section7_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number);
// Decodes a record of street section 7 or 20 to 22 from its bytes in memory (size of them from
// its start) as that section's reader decodes it from the file, for a caller that reads many
// records at once. 1 when its fields need more than size bytes or the section is another: the
// section's reader then gives the record, or its failure.
int MDB_decode_mdr_street_record(const MDB_mdr_info_type* state, int section, const std::uint8_t* bytes,
                                 std::uint32_t size, MDB_mdr_street_type* record);
int MDB_read_mdr_section11_record(MDB_mdr_info_type* state, MDB_mdr_point_type* record, std::uint32_t number);
int MDB_read_mdr_section13_record(MDB_mdr_info_type* state, MDB_mdr_region_type* record, std::uint32_t number);
int MDB_read_mdr_section14_record(MDB_mdr_info_type* state, MDB_mdr_country_type* record, std::uint32_t number);
int MDB_read_mdr_section20_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number);
int MDB_read_mdr_section21_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number);
int MDB_read_mdr_section22_record(MDB_mdr_info_type* state, MDB_mdr_street_type* record, std::uint32_t number);
int MDB_read_mdr_section23_record(MDB_mdr_info_type* state, MDB_mdr_region_name_type* record,
                                  std::uint32_t number);
int MDB_read_mdr_section24_record(MDB_mdr_info_type* state, MDB_mdr_country_name_type* record,
                                  std::uint32_t number);
int MDB_read_mdr_section28_record(MDB_mdr_info_type* state, MDB_mdr_region_index_type* record,
                                  std::uint32_t number);
int MDB_read_mdr_section29_record(MDB_mdr_info_type* state, MDB_mdr_country_index_type* record,
                                  std::uint32_t number);

// ---- Texts -------------------------------------------------------------------------------

// The string at that offset of section 15, at most capacity - 1 bytes and terminated, the bytes
// 8 to 26 and 127 blanked, then the text options of the flags (MDB_finish_label). Offset
// MDB_MDR_NONE gives 3; an offset at or past the section's end 1.
int MDB_read_mdr_string(MDB_mdr_info_type* state, std::uint32_t offset, char* text, std::uint32_t capacity,
                        std::uint32_t flags);

// Text kinds of MDB_get_record_text.
enum : int {
    MDB_MDR_TEXT_POINT = 0,      // number: a section-11 record number
    MDB_MDR_TEXT_CITY = 1,       // a section-5 record
    MDB_MDR_TEXT_STREET = 2,     // a section-7 (or 20 to 22) record
    MDB_MDR_TEXT_ZIP = 3,        // a section-6 record (number: the zip number)
    MDB_MDR_TEXT_STRING_A = 4,   // string_offset; 1 when section 15 is empty
    MDB_MDR_TEXT_STRING_B = 5,   // the same
    MDB_MDR_TEXT_STRING = 6,     // string_offset
    MDB_MDR_TEXT_LABEL = 7,      // map_number and label
    MDB_MDR_TEXT_STREET_CUT = 8, // as 2, then cut by the street's byte
    MDB_MDR_TEXT_REGION = 9,     // a section-28 record (number: its section-23 record number)
    MDB_MDR_TEXT_COUNTRY = 10,   // a section-29 record (number: its section-24 record number)
};

// What a record text is made from; the fields each kind reads are listed above.
struct MDB_mdr_text_source_type {
    std::uint32_t number;
    std::uint32_t map_number;
    std::uint32_t label;
    std::uint32_t string_offset;
    std::uint8_t byte;
};

MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_city_type& record);
MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_zip_type& record);
MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_street_type& record);
MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_region_index_type& record);
MDB_mdr_text_source_type MDB_mdr_text_source(const MDB_mdr_country_index_type& record);

// A record's text: its string when the section's flags say it has one, else its label in the
// tile of its map (through the family's index file), with the caller's text flags. Another
// kind gives 1.
int MDB_get_record_text(MDB_mdr_info_type* state, const MDB_mdr_text_source_type* source, int kind, char* text,
                        std::uint32_t capacity, std::uint32_t flags);

// ---- Places ------------------------------------------------------------------------------
// A place's text is given as a reference: a string offset of section 15 when the index has
// strings, else a label offset in the map's tile. 0: no such place.

// The city, region and country of a point's city reference (city_record: the reference is a
// section-5 record number).
int MDB_resolve_place_ref(MDB_mdr_info_type* state, std::uint32_t map_number, std::uint64_t reference,
                          std::uint32_t* city, std::uint32_t* region, std::uint32_t* country, bool city_record);
// A country of a map by its number: its section-14 record when the index has strings and such
// records (3 when none matches), else the country's label in the map's tile.
int MDB_find_country(MDB_mdr_info_type* state, std::uint32_t number, std::uint32_t map_number,
                     std::uint32_t* country);
// A region of a map with its country, the same way through section 13.
int MDB_find_region(MDB_mdr_info_type* state, std::uint32_t map_number, std::uint32_t number, std::uint32_t* region,
                    std::uint32_t* country);

// ---- The index's tiles (the map layer's glue) --------------------------------------------

// Attaches the tile of section-1 record number (1-based) to state->map, found through the
// family's index file and opened with the index's sort file. A tile still attached is closed
// first. 1 when the map cannot be found or opened.
int MPL_open_mdr_map(MDB_mdr_info_type* state, std::uint32_t number);
// Closes and frees the attached tile, if any; 0.
int MPL_close_mdr_map(MDB_mdr_info_type* state);
