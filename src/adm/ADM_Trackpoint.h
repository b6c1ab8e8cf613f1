#pragma once
// One track point record. The altitude of the position is carried in memory but has no field.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"
#include "gdb/GDB_Track.h"
#include "geo/GEO_Position.h"

#include <cstdint>

namespace adm {

class Trackpoint_t {
public:
    Trackpoint_t() = default;
    // A time outside the receiver's range is written as none (0).
    Trackpoint_t(const gdb::Trackpoint_t& point, bool newSegment);

    // Known fixed-size fields of another size raise InvalidFileFormat_t ("ADM_Trackpoint" lines
    // 70, 78, 86, 92, 101 and 107 for fields 500 to 505); a latitude beyond +-2^30 raises
    // glo::OutOfRange_t; unknown fields are skipped.
    void Read(FieldReader_t& in, const DescriptorTable_t& table);
    // Sizes checked at lines 160, 167, 175, 180, 186 and 191; another id is glo::Assert_t (196).
    void Write(FieldWriter_t& out, const DescriptorTable_t& table) const;

    // Times 0, 0x7FFFFFFF and 0xFFFFFFFF, and depths and temperatures of 1.0e25, become none.
    gdb::Trackpoint_t ToDatabase() const;

    geo::Position_t position;
    std::uint32_t time = 0;
    float depth = NoValue();
    float temperature = NoValue();
    bool newSegment = false;
};

} // namespace adm
