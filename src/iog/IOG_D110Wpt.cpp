#include "iog/IOG_D110Wpt.h"

#include "ioa/IOA_Time.h"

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
    : PackedRichWaypoint_t(protocol, true, Attributes, latitude, longitude, fields, colorAndDisplay,
                           estimatedTimeEnRoute),
      m_temperature(temperature),
      m_time(time),
      m_categories(categories)
{
}

void D110Wpt_t::FromDatabaseExtras(const gdb::Waypoint_t& waypoint)
{
    m_temperature = ToWireFloat(waypoint.GetTemperature());
    m_time = ReceiverTime(waypoint.GetTime());
    m_categories = static_cast<std::uint16_t>(waypoint.GetCategories());
}

void D110Wpt_t::ToDatabaseExtras(gdb::Waypoint_t& waypoint) const
{
    waypoint.SetTemperature(FromWireFloat(m_temperature));
    waypoint.SetTime(ioa::ToOptionalTime(m_time));
    waypoint.SetCategories(m_categories);
}

void D110Wpt_t::ReadExtras(bin::istream& in)
{
    bin::Read(in, m_temperature);
    bin::Read(in, m_time);
    bin::Read(in, m_categories);
}

void D110Wpt_t::WriteExtras(bin::ostream& out) const
{
    bin::Write(out, m_temperature);
    bin::Write(out, m_time);
    bin::Write(out, m_categories);
}

} // namespace iog
