/*
 * Decodes and encodes the palette reply: the access value, then one 32-bit little-endian value per
 * palette entry.
 */
#include "bio/BIO_PalettePacket.h"

#include "bin/BIN_LittleEndian.h"
#include "iol/IOL_Exception.h"

namespace bio {

std::size_t PaletteEntryCount(const D908ImgDef_t& definition) noexcept
{
    const unsigned bits = definition.GetBitsPerPixel();
    // Up to 8 bits there is one entry per pixel value (4 bits give 16); deeper images take 3
    // entries.
    return bits <= 8 ? std::size_t{1} << bits : 3;
}

void PalettePacket_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("BIO_PalettePacket", 77));
    iol::FrameStream_t in(frame);
    std::uint32_t access = 0;
    bin::Read(in, access);
    // The count comes from m_definition, so the definition must already be set before decoding.
    Palette_t palette(PaletteEntryCount(m_definition));
    for (auto& entry : palette) {
        std::uint8_t bytes[4] = {};
        for (auto& b : bytes)
            bin::Get(in, b);
        entry = bin::GetU32(bytes);
    }
    // Checked once after all reads; the members are assigned only after this, so a short frame
    // leaves the previous access and palette as they were.
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("BIO_PalettePacket", 99), frame);
    m_access = access;
    m_palette = std::move(palette);
}

iol::Frame_t PalettePacket_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_access);
    for (std::uint32_t entry : m_palette)
        bin::Write(out, entry);
    glo::Verify(out.good(), GLO_UNIT("BIO_PalettePacket", 124));
    return MakeFrame(out);
}

} // namespace bio
