/*
 * Converts a database route into a route record and moves that record to and from the list bytes
 * as a header followed by its waypoint records. Read walks the header descriptor table to pick out
 * the name, point count and first-point offset, then hands the last two to the list input to read
 * the points. Write emits the header in table order and places the points directly after it, so
 * the first-point offset it writes is derived from the header's own size. FitDescriptors sizes the
 * name and point text descriptors over every route, and Write uses those sizes as the fixed string
 * widths.
 */
#include "adm/ADM_Route.h"

#include "adm/ADM_Exception.h"
#include "gdb/GDB_Database.h"
#include "gdb/GDB_Utilities.h"

namespace adm {

Route_t::Route_t(const gdb::Database_t& database, const gdb::RouteId_t& key, const gdb::Route_t& route)
    : name(key.GetName().GetText())
{
    const gdb::Route_t::Points_t& routePoints = route.GetPoints();
    // An empty route passes this check and becomes a record with no points.
    glo::Verify(routePoints.empty() || !gdb::IsSpecialRoutePoint(routePoints.front().GetWaypoint()), GLO_UNIT("GDB_Route", 275));
    // Special points are left out of the record, so the count written later covers only the kept
    // points.
    for (auto point = routePoints.begin(); point != routePoints.end(); ++point)
        if (!gdb::IsSpecialRoutePoint(point->GetWaypoint()))
            points.emplace_back(point->GetWaypoint(), gdb::LookupRouteWaypoint(route, point, database));
}

void Route_t::Read(ListInput_t& in, const DescriptorTable_t& headerTable, const DescriptorTable_t& pointTable)
{
    // The header is read through its own reader over exactly RecordSize(headerTable) bytes, so
    // skipping unknown fields cannot run into the points.
    FieldReader_t header = in.Take(RecordSize(headerTable));
    // Both stay 0 when their field is missing from the table, which makes ReadPoints read no
    // points.
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    // The descriptor order is the byte order of the header, so fields must be consumed in table
    // order.
    for (const Descriptor_t& descriptor : headerTable) {
        switch (descriptor.id) {
        case field::RouteName:
            name = ReadFixedString(header, descriptor.size);
            break;
        case field::RoutePointCount:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Route", 70));
            count = header.U32();
            break;
        case field::RouteFirstPoint:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Route", 75));
            first = header.U32();
            break;
        default:
            header.Skip(descriptor.size);
            break;
        }
    }
    // This runs only after the whole header is parsed, because the count and offset may come from
    // any field position.
    in.ReadPoints(first, count, pointTable, points);
}

void Route_t::Write(FieldWriter_t& out, std::uint32_t offset, const DescriptorTable_t& headerTable,
                    const DescriptorTable_t& pointTable) const
{
    for (const Descriptor_t& descriptor : headerTable) {
        switch (descriptor.id) {
        case field::RouteName:
            WriteFixedString(out, name, descriptor.size);
            break;
        case field::RoutePointCount:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Route", 131));
            out.U32(static_cast<std::uint32_t>(points.size()));
            break;
        case field::RouteFirstPoint:
            CheckSize(descriptor, 4, GLO_UNIT("ADM_Route", 138));
            // The points follow the header directly: with a header at offset 100 and a 40-byte
            // header table, the first point lies at 140.
            out.U32(static_cast<std::uint32_t>(offset + RecordSize(headerTable)));
            break;
        default:
            // Unlike Read, an unknown id cannot be skipped here, since no bytes exist to write for
            // it.
            throw glo::Assert_t(GLO_UNIT("ADM_Route", 144));
        }
    }
    for (const Waypoint_t& point : points)
        point.Write(out, pointTable);
}

void Route_t::FitDescriptors(DescriptorTable_t& headerTable, DescriptorTable_t& pointTable,
                             const std::vector<Route_t>& routes)
{
    // The longest name and the point text widths are gathered over all routes, because every
    // record shares one pair of tables.
    std::size_t longestName = 0;
    Waypoint_t::TextWidths_t widths;
    for (const Route_t& route : routes) {
        longestName = std::max(longestName, route.name.size());
        for (const Waypoint_t& point : route.points)
            widths.Add(point);
    }
    FitText(headerTable, field::RouteName, longestName, GLO_UNIT("ADM_Route", 175));
    widths.Fit(pointTable);
}

} // namespace adm
