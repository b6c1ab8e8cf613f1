#pragma once
// Opening a sort file (".SRT"): finding the sort description that matches a tile's labels.
//
//  21 u16 number of descriptors   23 u32 descriptor table offset   27 u16 descriptor size
// Descriptor: u32 value A, u32 value B, u32 offset of its sort description.
// Sort description (52 bytes): 2 u16 sort id, 4 u16 sort sub-id, 6 u16 code page, 8 u32 flags,
// 12/16/20 character table offset (relative), length, record size, 28/32/36 expansion table
// offset, length, weight set size, 40 u32 kept, 44/48 contraction table offset and length.

#include "mdb/MDB_Types.h"

#include <cstdint>

// On an opened sort file: the first description of that sort id whose sub-id is at least
// sub_id. 1 for a closed handle, a failed read, a wrong signature or version; 3 for no match.
int MDB_open_sort(MDB_file_type* handle, std::uint16_t sort_id, std::uint16_t sub_id, MDB_sort_type* sort);
// The tile's sort file: its sort name + ".SRT", matched with the LBL's sort ids. An empty sort
// name gives 0 and no sort file; a failure leaves the handle closed.
int MDB_open_map_sort(MDB_map_info_type* state);
