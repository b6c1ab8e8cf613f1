#pragma once
// The receiver's workout limits (packet 994): three u32 values whose meaning the receiver
// fixes, in bytes 0 to 11; anything after them is ignored.

#include "iol/IOL_Packet.h"

#include <cstdint>

namespace ftx {

class WorkoutLimits_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 994;
    static constexpr std::size_t WireSize = 12;

    WorkoutLimits_t() : iol::Packet_t(Id) {}
    WorkoutLimits_t(std::uint32_t first, std::uint32_t second, std::uint32_t third)
        : iol::Packet_t(Id), first(first), second(second), third(third) {}
    WorkoutLimits_t(const WorkoutLimits_t&) = default;
    WorkoutLimits_t& operator=(const WorkoutLimits_t&) = default;

    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;

    friend bool operator==(const WorkoutLimits_t& a, const WorkoutLimits_t& b)
    {
        return a.first == b.first && a.second == b.second && a.third == b.third;
    }
};

} // namespace ftx
