#pragma once
// The header every sub-file begins with, and little-endian fields inside header bytes.
//
//   0  u16       header length (signed: optional fields are read only below it)
//   2  10 bytes  signature, "KORVEL TRE" and so on
//  12  u16       version
//  14  u16       year, then u8 month, day, hour, minute, second

#include "bin/BIN_LittleEndian.h"
#include "mdb/MDB_Types.h"

#include <cstdint>

struct MDB_date_type {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};

inline constexpr std::uint32_t MDB_COMMON_HEADER_SIZE = 21;

// Reads up to `want` bytes of a sub-file header at 0 into bytes (the rest zeroed) and checks
// the signature. 1 when the sub-file is shorter than `minimum`, a read fails, the signature
// differs, or the header length says the header reaches past the sub-file.
int MDB_read_header_bytes(MDB_file_type* handle, std::uint8_t* bytes, std::uint32_t want, std::uint32_t minimum,
                          const char signature[10], std::int16_t* header_length);

// A 24-bit coordinate as a 32-bit one: shifted left by 8.
inline std::int32_t MDB_coord24(const std::uint8_t* p) { return static_cast<std::int32_t>(bin::GetU24(p) << 8); }
