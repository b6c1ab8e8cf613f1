#pragma once
// The 22-byte header of a waypoint or proximity waypoint list:
//
//   offset  width  field
//   0       u16    record type, 2
//   2       u32    list size: 22 + 4 x descriptor count + record count x record size
//   6       u32    descriptor table offset (list start + 22)
//   10      u32    descriptor count
//   14      u32    records offset (list start + 22 + 4 x descriptor count)
//   18      u32    record count

#include "adm/ADM_Bytes.h"

#include <cstdint>

namespace adm {

struct WptListHeaderRecord_t {
    static constexpr std::uint32_t Size = 22;
    static constexpr std::uint16_t RecordType = 2;

    std::uint32_t listSize = 0;
    std::uint32_t descriptorOffset = 0;
    std::uint32_t descriptorCount = 0;
    std::uint32_t recordsOffset = 0;
    std::uint32_t recordCount = 0;

    // Another record type: InvalidFileFormat_t ("ADM_WptListHeaderRecord" line 66).
    void Read(FieldReader_t& in);
    void Write(FieldWriter_t& out) const;
};

} // namespace adm
