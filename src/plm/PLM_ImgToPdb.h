#pragma once
// A map image as a Palm record database (big-endian), so that a handheld can hold it in its
// own memory:
//
//   header, 78 bytes
//     0  32  name "ZTILESUP", zero-filled       52  4  application-info offset 0
//    32   2  attributes 0                       56  4  sort-info offset 0
//    34   2  version 1                          60  4  type "data"
//    36   4  creation time (seconds since 1904) 64  4  creator "KRVL"
//    40   4  modification time, the same        68  4  record-id seed 0
//    44   4  last backup 0                      72  4  next record list 0
//    48   4  modification number 0              76  2  record count n
//   record list, n entries of 8 bytes: data offset, attributes 0x40, 3-byte record id (index)
//   record 0, 6 bytes: the image size, then 0x0F 0x00
//   records 1 to n-1: the image in pieces of 32768 bytes, the last one the remainder
//
// n = 1 + the number of pieces; it must fit the 16-bit count.

#include <cstdint>
#include <filesystem>
#include <string>

namespace plm {

inline constexpr std::uint32_t PdbRecordSize = 32768;
inline constexpr std::uint32_t PdbHeaderSize = 78;
inline constexpr std::uint32_t PdbEntrySize = 8;
inline constexpr std::uint32_t PdbFirstRecordSize = 6;
inline constexpr std::uint32_t PdbMaxRecords = 65535;

// Writes the database for the image, replacing a file of that path only once it is whole.
// An image needing more than 65535 records: glo::OutOfRange_t, nothing written. File failures:
// win::FileError_t; no partial database is ever left.
void ImgToPdb(const std::filesystem::path& imagePath, const std::filesystem::path& databasePath);

} // namespace plm
