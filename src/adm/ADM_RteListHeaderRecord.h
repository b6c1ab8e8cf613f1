#pragma once
// The 30-byte header of a route or track list; both kinds share the layout:
//
//   offset  width  field
//   0       u16    record type, 2
//   2       u32    list size: from the list header to the end of the last record
//   6       u32    header descriptor table offset (list start + 30)
//   10      u32    header descriptor count
//   14      u32    point descriptor table offset (after the header descriptors)
//   18      u32    point descriptor count
//   22      u32    records offset (after the point descriptors)
//   26      u32    record count: routes or tracks
//
// Each record is a route or track header followed by its points.

#include "adm/ADM_Bytes.h"

#include <cstdint>

namespace adm {

struct TwoTableListHeader_t {
    static constexpr std::uint32_t Size = 30;
    static constexpr std::uint16_t RecordType = 2;

    std::uint32_t listSize = 0;
    std::uint32_t headerDescriptorOffset = 0;
    std::uint32_t headerDescriptorCount = 0;
    std::uint32_t pointDescriptorOffset = 0;
    std::uint32_t pointDescriptorCount = 0;
    std::uint32_t recordsOffset = 0;
    std::uint32_t recordCount = 0;

    void Write(FieldWriter_t& out) const;

protected:
    // Another record type raises InvalidFileFormat_t with the given site.
    void Read(FieldReader_t& in, const char* sourceFile, int line);
};

struct RteListHeaderRecord_t : TwoTableListHeader_t {
    // Another record type: InvalidFileFormat_t ("ADM_RteListHeaderRecord" line 64).
    void Read(FieldReader_t& in) { TwoTableListHeader_t::Read(in, GLO_UNIT("ADM_RteListHeaderRecord", 64)); }
};

struct TrkListHeaderRecord_t : TwoTableListHeader_t {
    // Another record type: InvalidFileFormat_t ("ADM_TrkListHeaderRecord" line 67).
    void Read(FieldReader_t& in) { TwoTableListHeader_t::Read(in, GLO_UNIT("ADM_TrkListHeaderRecord", 67)); }
};

} // namespace adm
