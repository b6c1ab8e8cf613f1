#include "iog/IOG_D110Wpt.h"

#include "ioa/IOA_Time.h"
#include "iog/IOG_D109Wpt.h"
#include "iog/IOG_LookupTable.h"

namespace iog {

namespace {

std::uint32_t ReceiverTime(const glo::Optional_t<glo::Time_t>& time)
{
    if (!time.IsSet())
        return D110Wpt_t::NoTime;
    const std::int64_t seconds = time.Get().Seconds() - ioa::GetTimeEpoch().Seconds();
    if (seconds < 0 || seconds > 0xFFFFFFFFLL)
        return D110Wpt_t::NoTime;
    return ioa::Time_t::FromTime(time.Get());
}

} // namespace

D110Wpt_t::D110Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
                     const RichFields_t& fields, DsplColor110_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute,
                     float temperature, std::uint32_t time, std::uint16_t categories)
    : Waypoint_t(protocol),
      m_fields(fields),
      m_colorAndDisplay(colorAndDisplay),
      m_estimatedTimeEnRoute(estimatedTimeEnRoute),
      m_temperature(temperature),
      m_time(time),
      m_categories(categories)
{
    m_latitude = latitude;
    m_longitude = longitude;
}

void D110Wpt_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    if (key.GetSubclassCode() > MaxSubclassCode) {
        FromDatabase(ReducedKey(key), ReducedWaypoint(waypoint));
        return;
    }
    Waypoint_t::FromDatabase(key, waypoint);
    m_fields.FromDatabase(key, waypoint, true);
    m_colorAndDisplay.FromDatabase(waypoint.GetColor(), waypoint.GetDisplayMode());
    m_estimatedTimeEnRoute = EstimatedTimeEnRoute(waypoint.GetEstimatedTimeEnRoute());
    m_temperature = ToWireFloat(waypoint.GetTemperature());
    m_time = ReceiverTime(waypoint.GetTime());
    m_categories = static_cast<std::uint16_t>(waypoint.GetCategories());
    m_fields.Normalise();
}

void D110Wpt_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    ResetToPosition(key, waypoint, FromWireFloat(m_fields.altitude));
    m_fields.ToDatabase(key, waypoint, true);
    waypoint.SetColor(m_colorAndDisplay.ToDatabaseColor());
    waypoint.SetDisplayMode(m_colorAndDisplay.ToDatabaseDisplay());
    waypoint.SetTemperature(FromWireFloat(m_temperature));
    waypoint.SetTime(ioa::ToOptionalTime(m_time));
    waypoint.SetCategories(m_categories);
}

void D110Wpt_t::Read(bin::istream& in)
{
    std::uint8_t dataType = 0;
    bin::Read(in, dataType);
    if (bin::IsGood(in) && dataType != DataType)
        detail::Refuse(in);
    m_fields.type.Read(in);
    m_colorAndDisplay.Read(in);
    std::uint8_t attributes = 0;
    bin::Read(in, attributes);
    if (bin::IsGood(in) && attributes != Attributes)
        detail::Refuse(in);
    m_fields.symbol.Read(in);
    std::uint16_t subclass = 0;
    bin::Read(in, subclass);
    if (bin::IsGood(in))
        UnpackSubclass(subclass, m_fields.subclassCode, m_fields.subclassByte);
    m_fields.ReadBody(in, m_latitude, m_longitude);
    bin::Read(in, m_estimatedTimeEnRoute);
    bin::Read(in, m_temperature);
    bin::Read(in, m_time);
    bin::Read(in, m_categories);
    m_fields.ReadTexts(in);
}

void D110Wpt_t::Write(bin::ostream& out) const
{
    bin::Write(out, DataType);
    m_fields.type.Write(out);
    m_colorAndDisplay.Write(out);
    bin::Write(out, Attributes);
    m_fields.symbol.Write(out);
    bin::Write(out, PackSubclass(m_fields.subclassCode, m_fields.subclassByte));
    m_fields.WriteBody(out, m_latitude, m_longitude);
    bin::Write(out, m_estimatedTimeEnRoute);
    bin::Write(out, m_temperature);
    bin::Write(out, m_time);
    bin::Write(out, m_categories);
    m_fields.WriteTexts(out);
}

} // namespace iog
