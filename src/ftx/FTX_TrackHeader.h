#pragma once
// The header of a fitness track (packet 99): the u16 number of the track whose points follow.
// Only ever received.

#include "iol/IOL_Packet.h"

#include <cstdint>

namespace ftx {

class TrackHeader_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 99;

    TrackHeader_t() : iol::Packet_t(Id) {}

    void Decode(const iol::Frame_t& frame) override;
    // Never sent: raises glo::Assert_t.
    iol::Frame_t Encode() const override;

    std::uint16_t index = 0;
};

} // namespace ftx
