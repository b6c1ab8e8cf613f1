#pragma once
// The file callbacks: the one place where the container's failures become result codes. Every
// callback turns a glo::Exception_t raised by the image (a missing file, a bad position, a
// failing medium, an abort) into its error value; dsk::MediaUnavailable_t, raised when the
// user declines to insert the medium, passes through to the reader's caller unchanged.

#include "mdb/MDB_Types.h"

#include <cstdint>

// Opens the sub-file of that 8.3 name in the image's first partition in read mode, at 0.
// 0 opened; 1 for a null handle, a missing file or a failure.
int MDB_file_open(const mpl::MapVolume_t& image, MDB_file_type* handle, const char* name);
// Opens the sub-file stem + extension (".TRE", ".MDR", ".SRT", ...) as MDB_file_open does; 1
// also when the two do not fit an 8.3 name.
int MDB_file_open_stem(const mpl::MapVolume_t& image, MDB_file_type* handle, const char* stem,
                       const char* extension);
// A sub-file stem as the records keep it: at most 10 characters of source up to its first zero,
// then a zero ("" for a null source).
void MDB_copy_stem(char (&target)[11], const char* source);
// 1 for a null handle; otherwise closes it (a closed handle stays closed) and returns 0.
int MDB_file_close(MDB_file_type* handle);
bool MDB_file_is_open(const MDB_file_type* handle);
// size bytes at offset (a negative offset reads at the current position); 0 when all were
// read, 1 otherwise.
int MDB_file_read(MDB_file_type* handle, std::int32_t offset, void* destination, std::uint16_t size);
// Origin 0: from the start; 1: from the current position (negative moves back); 2: backwards
// from the end (0 is the end). The new position, or -1 when refused or out of range.
std::int32_t MDB_file_seek(MDB_file_type* handle, std::int32_t offset, int origin);
// The position; 0 on failure.
std::uint32_t MDB_file_tell(MDB_file_type* handle);
// The bytes from the position to the end of its 512-byte block, read into the handle's own
// block buffer; *out points at the first of them (at the buffer when the result is 0). 0 at
// the end of the file or on failure. The handle's position does not move.
std::uint32_t MDB_file_read_block(MDB_file_type* handle, const std::uint8_t** out);

// Lets the reads of an open handle and of its copies (made from now on) go through pieces of
// page_bytes (a power of two from 512 up) of the sub-file kept in memory, at most pages of them,
// the least recently used going first. Each piece is read whole in one call, so a reader that
// jumps about a sub-file asks the image once per piece instead of once per record. For a
// sub-file nobody writes while it is read, and for one thread: the copies share the pieces.
// 0, or 1 for a null or closed handle or a page size or count out of range.
int MDB_file_cache(MDB_file_type* handle, std::uint32_t page_bytes, std::uint32_t pages);
// With a cache: the size bytes at offset where they lie inside one cached piece (read into it
// when absent), valid until the next read through the handle or its copies; the position moves
// past them as MDB_file_read moves it. Null without a cache, for bytes that cross a piece or
// pass the end, or on a failure: MDB_file_read then reads them (or fails) as ever.
const std::uint8_t* MDB_file_view(MDB_file_type* handle, std::uint32_t offset, std::uint32_t size);

// size bytes at offset straight from the sub-file, neither through the handle's pieces nor into
// them: for a reader that streams a range once, whose bytes would only push out the pieces that
// others jump about in. The position moves past them. 0 when all were read, 1 otherwise.
int MDB_file_read_direct(MDB_file_type* handle, std::uint32_t offset, void* destination, std::uint32_t size);

// The size of the handle's sub-file; 0 when it is not open.
std::uint32_t MDB_file_size(MDB_file_type* handle);
// Lets target share source's sub-file at its own position (open when source is). 0, or 1 on
// failure (the target is then closed).
int MDB_file_share(MDB_file_type* target, const MDB_file_type* source);
