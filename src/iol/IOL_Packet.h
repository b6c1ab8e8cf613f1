#pragma once
// A typed message with a 16-bit packet id. A bare request is a Packet_t with only its id.

#include "iol/IOL_Frame.h"

#include <cstdint>

namespace iol {

class Packet_t {
public:
    explicit Packet_t(std::uint16_t id) noexcept : m_id(id) {}
    virtual ~Packet_t() = default;

    // Fills the fields from a received frame; verifies first that the ids agree.
    virtual void Decode(const Frame_t& frame);
    // A frame with this packet's id and its fields as data.
    virtual Frame_t Encode() const;

    std::uint16_t GetId() const noexcept { return m_id; }

protected:
    Packet_t(const Packet_t&) = default;
    Packet_t& operator=(const Packet_t&) = default;

    // For encoders: the frame of every byte written; a failed stream is the program's own fault.
    Frame_t MakeFrame(bin::stringstream& fields) const;

private:
    std::uint16_t m_id;
};

} // namespace iol
