#pragma once
// One point of a fitness track (packet 34, 17 bytes), only ever received; a track's points
// are kept as these records themselves.
//
//   0 s32 latitude    4 s32 longitude    8 u32 time    12 f32 altitude    16 u8 heartRate (0: none)

#include "geo/GEO_Position.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"
#include "iol/IOL_Packet.h"

namespace ftx {

class Trackpoint_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 34;
    static constexpr std::size_t WireSize = 17;

    Trackpoint_t() : iol::Packet_t(Id) {}
    Trackpoint_t(const Trackpoint_t&) = default;
    Trackpoint_t& operator=(const Trackpoint_t&) = default;

    // The point is replaced only when the whole packet passed.
    void Decode(const iol::Frame_t& frame) override;
    // Never sent: raises glo::Assert_t.
    iol::Frame_t Encode() const override;

    // With the altitude the receiver sent, whatever its value.
    glo::Optional_t<geo::Position_t> position;
    glo::Optional_t<unsigned char> heartRate;
    glo::Time_t time;
};

} // namespace ftx
