#pragma once
// Road records of the NET sub-file: a road's labels, class, length and the polylines that draw
// it at each level.
//
// Record (at the road offset shifted by the record shift): up to four label entries of 3 bytes
// (bits 0-21 label, bit 22 a 24-bit value follows in 3 bytes, bit 23 the last entry); u8 flags
// (bit 0 2-byte level counters, bit 2 no class byte before the record, bit 7 an attribute byte
// before it); u24 length; one counter per level from the most detailed up (7 or 15 bits and an
// end bit); 3-byte polyline references (u8 polyline, u16 subdivision), level after level.
// Before the record, backwards: the class byte (0xF0 without), the attribute byte, and the
// label classes it announces.

#include "mdb/MDB_Types.h"

#include <cstdint>

inline constexpr std::uint32_t MDB_ROAD_NO_VALUE = 0xFFFFFFFF;

struct MDB_road_type {
    std::int32_t offset; // in: the road offset; -1 none
    std::uint32_t label_count;
    std::int32_t labels[4];
    std::uint32_t label_values[4]; // MDB_ROAD_NO_VALUE where none
    std::uint8_t label_classes[4];
    std::uint8_t flags;
    std::uint8_t road_class;
    std::uint8_t attribute;
    std::uint32_t attribute_flags; // bits 1, 3, 4, 5, 6 of the flags and bit 1 of the attribute byte (as bit 8)
    std::uint32_t length;
    std::uint32_t references_before; // polyline references of the levels below the current one
    std::uint32_t references_at;     // ... and of the current level
    MDB_object_ref_type first_polyline;
    MDB_object_ref_type last_polyline;
    std::int32_t north, east, south, west;
    // Four label entries and none of them the last: the road's labels go on in the next record.
    bool labels_continue;
    std::uint32_t leading_bytes; // the class, attribute and label-class bytes before the record
    std::uint32_t record_end;    // the position in the road record section after the record
};

// Reads the road at road->offset; with_box: also the road's box on the current level's grid.
// level_adjust moves the level whose references are counted from the current one.
int MDB_read_road(MDB_map_info_type* state, MDB_road_type* road, bool with_box, int level_adjust);
// The label to show for a road: with shield set the first label with a shield code, else the
// first that passes the road-name test, else the first. follow: when the road's four slots are
// used up without a last entry, the walk goes on through the slots of the road record that
// follows it. road_offset comes back as the road whose label was chosen.
int MDB_choose_road_label(MDB_map_info_type* state, std::int32_t* road_offset, std::int32_t* label,
                          std::uint8_t* label_class, bool follow, bool shield);
// The label entry with that 24-bit value, or (wanted MDB_ROAD_NO_VALUE) the entry at index.
int MDB_find_road_label(MDB_map_info_type* state, std::int32_t road_offset, std::uint32_t wanted, std::uint32_t index,
                        std::int32_t* label, std::uint8_t* label_class);
// The road record that a road data record belongs to.
int MDB_road_of_data(MDB_map_info_type* state, std::int32_t data_offset, std::int32_t* road_offset);
// The 22-bit value of bytes 2 to 4 of a road data record.
int MDB_read_road_data_ref(MDB_map_info_type* state, std::int32_t offset, std::uint32_t* value);
