#pragma once
// Field descriptors: every list of a handheld data file names the fields of its records, in
// order, with their sizes. A record is its fields back to back, each exactly as wide as its
// descriptor says; a size of 0 in a table written by this program marks a text field that is
// widened to the longest text of the list before writing.

#include <cstdint>
#include <vector>

namespace adm {

struct Descriptor_t {
    std::uint16_t id = 0;
    std::uint16_t size = 0;

    bool operator==(const Descriptor_t&) const = default;
};

using DescriptorTable_t = std::vector<Descriptor_t>;

// The field ids of every record kind.
namespace field {
// Waypoints, proximity waypoints and route points.
constexpr std::uint16_t Layout = 0;
constexpr std::uint16_t Latitude = 1;
constexpr std::uint16_t Longitude = 2;
constexpr std::uint16_t Identifier = 20;
constexpr std::uint16_t Comment = 21;
constexpr std::uint16_t Symbol = 22;
constexpr std::uint16_t Display = 23;
constexpr std::uint16_t Depth = 24;
constexpr std::uint16_t Temperature = 25;
constexpr std::uint16_t Time = 26;
constexpr std::uint16_t MapIdentifier = 40;
constexpr std::uint16_t Address = 41;
constexpr std::uint16_t CrossRoad = 42;
constexpr std::uint16_t SubclassCode = 43;
constexpr std::uint16_t SubclassByte = 44;
constexpr std::uint16_t OldSubclass = 45;
constexpr std::uint16_t SubclassWord1 = 60;
constexpr std::uint16_t SubclassWord2 = 61;
constexpr std::uint16_t SubclassBytes = 62;
constexpr std::uint16_t Class = 63;
constexpr std::uint16_t ProximityDistance = 100;
// Route headers.
constexpr std::uint16_t RouteName = 200;
constexpr std::uint16_t RoutePointCount = 201;
constexpr std::uint16_t RouteFirstPoint = 202;
// Track headers.
constexpr std::uint16_t TrackName = 300;
constexpr std::uint16_t TrackPointCount = 301;
constexpr std::uint16_t TrackDisplay = 302;
constexpr std::uint16_t TrackColor = 303;
constexpr std::uint16_t TrackFirstPoint = 304;
// Track points.
constexpr std::uint16_t PointLatitude = 500;
constexpr std::uint16_t PointLongitude = 501;
constexpr std::uint16_t PointTime = 502;
constexpr std::uint16_t PointDepth = 503;
constexpr std::uint16_t PointNewSegment = 504;
constexpr std::uint16_t PointTemperature = 505;
} // namespace field

// The tables the writers emit.
enum DescriptorTableKind_t : int {
    WaypointTable = 0,
    ProximityTable = 1,
    RoutePointTable = 2,
    RouteHeaderTable = 3,
    TrackHeaderTable = 4,
    TrackPointTable = 5,
};

// A copy of a table; a number without a table is the program's own mistake
// (glo::Assert_t, "ADM_DescriptorTables" line 166).
DescriptorTable_t GetDescriptorTable(int kind);

// The table as the records of a file read it. A field of no bytes reads nothing: it only empties
// a text or fails a size check, so of those only the first and the last of each id that some
// record kind knows can change what is read; the rest, however many a file lists, would only
// cost time on every record. The table read keeps every field of one byte or more, in order.
DescriptorTable_t ReadingTable(const DescriptorTable_t& table);

// The bytes of one record laid out by the table.
std::uint64_t RecordSize(const DescriptorTable_t& table);

// A known fixed-size field whose descriptor gives another size raises InvalidFileFormat_t with
// the field's source and line.
void CheckSize(const Descriptor_t& descriptor, std::uint16_t size, const char* sourceFile, int line);

// Widens the descriptor of a text field to at least `length` bytes; a text longer than a
// descriptor can say raises glo::OutOfRange_t with the caller's source and line.
void FitText(DescriptorTable_t& table, std::uint16_t id, std::size_t length, const char* sourceFile, int line);

} // namespace adm
