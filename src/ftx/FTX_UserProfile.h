#pragma once
// The fitness user profile (packet 993).
//
// Wire layout (813 bytes): three activity records of 268 bytes, then weight (4), birthYear
// (u16), birthMonth (u8), birthDay (u8), gender (u8, 0 or 1).
// Activity record: 5 heart-rate zones of 4 bytes ({u8 low, u8 high, 2 bytes 0}), 10 speed
// zones of 24 bytes ({low 4, high 4, name 16}), gearWeight (4), maxHeartRate (u8), 3 bytes 0.

#include "glo/GLO_Array.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>

namespace ftx {

class UserProfile_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 993;
    static constexpr std::uint32_t ActivityCount = 3;
    static constexpr std::uint32_t HeartRateZoneCount = 5;
    static constexpr std::uint32_t SpeedZoneCount = 10;
    static constexpr std::size_t WireSize = 813;

    struct HeartRateZone_t {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        friend bool operator==(const HeartRateZone_t&, const HeartRateZone_t&) = default;
    };
    // The bounds are carried as the receiver gave them.
    struct SpeedZone_t {
        float low = 0.0f;
        float high = 0.0f;
        std::string name;
        friend bool operator==(const SpeedZone_t&, const SpeedZone_t&) = default;
    };
    struct Activity_t {
        Activity_t() : heartRateZones(HeartRateZoneCount), speedZones(SpeedZoneCount) {}
        std::uint8_t maxHeartRate = 0;
        float gearWeight = 0.0f;
        glo::Array_t<HeartRateZone_t> heartRateZones;
        glo::Array_t<SpeedZone_t> speedZones;
    };

    // Three activities of five heart-rate zones and ten speed zones, every value zero.
    UserProfile_t();
    UserProfile_t(const UserProfile_t& other) = default;
    UserProfile_t& operator=(const UserProfile_t& other) = default;

    // The profile is replaced only when the whole packet was read.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t birthYear = 0;
    std::uint8_t birthMonth = 0;
    std::uint8_t birthDay = 0;
    float weight = 0.0f;       // carried as given
    std::uint32_t gender = 0;  // 0 or 1
    glo::Array_t<Activity_t> activities;
};

bool operator==(const UserProfile_t::Activity_t& a, const UserProfile_t::Activity_t& b);
bool operator==(const UserProfile_t& a, const UserProfile_t& b);

} // namespace ftx
