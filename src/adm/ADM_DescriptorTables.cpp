/*
 * Holds the descriptor tables that the writers emit, built once on first use, and the set of field
 * ids that some record kind reads, derived from them. ReadingTable uses that set to prune a file's
 * table before its records are read. RecordSize sums the widths, CheckSize tests one field's width
 * and FitText widens text fields. GetDescriptorTable hands out copies, so widening a copy with
 * FitText leaves the shared tables as they are.
 */
#include "adm/ADM_Descriptor.h"

#include "adm/ADM_Exception.h"
#include "glo/GLO_Exception.h"

#include <limits>
#include <map>
#include <set>

namespace adm {

namespace {

using namespace field;

// Built on first use and never changed.
const std::map<int, DescriptorTable_t>& Tables()
{
    // A function-local static filled by a lambda is initialised once, even with several threads,
    // by the language's rule.
    static const std::map<int, DescriptorTable_t> tables = [] {
        const DescriptorTable_t routePoint = {
            {Layout, 1},    {Latitude, 4},      {Longitude, 4},     {Identifier, 0},    {Comment, 0},
            {Symbol, 2},    {Display, 1},       {Depth, 4},         {MapIdentifier, 0}, {Address, 0},
            {CrossRoad, 0}, {SubclassCode, 2},  {SubclassByte, 1},  {SubclassWord1, 4}, {SubclassWord2, 4},
            {SubclassBytes, 8}, {Class, 1},     {Temperature, 4},   {Time, 4},
        };
        // The proximity table is the route point table with the distance before the temperature.
        DescriptorTable_t proximity = routePoint;
        // end() - 2 is Temperature, so the distance lands just before the last two route point
        // fields, Temperature and Time.
        proximity.insert(proximity.end() - 2, Descriptor_t{ProximityDistance, 4});
        return std::map<int, DescriptorTable_t>{
            {WaypointTable,
             {{Layout, 1}, {Latitude, 4}, {Longitude, 4}, {Identifier, 0}, {Comment, 0}, {Symbol, 2}, {Display, 1},
              {Depth, 4}, {Temperature, 4}, {Time, 4}}},
            {ProximityTable, proximity},
            {RoutePointTable, routePoint},
            {RouteHeaderTable, {{RouteName, 0}, {RoutePointCount, 4}, {RouteFirstPoint, 4}}},
            {TrackHeaderTable,
             {{TrackName, 0}, {TrackPointCount, 2}, {TrackDisplay, 1}, {TrackColor, 1}, {TrackFirstPoint, 4}}},
            {TrackPointTable,
             {{PointLatitude, 4}, {PointLongitude, 4}, {PointTime, 4}, {PointDepth, 4}, {PointNewSegment, 1},
              {PointTemperature, 4}}},
        };
    }();
    return tables;
}

// Every id that some record kind reads: those of the written tables and the older subclass block.
bool IsKnownField(std::uint16_t id)
{
    static const std::set<std::uint16_t> known = [] {
        // OldSubclass is in no written table, so it is added by hand; without it a zero-width
        // OldSubclass field would be dropped when reading.
        std::set<std::uint16_t> ids{OldSubclass};
        for (const auto& [kind, table] : Tables())
            for (const Descriptor_t& descriptor : table)
                ids.insert(descriptor.id);
        return ids;
    }();
    return known.count(id) != 0;
}

} // namespace

DescriptorTable_t ReadingTable(const DescriptorTable_t& table)
{
    // The index of the last occurrence of each known id, used by the zero-width rule below.
    std::map<std::uint16_t, std::size_t> last;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (IsKnownField(table[i].id))
            last[table[i].id] = i;
    std::set<std::uint16_t> emptySeen;
    DescriptorTable_t reading;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Descriptor_t& descriptor = table[i];
        if (descriptor.size == 0) {
            if (!IsKnownField(descriptor.id))
                continue;
            // Example: 20(0), 20(0), 20(0), 21(4) reads as 20(0), 20(0), 21(4), keeping the first
            // 20 and the last. An unknown id of width 0 is dropped, and any field of one byte or
            // more is kept whatever its id, so RecordSize is unchanged.
            const bool first = emptySeen.insert(descriptor.id).second;
            if (!first && last[descriptor.id] != i)
                continue;
        }
        reading.push_back(descriptor);
    }
    return reading;
}

DescriptorTable_t GetDescriptorTable(int kind)
{
    const auto& tables = Tables();
    const auto table = tables.find(kind);
    // A kind with no table fails this check, reported as the program's own mistake, before the end
    // iterator could be used.
    glo::Verify(table != tables.end(), GLO_UNIT("ADM_DescriptorTables", 166));
    return table->second;
}

std::uint64_t RecordSize(const DescriptorTable_t& table)
{
    // A table read from a file has fewer than 2^30 descriptors: no overflow in 64 bits.
    std::uint64_t size = 0;
    // Each width is at most 65535, which bounds the sum.
    for (const Descriptor_t& descriptor : table)
        size += descriptor.size;
    return size;
}

void CheckSize(const Descriptor_t& descriptor, std::uint16_t size, const char* sourceFile, int line)
{
    if (descriptor.size != size)
        throw InvalidFileFormat_t(sourceFile, line);
}

void FitText(DescriptorTable_t& table, std::uint16_t id, std::size_t length, const char* sourceFile, int line)
{
    // Checked before the loop so that the cast can never cut a length. Example: 70000 throws,
    // while 300 widens a zero-width field to 300.
    if (length > std::numeric_limits<std::uint16_t>::max())
        throw glo::OutOfRange_t(sourceFile, line);
    // Only widens: a wider descriptor keeps its size, and every descriptor with this id is
    // widened, not just the first.
    for (Descriptor_t& descriptor : table)
        if (descriptor.id == id && descriptor.size < length)
            descriptor.size = static_cast<std::uint16_t>(length);
}

} // namespace adm
