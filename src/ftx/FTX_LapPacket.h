#pragma once
// One lap of a run (packet 149, 41 bytes), only ever received.
//
//   0 u32 index          16 f32 maxSpeed          36 u16 calories
//   4 u32 startTime      20 s32 begin latitude    38 u8  averageHeartRate (0: none)
//   8 u32 totalTime      24 s32 begin longitude   39 u8  maxHeartRate (0: none)
//     (hundredths of s)  28 s32 end latitude      40 u8  intensity (0 or 1)
//  12 distance (4)       32 s32 end longitude

#include "geo/GEO_Position.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"
#include "iol/IOL_Packet.h"

#include <cstdint>

namespace ftx {

struct Lap_t {
    glo::Time_t startTime;
    double totalTime = 0.0; // seconds
    glo::Optional_t<geo::Position_t> begin;
    glo::Optional_t<geo::Position_t> end;
    float distance = 0.0f; // carried as given
    std::uint16_t calories = 0;
    glo::Optional_t<unsigned char> averageHeartRate;
    std::uint32_t intensity = 0;
    glo::Optional_t<float> maxSpeed; // always present after a decode
    glo::Optional_t<unsigned char> maxHeartRate;
};

class LapPacket_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 149;
    static constexpr std::size_t WireSize = 41;

    LapPacket_t() : iol::Packet_t(Id) {}

    // The lap is replaced only when the whole packet passed.
    void Decode(const iol::Frame_t& frame) override;
    // Never sent: raises glo::Assert_t.
    iol::Frame_t Encode() const override;

    std::uint32_t index = 0;
    Lap_t lap;
};

} // namespace ftx
