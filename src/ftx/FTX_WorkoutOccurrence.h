#pragma once
// A workout occurrence, as the program hands it on: a packet of its own id whose bytes travel
// as they were given. Occurrences are kept in sets ordered by id, then by bytes.

#include "iol/IOL_Packet.h"

#include <cstdint>

namespace ftx {

class WorkoutOccurrence_t : public iol::Packet_t {
public:
    WorkoutOccurrence_t(std::uint16_t id, iol::Bytes_t bytes) : iol::Packet_t(id), m_bytes(std::move(bytes)) {}
    WorkoutOccurrence_t(const WorkoutOccurrence_t&) = default;
    WorkoutOccurrence_t& operator=(const WorkoutOccurrence_t&) = default;

    // Takes the frame's bytes as they are.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override { return iol::Frame_t(GetId(), m_bytes); }

    const iol::Bytes_t& GetBytes() const noexcept { return m_bytes; }

    friend bool operator<(const WorkoutOccurrence_t& a, const WorkoutOccurrence_t& b)
    {
        if (a.GetId() != b.GetId())
            return a.GetId() < b.GetId();
        return a.m_bytes < b.m_bytes;
    }

private:
    iol::Bytes_t m_bytes;
};

} // namespace ftx
