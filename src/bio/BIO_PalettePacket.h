#pragma once
// An image's palette with the access value (packet 887, both directions). Each entry is 4 bytes,
// held as the little-endian 32-bit value of those bytes: {red, green, blue, unused} for images
// of up to 8 bits per pixel, else three colour masks (red, green, blue).

#include "bio/BIO_D908ImgDef.h"

#include <cstdint>
#include <vector>

namespace bio {

using Palette_t = std::vector<std::uint32_t>;

// Entries the palette of an image has: 2^bits up to 8 bits per pixel, else the three masks.
std::size_t PaletteEntryCount(const D908ImgDef_t& definition) noexcept;

class PalettePacket_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 887;

    explicit PalettePacket_t(const D908ImgDef_t& definition) : iol::Packet_t(Id), m_definition(definition) {}
    PalettePacket_t(const D908ImgDef_t& definition, Palette_t palette, std::uint32_t access)
        : iol::Packet_t(Id), m_definition(definition), m_palette(std::move(palette)), m_access(access) {}
    PalettePacket_t(const PalettePacket_t&) = default;
    PalettePacket_t& operator=(const PalettePacket_t&) = default;

    // The access value, then exactly the definition's count of entries; later bytes are ignored.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const Palette_t& GetPalette() const noexcept { return m_palette; }
    std::uint32_t GetAccess() const noexcept { return m_access; }

private:
    D908ImgDef_t m_definition;
    Palette_t m_palette;
    std::uint32_t m_access = 0;
};

} // namespace bio
