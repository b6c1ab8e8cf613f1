#pragma once
// One route record of a route list: the header fields and the route's points, each a waypoint
// record.

#include "adm/ADM_Bytes.h"
#include "adm/ADM_Descriptor.h"
#include "adm/ADM_ListInput.h"
#include "adm/ADM_Waypoint.h"
#include "gdb/GDB_Route.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gdb {
class Database_t;
}

namespace adm {

class Route_t {
public:
    Route_t() = default;
    // The route's name and the waypoint of each of its points, looked up in the database and
    // converted with the point's key. Points at special map features (first subclass byte 31 or
    // 33) are passed over; the first point must not be one (glo::Assert_t, "GDB_Route" line 275).
    Route_t(const gdb::Database_t& database, const gdb::RouteId_t& key, const gdb::Route_t& route);

    // The header fields from the current position of the list, then the points at the header's
    // first-point offset, which lies at or after the end of the header. Fields 201 and 202 of
    // another size than 4 raise InvalidFileFormat_t ("ADM_Route" lines 70 and 75); unknown
    // fields are skipped.
    void Read(ListInput_t& in, const DescriptorTable_t& headerTable, const DescriptorTable_t& pointTable);
    // The header, whose first byte lies at `offset` in the file, then the points. Sizes checked
    // at "ADM_Route" lines 131 and 138; an id the writer does not know is glo::Assert_t (144).
    void Write(FieldWriter_t& out, std::uint32_t offset, const DescriptorTable_t& headerTable,
               const DescriptorTable_t& pointTable) const;

    // Widens the name descriptor to the longest route name (above 65535 bytes: glo::OutOfRange_t,
    // "ADM_Route" line 175) and the point descriptors over every point of every route.
    static void FitDescriptors(DescriptorTable_t& headerTable, DescriptorTable_t& pointTable,
                               const std::vector<Route_t>& routes);

    std::string name;
    std::vector<Waypoint_t> points;
};

} // namespace adm
