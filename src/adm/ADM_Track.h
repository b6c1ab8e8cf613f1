#pragma once
// One track record of a track list: the header fields and the track's points.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"
#include "adm/ADM_ListInput.h"
#include "adm/ADM_Trackpoint.h"
#include "gdb/GDB_Track.h"
#include "iog/IOG_Color110.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace adm {

class Track_t {
public:
    Track_t() = default;
    // Every point of the track once, in order, the first with the new-segment flag set: the
    // copy of the previous block's last point that starts each later block is left out.
    Track_t(const gdb::TrackId_t& key, const gdb::Track_t& track);

    // The header fields from the current position of the list, then the points at the header's
    // first-point offset, which lies at or after the end of the header. Known fixed-size fields
    // of another size raise InvalidFileFormat_t ("ADM_Track" lines 78, 82, 88 and 104 for
    // fields 301 to 304); a colour without a row becomes 0; unknown fields are skipped.
    void Read(ListInput_t& in, const DescriptorTable_t& headerTable, const DescriptorTable_t& pointTable);
    // The header, whose first byte lies at `offset` in the file, then the points. More than 65535
    // points raise glo::OutOfRange_t ("ADM_Track" line 196); sizes are checked as on reading
    // (lines 198, 203, 209 and 216); an id the writer does not know is glo::Assert_t (line 222).
    void Write(FieldWriter_t& out, std::uint32_t offset, const DescriptorTable_t& headerTable,
               const DescriptorTable_t& pointTable) const;

    // Widens the name descriptor to the longest name (above 65535 bytes: glo::OutOfRange_t,
    // "ADM_Track" line 253).
    static void FitDescriptors(DescriptorTable_t& headerTable, const std::vector<Track_t>& tracks);
    static void FitName(DescriptorTable_t& headerTable, std::size_t longestName);

    // The database tracks: a new one starts at every point flagged as a new segment, except
    // when none has points yet. The name is that of string 7576 when the record has none.
    std::vector<std::pair<gdb::TrackId_t, gdb::Track_t>> ToDatabase() const;

    std::string name;
    std::uint8_t display = 1;
    iog::Color110_t color;
    std::vector<Trackpoint_t> points;
};

} // namespace adm
