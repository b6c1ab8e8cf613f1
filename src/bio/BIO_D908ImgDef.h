#pragma once
// The 16-byte definition of a receiver image slot (packet 880). Its bytes travel unchanged; the
// accessors read the fields the program uses.
//
//   byte  0     kept as received          byte 10      transparent-colour flag
//   byte  1     bits per pixel            byte 11      kept as received
//   byte  2     orientation 0..3          bytes 12-14  transparent red, green, blue
//   byte  3     kept as received          byte 15      kept as received
//   bytes 4-5   rows (signed)
//   bytes 6-7   pixels per row (signed)
//   bytes 8-9   bytes per row

#include "bin/BIN_LittleEndian.h"
#include "iol/IOL_Packet.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace bio {

class D908ImgDef_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 880;
    static constexpr std::size_t Size = 16;
    using Bytes_t = std::array<std::uint8_t, Size>;

    D908ImgDef_t() : iol::Packet_t(Id), m_bytes{} {}
    explicit D908ImgDef_t(const Bytes_t& bytes) : iol::Packet_t(Id), m_bytes(bytes) {}
    D908ImgDef_t(const D908ImgDef_t&) = default;
    D908ImgDef_t& operator=(const D908ImgDef_t&) = default;

    // Raises iol::BadFrame_t when fewer than 16 bytes came, bio::UnsupportedImage_t for an
    // orientation above 3; the definition changes only when it was accepted.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const Bytes_t& GetBytes() const noexcept { return m_bytes; }
    unsigned GetBitsPerPixel() const noexcept { return m_bytes[1]; }
    unsigned GetOrientation() const noexcept { return m_bytes[2]; }
    int GetRows() const noexcept { return Signed16(4); }
    int GetPixelsPerRow() const noexcept { return Signed16(6); }
    unsigned GetBytesPerRow() const noexcept { return bin::GetU16(&m_bytes[8]); }
    bool HasTransparentColor() const noexcept { return m_bytes[10] != 0; }
    std::uint8_t GetTransparentRed() const noexcept { return m_bytes[12]; }
    std::uint8_t GetTransparentGreen() const noexcept { return m_bytes[13]; }
    std::uint8_t GetTransparentBlue() const noexcept { return m_bytes[14]; }

    friend bool operator==(const D908ImgDef_t& a, const D908ImgDef_t& b) noexcept { return a.m_bytes == b.m_bytes; }

private:
    int Signed16(std::size_t at) const noexcept { return bin::GetS16(&m_bytes[at]); }

    Bytes_t m_bytes;
};

} // namespace bio
