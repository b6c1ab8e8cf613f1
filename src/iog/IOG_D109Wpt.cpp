#include "iog/IOG_D109Wpt.h"

#include "iog/IOG_LookupTable.h"

namespace iog {

std::uint16_t PackSubclass(std::uint16_t code, std::uint8_t byte) noexcept
{
    return static_cast<std::uint16_t>((static_cast<unsigned>(byte) << 11) | code);
}

void UnpackSubclass(std::uint16_t packed, std::uint16_t& code, std::uint8_t& byte) noexcept
{
    code = packed & 0x7FF;
    byte = static_cast<std::uint8_t>(packed >> 11);
}

D109Wpt_t::D109Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
                     const RichFields_t& fields, DsplColor109_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute)
    : Waypoint_t(protocol),
      m_alternateWord2(false),
      m_fields(fields),
      m_colorAndDisplay(colorAndDisplay),
      m_estimatedTimeEnRoute(estimatedTimeEnRoute)
{
    m_latitude = latitude;
    m_longitude = longitude;
    m_fields.Normalise();
}

void D109Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    if (key.GetSubclassCode() > MaxSubclassCode) {
        FromDatabase(ReducedKey(key), ReducedWaypoint(waypoint));
        return;
    }
    Waypoint_t::FromDatabase(key, waypoint);
    m_fields.FromDatabase(key, waypoint, m_alternateWord2);
    m_colorAndDisplay.FromDatabase(waypoint.GetColor(), waypoint.GetDisplayMode());
    m_estimatedTimeEnRoute = EstimatedTimeEnRoute(waypoint.GetEstimatedTimeEnRoute());
    m_fields.Normalise();
}

void D109Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    ResetToPosition(key, waypoint, FromWireFloat(m_fields.altitude));
    m_fields.ToDatabase(key, waypoint, m_alternateWord2);
    waypoint.SetColor(m_colorAndDisplay.ToDatabaseColor());
    waypoint.SetDisplayMode(m_colorAndDisplay.ToDatabaseDisplay());
}

void D109Wpt_t::Read(bin::istream& in)
{
    std::uint8_t dataType = 0;
    bin::Read(in, dataType);
    if (bin::IsGood(in) && dataType != DataType)
        detail::Refuse(in);
    m_fields.type.Read(in);
    m_colorAndDisplay.Read(in);
    std::uint8_t attributes = 0;
    bin::Read(in, attributes);
    if (bin::IsGood(in) && (attributes & 0xF0) != Attributes)
        detail::Refuse(in);
    m_fields.symbol.Read(in);
    std::uint16_t subclass = 0;
    bin::Read(in, subclass);
    if (bin::IsGood(in))
        UnpackSubclass(subclass, m_fields.subclassCode, m_fields.subclassByte);
    m_fields.ReadBody(in, m_latitude, m_longitude);
    bin::Read(in, m_estimatedTimeEnRoute);
    m_fields.ReadTexts(in);
}

void D109Wpt_t::Write(bin::ostream& out) const
{
    bin::Write(out, DataType);
    m_fields.type.Write(out);
    m_colorAndDisplay.Write(out);
    bin::Write(out, Attributes);
    m_fields.symbol.Write(out);
    bin::Write(out, PackSubclass(m_fields.subclassCode, m_fields.subclassByte));
    m_fields.WriteBody(out, m_latitude, m_longitude);
    bin::Write(out, m_estimatedTimeEnRoute);
    m_fields.WriteTexts(out);
}

} // namespace iog
