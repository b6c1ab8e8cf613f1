/*
 * Converts the D150 aviation record, which has its own fixed-width layout, between the wire and
 * the database. It also holds the ClearForType rule that the D151 family uses. Read takes the
 * fields in wire order and, after a good read, clears what the received class does not carry.
 * FromDatabase copies every field as stored, and ToDatabase keeps the altitude only for an
 * airport.
 */
#include "iog/IOG_D150Wpt.h"

#include "iog/IOG_Fields.h"

namespace iog {

void ClearForType(gdb::WaypointId_t::Type_t type, std::int16_t& altitude, std::string& facility, std::string& city,
                  std::string& state, std::string& countryCode)
{
    // Every type except 1 sends an altitude of 0; for example, types 0 and 3 both do.
    if (type != 1)
        altitude = 0;
    // Type 0 also loses the place texts and the country code, leaving the fields that this
    // function is not given.
    if (type == 0) {
        facility.clear();
        city.clear();
        state.clear();
        countryCode.clear();
    }
}

void D150Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    Waypoint_t::FromDatabase(key, waypoint);
    m_identifier = key.GetName().GetText();
    m_countryCode = key.GetCountryCode();
    m_class.FromDatabase(key.GetType());
    m_altitude = ToWireAltitude(waypoint.GetPosition().GetAltitude());
    m_city = waypoint.GetCity();
    m_state = waypoint.GetState();
    m_facility = waypoint.GetFacility();
    m_comment = waypoint.GetComment();
}

void D150Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    const gdb::WaypointId_t::Type_t type = m_class.ToDatabase();
    // For type 1 the altitude is stored as a double (350 becomes 350.0). Any other type passes an
    // empty Optional_t, so no altitude is stored.
    ResetToPosition(key, waypoint, type == 1 ? glo::Optional_t<double>(m_altitude) : glo::Optional_t<double>());
    key.SetName(gdb::Name_t(m_identifier));
    key.SetCountryCode(m_countryCode);
    key.SetType(type);
    waypoint.SetCity(m_city);
    waypoint.SetState(m_state);
    waypoint.SetFacility(m_facility);
    waypoint.SetComment(m_comment);
}

void D150Wpt_t::Read(bin::istream& in)
{
    // The widths follow the D150 layout: 6+2+1+8+2+24+2+30+40 = 115 bytes.
    ReadFixedText(in, m_identifier, 6);
    ReadFixedText(in, m_countryCode, 2);
    m_class.Read(in);
    ReadPosition(in);
    bin::Read(in, m_altitude);
    ReadFixedText(in, m_city, 24);
    ReadFixedText(in, m_state, 2);
    ReadFixedText(in, m_facility, 30);
    ReadFixedText(in, m_comment, 40);
    // Clearing only after a good read avoids acting on a class byte that never arrived.
    if (bin::IsGood(in))
        ClearForType(m_class.ToDatabase(), m_altitude, m_facility, m_city, m_state, m_countryCode);
}

void D150Wpt_t::Write(bin::ostream& out) const
{
    WriteFixedText(out, m_identifier, 6);
    WriteFixedText(out, m_countryCode, 2);
    m_class.Write(out);
    WritePosition(out);
    bin::Write(out, m_altitude);
    WriteFixedText(out, m_city, 24);
    WriteFixedText(out, m_state, 2);
    WriteFixedText(out, m_facility, 30);
    WriteFixedText(out, m_comment, 40);
}

} // namespace iog
