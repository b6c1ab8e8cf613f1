#pragma once
// The 10-byte file footer at the header's footer offset:
//
//   offset  width  field
//   0       u16    record type, 1
//   2       u32    footer length, 10 (not checked on reading)
//   6       u32    checksum: the sum modulo 2^32 of every byte before the footer, unsigned

#include "adm/ADM_Bytes.h"

#include <cstddef>
#include <cstdint>

namespace dsk {
class File_t;
}

namespace adm {

struct FileFooterRecord_t {
    static constexpr std::uint32_t Size = 10;
    static constexpr std::uint16_t RecordType = 1;

    std::uint32_t length = Size;
    std::uint32_t checksum = 0;

    // Another record type: InvalidFileFormat_t ("ADM_FileFooterRecord" line 53).
    void Read(FieldReader_t& in);
    void Write(FieldWriter_t& out) const;

    // The sum of the file's bytes before `end`, read from the start.
    static std::uint32_t Checksum(dsk::File_t& file, std::uint32_t end);
    // `sum` plus the bytes, modulo 2^32.
    static std::uint32_t AddBytes(std::uint32_t sum, const void* bytes, std::size_t size);
};

} // namespace adm
