/*
 * Supplies the D110 extras (temperature, time stamp and categories) through the hooks of the
 * packed rich base. Each hook handles the three in the same order, matching the bytes that follow
 * the base layout. The field-wise constructor always turns alternate word 2 on and stores its
 * arguments unchanged.
 */
#include "iog/IOG_D110Wpt.h"

#include "ioa/IOA_Time.h"

namespace iog {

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
    // A time the conversion cannot express comes back empty and is sent as NoTime, 0xFFFFFFFF.
    m_time = ioa::ToOptionalSeconds(waypoint.GetTime()).value_or(NoTime);
    // Only the low 16 bits of the categories fit the wire field; any higher bits are dropped.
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
