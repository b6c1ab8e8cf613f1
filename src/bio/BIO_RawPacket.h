#pragma once
// A packet whose data are taken and given as plain bytes (category list 889, image data 885).

#include "iol/IOL_Packet.h"

#include <cstdint>
#include <vector>

namespace bio {

class RawPacket_t : public iol::Packet_t {
public:
    explicit RawPacket_t(std::uint16_t id, std::vector<std::uint8_t> bytes = {})
        : iol::Packet_t(id), m_bytes(std::move(bytes)) {}
    RawPacket_t(const RawPacket_t&) = default;
    RawPacket_t& operator=(const RawPacket_t&) = default;

    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const std::vector<std::uint8_t>& GetBytes() const noexcept { return m_bytes; }
    std::vector<std::uint8_t>& Bytes() noexcept { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace bio
