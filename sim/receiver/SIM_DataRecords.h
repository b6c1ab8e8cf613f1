#pragma once
// The receiver's own reading and writing of its data records: waypoints and proximity points
// (D100 to D110, D150 to D155, D400, D403), route headers (D200 to D202) and links (D210), track
// points (D300 to D303) and headers (D310 to D312), and category names (D120). Written from the
// receiver's side: a record holds the wire fields as the receiver stores them, and each layout
// takes the fields it has.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using Bytes_t = std::vector<std::uint8_t>;

// 1.0e25: "no value" in the float fields.
inline constexpr float NoFloat = 1.0e25f;
inline constexpr std::uint32_t NoTime = 0xFFFFFFFF;

// One waypoint: every field of every layout. Fixed-width texts are written padded with blanks
// and read back without trailing blanks.
struct Waypoint_t {
    std::string ident;
    std::int32_t lat = 0, lon = 0;
    std::string comment;
    std::uint32_t reserved = 0;     // D100 family
    float proximity = 0;            // D101, D102, D104, D107, D15x, D400, D403
    std::uint16_t symbol = 18;      // one byte in D101 and D103
    std::uint8_t display = 0;       // wire value of the layout
    std::uint8_t color = 0;         // wire value of the layout
    std::uint8_t wptClass = 0;      // D106, D108 to D110, D150 to D155
    // D106.
    std::uint32_t subWord1 = 0xFFFFFFFF, subWord2 = 0xFFFFFFFF;
    std::uint16_t sub1 = 0, sub2 = 0;
    std::uint8_t linkClass = 255;
    std::string linkIdent;
    // D108 to D110.
    std::uint8_t dataType = 1;      // D109, D110
    std::uint8_t attributes = 0x60; // D108 0x60, D109 0x70, D110 0x80
    std::uint16_t subclassCode = 0; // D108 carries its low byte
    std::uint8_t subclassByte = 0;
    std::uint32_t word1 = 0, word2 = 0xFFFFFFFF;
    std::array<std::uint8_t, 8> subclassBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    float altitude = NoFloat, depth = NoFloat, temperature = NoFloat;
    std::uint32_t ete = NoTime, time = NoTime;
    std::uint16_t category = 0;
    std::string address, crossRoad;
    // Texts of the rich and aviation layouts.
    std::string state, country, facility, city;
    std::int16_t altitude16 = 0;    // D150 to D155
    std::uint8_t reservedByte = 0;  // D151 to D155

    bool operator==(const Waypoint_t&) const = default;
};

struct RouteHeader_t {
    std::uint8_t number = 0; // D200, D201
    std::string ident;       // D201 comment (20 wide), D202 ident
    bool operator==(const RouteHeader_t&) const = default;
};

struct Link_t {
    std::uint16_t linkClass = 3;
    std::uint8_t direction = 0, code = 0;
    std::uint32_t word2 = 0, word1 = 0xFFFFFFFF;
    std::array<std::uint8_t, 8> subclass{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::string ident;
    bool operator==(const Link_t&) const = default;
};

struct TrackPoint_t {
    std::int32_t lat = 0, lon = 0;
    std::uint32_t time = 0;
    float altitude = NoFloat, depth = NoFloat, temperature = NoFloat;
    std::uint8_t spare = 0;
    std::uint8_t newTrack = 0;
    bool operator==(const TrackPoint_t&) const = default;
};

struct TrackHeader_t {
    std::uint8_t display = 1, color = 0; // D310, D312
    std::string ident;                   // D310, D312
    std::uint16_t index = 0;             // D311
    bool operator==(const TrackHeader_t&) const = default;
};

// Encoders: the record's bytes in the layout of the data type.
Bytes_t EncodeWaypoint(std::uint16_t type, const Waypoint_t& waypoint);
Bytes_t EncodeRouteHeader(std::uint16_t type, const RouteHeader_t& header);
Bytes_t EncodeLink(const Link_t& link);
Bytes_t EncodeTrackPoint(std::uint16_t type, const TrackPoint_t& point);
Bytes_t EncodeTrackHeader(std::uint16_t type, const TrackHeader_t& header);
Bytes_t EncodeCategory(const std::string& name);

// Decoders: nullopt when the bytes are too few for the layout.
std::optional<Waypoint_t> DecodeWaypoint(std::uint16_t type, const Bytes_t& bytes);
std::optional<RouteHeader_t> DecodeRouteHeader(std::uint16_t type, const Bytes_t& bytes);
std::optional<Link_t> DecodeLink(const Bytes_t& bytes);
std::optional<TrackPoint_t> DecodeTrackPoint(std::uint16_t type, const Bytes_t& bytes);
std::optional<TrackHeader_t> DecodeTrackHeader(std::uint16_t type, const Bytes_t& bytes);
std::optional<std::string> DecodeCategory(const Bytes_t& bytes);

// The desktop mapping product's data file "TROVISTA.TVA" as the receiver keeps it: old-form
// records (type byte, u16 body length, body) 'L' for each map segment, 'F' for each map product
// and 'V' for the volume; texts end with a NUL.
struct DataFileMap_t {
    std::uint32_t productKey = 0, mapNumber = 0;
    std::string description, name, thirdName;
    std::vector<std::uint32_t> ids;
};
struct DataFileProduct_t {
    std::uint32_t id = 0;
    std::string name;
};
struct DataFile_t {
    std::vector<DataFileMap_t> maps;
    std::vector<DataFileProduct_t> products;
    std::string volume;
    std::uint8_t automaticVolumeName = 0;
};
Bytes_t WriteDataFile(const DataFile_t& file);
// One old-form record, for files a test builds by hand.
Bytes_t OldRecord(char type, const Bytes_t& body);

// The waypoint types the receiver knows, for tests that go through each.
const std::vector<std::uint16_t>& WaypointTypes();

} // namespace sim
