/*
 * Converts the D108 record between the wire and the waypoint database. A RichFields_t holds most
 * fields and reads and writes the body and texts, while this class handles the header bytes in
 * their wire order. The field-wise constructor cuts the subclass code to its low 8 bits, and both
 * it and FromDatabase normalise the fields, so an object built either way writes the same bytes.
 * Read and Write must keep the same order of fields.
 */
#include "iog/IOG_D108Wpt.h"

namespace iog {

D108Wpt_t::D108Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
                     const RichFields_t& fields, Color108_t color, Dspl103_t display)
    : Waypoint_t(protocol), m_fields(fields), m_color(color), m_display(display)
{
    m_latitude = latitude;
    m_longitude = longitude;
    // The wire holds one byte of subclass code, so this keeps the object equal to what Write
    // sends; for example 0x1A3 becomes 0xA3.
    m_fields.subclassCode &= 0xFF;
    m_fields.Normalise();
}

void D108Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    // A code above 0xFF cannot travel in one byte, so the call repeats with ReducedKey and
    // ReducedWaypoint; their code must fit the byte for the recursion to end.
    if (key.GetSubclassCode() > 0xFF) {
        FromDatabase(ReducedKey(key), ReducedWaypoint(waypoint));
        return;
    }
    Waypoint_t::FromDatabase(key, waypoint);
    m_fields.FromDatabase(key, waypoint, false);
    m_color.FromDatabase(waypoint.GetColor());
    m_display.FromDatabase(waypoint.GetDisplayMode());
    m_fields.Normalise();
}

void D108Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    // The position and the altitude, converted from the wire float, are set first; the rich
    // fields, colour and display are then set on that result.
    ResetToPosition(key, waypoint, FromWireFloat(m_fields.altitude));
    m_fields.ToDatabase(key, waypoint, false);
    waypoint.SetColor(m_color.ToDatabase());
    waypoint.SetDisplayMode(m_display.ToDatabase());
}

void D108Wpt_t::Read(bin::istream& in)
{
    m_fields.type.Read(in);
    m_color.Read(in);
    m_display.Read(in);
    // The attributes byte is read only to advance the stream; Write always sends the Attributes
    // constant instead.
    std::uint8_t attributes = 0;
    bin::Read(in, attributes);
    m_fields.symbol.Read(in);
    std::uint8_t code = 0;
    bin::Read(in, code);
    // The code is taken only after a good read, so a short record keeps the previous subclass code
    // rather than a partial value.
    if (bin::IsGood(in))
        m_fields.subclassCode = code;
    bin::Read(in, m_fields.subclassByte);
    m_fields.ReadBody(in, m_latitude, m_longitude);
    m_fields.ReadTexts(in);
}

void D108Wpt_t::Write(bin::ostream& out) const
{
    m_fields.type.Write(out);
    m_color.Write(out);
    m_display.Write(out);
    bin::Write(out, Attributes);
    m_fields.symbol.Write(out);
    bin::Write(out, static_cast<std::uint8_t>(m_fields.subclassCode));
    bin::Write(out, m_fields.subclassByte);
    m_fields.WriteBody(out, m_latitude, m_longitude);
    m_fields.WriteTexts(out);
}

} // namespace iog
