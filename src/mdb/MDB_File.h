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

// The size of the handle's sub-file; 0 when it is not open.
std::uint32_t MDB_file_size(MDB_file_type* handle);
// Lets target share source's sub-file at its own position (open when source is). 0, or 1 on
// failure (the target is then closed).
int MDB_file_share(MDB_file_type* target, const MDB_file_type* source);
