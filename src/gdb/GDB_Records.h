#pragma once
// The record types of the data files and the value encodings of their bodies. The body layouts
// are in GDB_Records.cpp, beside their readers and writers (the Read and Write members of the
// keys and records).
//
// Every reader does nothing on a stream that is not good, reads into a default object, marks
// the stream bad for an enumeration out of range, and assigns its result only when the stream
// is still good after the last field: a failed read never changes its target.

#include <cstdint>

#include "doc/DOC_FileHeaderIo.h"
#include "gdb/GDB_Waypoint.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

namespace gdb {

inline constexpr unsigned char WaypointRecord = 'W';
inline constexpr unsigned char RouteRecord = 'R';
inline constexpr unsigned char TrackRecord = 'T';
inline constexpr unsigned char MapRecord = 'L';
inline constexpr unsigned char VolumeRecord = 'V';
inline constexpr unsigned char Rt0Record = '0';
// The map products of "TROVISTA.TVA" (u32 product id, product name); the loaders skip them.
inline constexpr unsigned char ProductRecord = 'F';

// Optional double: u8 flag, then the double; absent values padded below format version 102.
using doc::ReadOptionalDouble;
using doc::WriteOptionalDouble;

// Optional time: u8 flag, then u32 seconds since 1970-01-01 UTC; an absent time still takes its
// four bytes below format version 102. Every u32 converts. The writer raises glo::OutOfRange_t
// for a time beyond 32 bits before it writes anything.
void ReadOptionalTime(doc::FileHeaderIo_t& io, glo::Optional_t<glo::Time_t>& time);
void WriteOptionalTime(doc::FileHeaderIo_t& io, const glo::Optional_t<glo::Time_t>& time);

// u32 enumerations: display mode 0 to 2, colour 0 to 17, symbol 0 to 220 and 500 to 563. A value
// outside marks the stream bad and is not stored.
void ReadDisplayMode(doc::FileHeaderIo_t& io, DisplayMode_t& mode);
void ReadColor(doc::FileHeaderIo_t& io, Color_t& color);
void ReadSymbol(doc::FileHeaderIo_t& io, Symbol_t& symbol);
bool IsValidDisplayMode(DisplayMode_t mode);
bool IsValidColor(Color_t color);
bool IsValidSymbol(Symbol_t symbol);

} // namespace gdb
