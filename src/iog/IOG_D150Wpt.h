#pragma once
// The aviation waypoint record with its own layout: identifier, country code, class, position,
// altitude, city, state, facility name and comment, all texts fixed-width.
//
// D150 layout (115 bytes):
//   0  6  identifier
//   6  2  country code
//   8  1  class (0 to 6)
//   9  4  latitude s32
//  13  4  longitude s32
//  17  2  altitude s16 (metres)
//  19 24  city
//  43  2  state
//  45 30  facility name
//  75 40  comment

#include "iog/IOG_Type150.h"
#include "iog/IOG_Waypoint.h"

#include <cstdint>
#include <string>

namespace iog {

// What the aviation records (D150 to D155) clear for a database type T: the altitude unless T
// is 1 (an airport), and the place texts when T is 0 (a user waypoint).
void ClearForType(gdb::WaypointId_t::Type_t type, std::int16_t& altitude, std::string& facility, std::string& city,
                  std::string& state, std::string& countryCode);

class D150Wpt_t : public Waypoint_t {
public:
    explicit D150Wpt_t(const ioa::ProtocolEntry_t& protocol) : Waypoint_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // Only an airport (type 1) keeps the altitude.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // Clears what the received class does not carry.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    std::string m_identifier;
    std::string m_countryCode;
    Type150_t m_class;
    std::int16_t m_altitude = 0;
    std::string m_city;
    std::string m_state;
    std::string m_facility;
    std::string m_comment;
};

} // namespace iog
