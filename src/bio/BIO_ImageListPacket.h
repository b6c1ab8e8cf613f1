#pragma once
// The receiver's image list (packet 878): per slot a 16-bit handle, a flag byte (0 = read-only)
// and the category id, 4 bytes an entry.

#include "iol/IOL_Packet.h"

#include <cstdint>
#include <vector>

namespace bio {

class ImageListPacket_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 878;

    struct Entry_t {
        std::uint16_t handle = 0;
        std::uint8_t flag = 0;
        std::uint8_t category = 0;
        bool operator==(const Entry_t&) const = default;
    };

    explicit ImageListPacket_t(std::vector<Entry_t> entries = {}) : iol::Packet_t(Id), m_entries(std::move(entries)) {}
    ImageListPacket_t(const ImageListPacket_t&) = default;
    ImageListPacket_t& operator=(const ImageListPacket_t&) = default;

    // Whole entries until the data run out; a trailing partial entry is dropped.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const std::vector<Entry_t>& GetEntries() const noexcept { return m_entries; }

private:
    std::vector<Entry_t> m_entries;
};

} // namespace bio
