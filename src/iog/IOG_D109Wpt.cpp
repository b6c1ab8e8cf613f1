/*
 * Builds a D109 record field by field through the packed base with alternate word 2 off, then
 * normalises the fields so this path and FromDatabase give the same bytes.
 */
#include "iog/IOG_D109Wpt.h"

namespace iog {

D109Wpt_t::D109Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
                     const RichFields_t& fields, DsplColor109_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute)
    : PackedRichWaypoint_t(protocol, false, Attributes, latitude, longitude, fields, colorAndDisplay,
                           estimatedTimeEnRoute)
{
    NormaliseFields();
}

} // namespace iog
