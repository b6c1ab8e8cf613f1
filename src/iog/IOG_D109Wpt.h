#pragma once
// D108 with colour and display packed into one byte, an 11-bit subclass code and an estimated
// time en route (layout in IOG_PackedRichWaypoint.h; at least 58 bytes). D109B, used when the
// receiver lists A904, carries the key's alternate subclass word 2 in place of word 2.

#include "iog/IOG_DsplColor109.h"
#include "iog/IOG_PackedRichWaypoint.h"

namespace iog {

class D109Wpt_t : public detail::PackedRichWaypoint_t<DsplColor109_t> {
public:
    static constexpr std::uint8_t Attributes = 0x70;

    explicit D109Wpt_t(const ioa::ProtocolEntry_t& protocol) : D109Wpt_t(protocol, false) {}
    // Field-wise, normalised as FromDatabase does.
    D109Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
              const RichFields_t& fields, DsplColor109_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute);

protected:
    D109Wpt_t(const ioa::ProtocolEntry_t& protocol, bool alternateWord2)
        : PackedRichWaypoint_t(protocol, alternateWord2, Attributes) {}

    // The high four bits must be 7.
    bool AcceptsAttributes(std::uint8_t attributes) const override { return (attributes & 0xF0) == Attributes; }
};

class D109BWpt_t : public D109Wpt_t {
public:
    explicit D109BWpt_t(const ioa::ProtocolEntry_t& protocol) : D109Wpt_t(protocol, true) {}
};

} // namespace iog
