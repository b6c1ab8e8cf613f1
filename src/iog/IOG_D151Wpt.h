#pragma once
// D101Base with the aviation fields (facility name, city, state, altitude, country code), the
// base of D151, D152, D154 and D155, and D151 with its class byte.
//
// D151 and D152 layout (124 bytes; D154 126, D155 127):
//   0 58  the D100 layout
//  58  4  proximity distance f32
//  62 30  facility name
//  92 24  city
// 116  2  state
// 118  2  altitude s16
// 120  2  country code
// 122  1  reserved u8 (0 when filled from the database)
// 123  1  class
// 124  2  D154, D155: symbol u16
// 126  1  D155: display

#include "iog/IOG_D101Wpt.h"
#include "iog/IOG_Type151.h"

#include <cstdint>
#include <string>

namespace iog {

class D151Base_t : public D101Base_t {
public:
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // A waypoint without comment takes the facility name as its comment.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

protected:
    explicit D151Base_t(const ioa::ProtocolEntry_t& protocol, bool keepBlanks = false)
        : D101Base_t(protocol, keepBlanks) {}

    // Clears what a database type does not carry (iog::ClearForType).
    void ClearForType(gdb::WaypointId_t::Type_t type);
    // The key's type; only an airport (type 1) keeps the altitude.
    static void SetType(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint, gdb::WaypointId_t::Type_t type);

    std::string m_facility;
    std::string m_city;
    std::string m_state;
    std::int16_t m_altitude = 0;
    std::string m_countryCode;
    std::uint8_t m_reserved = 0;
};

class D151Wpt_t : public D151Base_t {
public:
    explicit D151Wpt_t(const ioa::ProtocolEntry_t& protocol) : D151Base_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The locked class raises iog::WaypointLocked_t.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // The locked class raises iog::WaypointLocked_t once the fields are read.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    Type151_t m_class;
};

} // namespace iog
