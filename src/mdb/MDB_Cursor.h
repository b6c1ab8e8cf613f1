#pragma once
// Small shared pieces of the tile reader: the buffered record cursor, the variable-length
// number, the binary search over sorted sections and the decoder of compressed strings.

#include "mdb/MDB_Types.h"

#include <cstdint>

// Reads a record's fields in order with few file reads: a caller buffer of at most 255 bytes
// holds a window of the sub-file that ends at file_position.
struct MDB_cursor_type {
    MDB_file_type file; // its own handle on the source's sub-file
    std::uint32_t file_position;
    std::uint32_t file_size;
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t index;  // the next unread byte; index == capacity: empty
    std::uint32_t filled; // the bytes of the window, at the end of the buffer
};

inline constexpr std::uint32_t MDB_CURSOR_MAX_CAPACITY = 255;

// 1 when the source is not open or there is no buffer.
int MDB_cursor_open(MDB_cursor_type* cursor, const MDB_file_type* source, std::uint32_t position, std::uint8_t* buffer,
                    std::uint32_t capacity);
// The next n bytes in order; 1 when they run past the end of the sub-file or a read fails.
int MDB_cursor_read(MDB_cursor_type* cursor, void* destination, std::uint32_t n);
// n (1 to 4) bytes as a little-endian number.
int MDB_cursor_read_number(MDB_cursor_type* cursor, std::uint32_t n, std::uint32_t* value);
void MDB_cursor_seek(MDB_cursor_type* cursor, std::uint32_t position);
// The position of the next unread byte.
std::uint32_t MDB_cursor_tell(const MDB_cursor_type* cursor);
void MDB_cursor_close(MDB_cursor_type* cursor);

// A variable-length number (1 to 4 bytes; the low bits of the first byte give the length) at
// *position, which moves past it.
int MDB_read_varnum(MDB_file_type* handle, std::uint32_t* position, std::uint32_t* value);
// The same from a cursor.
int MDB_cursor_read_varnum(MDB_cursor_type* cursor, std::uint32_t* value);
// The byte length of the variable-length number that starts with this byte.
std::uint32_t MDB_varnum_length(std::uint8_t first);

// compare(context, entry): 0 equal, 1 the wanted key is smaller than the entry, 2 larger,
// anything else stops the search. Returns the number of equal entries; found is the first of
// them, or the insertion point when there is none.
using MDB_compare_type = int (*)(void* context, std::uint32_t entry);
std::uint32_t MDB_binary_search(MDB_compare_type compare, void* context, std::uint32_t first, std::uint32_t last,
                                std::uint32_t* found);

// Decodes a compressed string with the decoding table (the index's section 16). A negative
// limit writes at most -limit bytes and stops after writing a zero byte; a positive one at most
// limit bytes. Stops at the end of the input or of a malformed table. Returns the bytes written.
std::uint32_t MDB_decode_string(std::uint8_t* text, std::int32_t limit, const std::uint8_t* table,
                                std::uint32_t table_size, const std::uint8_t* input, std::uint32_t input_size);
