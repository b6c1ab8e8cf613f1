#pragma once
// The fields that D108, D109 and D110 share: class, symbol, an 18-byte subclass that names a
// map feature, altitude, depth and proximity distance with their absent mark, state, country
// code and six free texts. Each record adds its colour and display and its own extras, and lays
// the shared fields out with its own header bytes.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Waypoint.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Type108.h"

#include <cstdint>
#include <string>

namespace iog {

struct RichFields_t {
    Type108_t type;
    Smbl102_t symbol;
    std::uint16_t subclassCode = 0;
    std::uint8_t subclassByte = 0;
    std::uint32_t subclassWord1 = 0;
    std::uint32_t subclassWord2 = 0xFFFFFFFF;
    SubclassBytes_t subclassBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    float altitude = AbsentFloat();
    float depth = AbsentFloat();
    float distance = AbsentFloat();
    std::string state;       // fixed-width, 2
    std::string countryCode; // fixed-width, 2
    std::string identifier;
    std::string comment;
    std::string facility;
    std::string city;
    std::string address;
    std::string crossRoad;

    // Fills the fields from a key and waypoint. With alternateWord2 the key's alternate subclass
    // word 2 is sent in place of word 2 when it is set (D109B, D110).
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint, bool alternateWord2);
    // Fills the key and waypoint (already reset to the record's position) from the fields, but
    // not their colour and display mode.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint, bool alternateWord2) const;
    // Cuts the texts to what receivers keep and clears what the class does not carry.
    void Normalise();

    // Subclass words and bytes, position, altitude, depth, distance, state and country code:
    // bytes 8 to 47 of every layout.
    void ReadBody(bin::istream& in, std::int32_t& latitude, std::int32_t& longitude);
    void WriteBody(bin::ostream& out, std::int32_t latitude, std::int32_t longitude) const;
    // The six free texts that end every layout.
    void ReadTexts(bin::istream& in);
    void WriteTexts(bin::ostream& out) const;
};

// The key and waypoint that stand for a map point whose subclass code does not fit a record:
// a plain user waypoint at the same place with the same name, comment, proximity distance,
// display mode, colour, symbol and depth.
gdb::WaypointId_t ReducedKey(const gdb::WaypointId_t& key);
gdb::Waypoint_t ReducedWaypoint(const gdb::Waypoint_t& waypoint);

// The estimated time en route in whole seconds, halves away from zero; a value beyond the u32
// range (or not a number) is sent as the nearest bound, none as 0xFFFFFFFF.
std::uint32_t EstimatedTimeEnRoute(double seconds) noexcept;

} // namespace iog
