#pragma once
// The 15-byte file header at offset 0 of every handheld data file:
//
//   offset  width  field
//   0       u16    record type, 0
//   2       u32    footer offset = the length of everything before the footer
//   6       u8     content kind (ContentKind_t)
//   7       u32    list offset (the writers put the list right after the header)
//   11      u32    format version, 100 written

#include "adm/ADM_Bytes.h"

#include <cstdint>

namespace adm {

enum ContentKind_t : std::uint8_t {
    WaypointContent = 0,
    ProximityContent = 1,
    RouteContent = 2,
    TrackContent = 3,
};

struct FileHeaderRecord_t {
    static constexpr std::uint32_t Size = 15;
    static constexpr std::uint16_t RecordType = 0;
    static constexpr std::uint32_t CurrentVersion = 100;

    std::uint32_t footerOffset = 0;
    std::uint8_t contentKind = WaypointContent;
    std::uint32_t listOffset = Size;
    std::uint32_t version = CurrentVersion;

    // Another record type: InvalidFileFormat_t ("ADM_FileHeaderRecord" line 54).
    void Read(FieldReader_t& in);
    void Write(FieldWriter_t& out) const;
};

} // namespace adm
