#pragma once
// Unit records kept for a few product ids; the receiver model asks only whether a product id
// has one.

#include "iol/IOL_Packet.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ioa {

class UnitAVDInfo_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 38;
    using Bytes_t = std::array<std::uint8_t, 7>;

    UnitAVDInfo_t() : iol::Packet_t(Id) {}
    // Verifies that exactly 7 bytes are given and that `value` fits 8 bits.
    UnitAVDInfo_t(std::uint32_t first, std::uint32_t second, std::uint32_t third, const std::vector<std::uint8_t>& bytes,
                  unsigned value, bool firstFlag, bool secondFlag);
    UnitAVDInfo_t(const UnitAVDInfo_t&) = default;
    UnitAVDInfo_t& operator=(const UnitAVDInfo_t&) = default;

    // Three u32, 7 bytes, one u8; the flags are not on the wire and are cleared. Data that end
    // early are a bad frame, the record then unchanged.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint32_t first = 0, second = 0, third = 0;
    Bytes_t bytes{};
    std::uint8_t value = 0;
    bool firstFlag = false, secondFlag = false;
};

const std::map<std::uint16_t, UnitAVDInfo_t>& GetUnitAVDInfoTable();

} // namespace ioa
