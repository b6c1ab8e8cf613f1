/*
 * Implements the aviation layer shared by D151, D152, D154 and D155 on top of D101Base, and the
 * D151 record itself. D151Base_t reads and writes the facility, city, state, altitude, country
 * code and reserved byte after the D101Base fields. Each record then adds its class byte and any
 * further fields. It calls ClearForType after loading or a good read and SetType after storing, so
 * the class decides which fields survive.
 */
#include "iog/IOG_D151Wpt.h"

#include "iog/IOG_D150Wpt.h"
#include "iog/IOG_Fields.h"

namespace iog {

void D151Base_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D101Base_t::FromDatabase(key, waypoint);
    m_facility = waypoint.GetFacility();
    m_city = waypoint.GetCity();
    m_state = waypoint.GetState();
    m_altitude = ToWireAltitude(waypoint.GetPosition().GetAltitude());
    m_countryCode = key.GetCountryCode();
    // The reserved byte always goes out as 0 from the database, whatever was last read.
    m_reserved = 0;
}

void D151Base_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D101Base_t::ToDatabase(key, waypoint);
    waypoint.SetFacility(m_facility);
    waypoint.SetCity(m_city);
    waypoint.SetState(m_state);
    if (waypoint.GetComment().empty())
        waypoint.SetComment(m_facility);
    geo::Position_t position = waypoint.GetPosition();
    // The altitude is stored here for every type; SetType then removes it unless the type is 1, so
    // subclasses must call SetType after this method.
    position.SetAltitude(static_cast<double>(m_altitude));
    waypoint.SetPosition(position);
    key.SetCountryCode(m_countryCode);
}

void D151Base_t::Read(bin::istream& in)
{
    D101Base_t::Read(in);
    ReadFixedText(in, m_facility, 30);
    ReadFixedText(in, m_city, 24);
    ReadFixedText(in, m_state, 2);
    bin::Read(in, m_altitude);
    ReadFixedText(in, m_countryCode, 2);
    bin::Read(in, m_reserved);
}

void D151Base_t::Write(bin::ostream& out) const
{
    D101Base_t::Write(out);
    WriteFixedText(out, m_facility, 30);
    WriteFixedText(out, m_city, 24);
    WriteFixedText(out, m_state, 2);
    bin::Write(out, m_altitude);
    WriteFixedText(out, m_countryCode, 2);
    bin::Write(out, m_reserved);
}

void D151Base_t::ClearForType(gdb::WaypointId_t::Type_t type)
{
    iog::ClearForType(type, m_altitude, m_facility, m_city, m_state, m_countryCode);
}

void D151Base_t::SetType(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint, gdb::WaypointId_t::Type_t type)
{
    key.SetType(type);
    // The altitude is set to an empty value rather than 0, so the waypoint is left with no
    // altitude at all.
    if (type != 1) {
        geo::Position_t position = waypoint.GetPosition();
        position.SetAltitude({});
        waypoint.SetPosition(position);
    }
}

void D151Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    D151Base_t::FromDatabase(key, waypoint);
    m_class.FromDatabase(key.GetType());
    // Clearing uses the class as mapped to a database type, so what is sent matches what Read
    // would keep for that class.
    ClearForType(m_class.ToDatabase());
}

void D151Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    D151Base_t::ToDatabase(key, waypoint);
    SetType(key, waypoint, m_class.ToDatabase());
}

void D151Wpt_t::Read(bin::istream& in)
{
    D151Base_t::Read(in);
    m_class.Read(in);
    if (bin::IsGood(in))
        ClearForType(m_class.ToDatabase());
}

void D151Wpt_t::Write(bin::ostream& out) const
{
    D151Base_t::Write(out);
    m_class.Write(out);
}

} // namespace iog
