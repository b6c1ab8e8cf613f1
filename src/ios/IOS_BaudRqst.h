#pragma once
// The rate request and the receiver's answer.

#include "iol/IOL_Packet.h"

#include <cstdint>

namespace ios {

// A packet of one unsigned 32-bit rate.
class RatePacket_t : public iol::Packet_t {
public:
    RatePacket_t(std::uint16_t id, std::uint32_t rate) : iol::Packet_t(id), m_rate(rate) {}
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;
    std::uint32_t GetRate() const noexcept { return m_rate; }

private:
    std::uint32_t m_rate;
};

class BaudRqst_t : public RatePacket_t {
public:
    static constexpr std::uint16_t Id = 48;
    explicit BaudRqst_t(std::uint32_t rate = 0) : RatePacket_t(Id, rate) {}
};

class BaudAcpt_t : public RatePacket_t {
public:
    static constexpr std::uint16_t Id = 49;
    explicit BaudAcpt_t(std::uint32_t rate = 0) : RatePacket_t(Id, rate) {}
};

} // namespace ios
