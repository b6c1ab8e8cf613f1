#pragma once
// How each receiver sends a copy of its display (packet 69), keyed by product id, and the
// steps that turn what it sends into a bitmap: the header, the pixel and palette sections,
// the rearrangement of the pixel bytes, and the bitmap itself.
//
// Packet 69: [section field][rest]. The section field is u16 (kind 0), u8 (kind 1) or u32
// (kinds 2 and 3). The first packet's section is 0 and its rest is the header:
//   kinds 0, 1: eight u16: flag A, flag B, -, -, bytes per row, bits per pixel, width, height
//   kinds 2, 3: u8 flag A, u8 flag B, u8 -, u8 -, u32 bytes per row, u32 bits per pixel,
//               u32 width, u32 height, u8 remap[16]
// Later packets: [section][u32][bytes]. Section 1: the u32 is the byte offset of the bytes in
// the capture buffer. Section 2: colours of 3 bytes (blue, green, red) for the next palette
// entries. Other sections are dropped.

#include "iol/IOL_Exception.h"
#include "iol/IOL_Frame.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace bio {

using PaletteEntry_t = std::array<std::uint8_t, 4>; // blue, green, red, 0

struct ScreenFormat_t {
    std::uint32_t kind;          // 0 to 3
    std::uint8_t bitsPerPixel;   // the bitmap's depth and palette size
    const PaletteEntry_t* palette;
    std::uint32_t transform;     // 0 to 6
};

// The screen formats by product id, built on first use.
const std::map<std::uint16_t, ScreenFormat_t>& GetScreenFormats();

// The two palettes that receivers of kind 3 send with each capture. They keep their colours
// from one capture to the next and are shared by all captures.
class ReceiverPalettes_t {
public:
    static ReceiverPalettes_t& Get();
    // A copy of the palette that `format` uses (16 or 256 entries).
    std::vector<PaletteEntry_t> Load(const ScreenFormat_t& format) const;
    // Replaces the palette that `format` uses.
    void Store(const ScreenFormat_t& format, const std::vector<PaletteEntry_t>& entries);
    // True when `palette` is one of the receiver palettes.
    bool IsReceiverPalette(const PaletteEntry_t* palette) const;

    PaletteEntry_t* Sixteen() { return m_sixteen.data(); }
    PaletteEntry_t* TwoFiftySix() { return m_twoFiftySix.data(); }

private:
    mutable std::mutex m_lock;
    std::array<PaletteEntry_t, 16> m_sixteen{};
    std::array<PaletteEntry_t, 256> m_twoFiftySix{};
};

// A receiver's screen stream that cannot be made into a bitmap: a chunk past the buffer,
// more colours than the palette holds, a header that disagrees with the product's format,
// a buffer too short for its rearrangement, holes left at the end.
class BadScreen_t : public iol::Exception_t {
public:
    BadScreen_t(const char* sourceFile, int line, std::string message)
        : iol::Exception_t(sourceFile, line, std::move(message)) {}
};

struct ScreenHeader_t {
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::uint32_t bytesPerRow = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint8_t, 16> remap{};
};

// The largest capture buffer taken from a receiver (the largest screens need a few hundred
// kilobytes).
inline constexpr std::uint32_t MaxScreenBuffer = 4u * 1024 * 1024;

// Builds the capture buffer from the receiver's packets 69.
class ScreenAssembler_t {
public:
    explicit ScreenAssembler_t(const ScreenFormat_t& format);

    // The first packet: its section must be 0 (verified), the rest is the header. The header
    // must agree with the format and describe a buffer of at most MaxScreenBuffer bytes.
    void Header(const iol::Frame_t& frame);
    // A later packet; true when it completed the buffer. A completed buffer with holes raises
    // BadScreen_t.
    bool Section(const iol::Frame_t& frame);

    const ScreenHeader_t& GetHeader() const noexcept { return m_header; }
    std::vector<std::uint8_t>& Buffer() noexcept { return m_buffer; }
    // The palette as the captures have left it (receiver palettes) or the format's own.
    const std::vector<PaletteEntry_t>& Palette() const noexcept { return m_palette; }
    bool PaletteChanged() const noexcept { return m_paletteChanged; }
    std::uint32_t BufferSize() const noexcept { return static_cast<std::uint32_t>(m_buffer.size()); }
    // The pixel bytes of the last packet, when it was a pixel section (for the progress record).
    std::uint32_t LastChunk() const noexcept { return m_lastChunk; }

private:
    // Reads the section field; a packet too short for its fields is a bad frame.
    std::uint32_t SectionField(const iol::Frame_t& frame, std::size_t& at) const;

    ScreenFormat_t m_format;
    ScreenHeader_t m_header;
    std::vector<std::uint8_t> m_buffer;
    std::vector<bool> m_filled;
    std::size_t m_missing = 0;
    std::vector<PaletteEntry_t> m_palette;
    std::size_t m_paletteCursor = 0;
    bool m_paletteChanged = false;
    std::uint32_t m_lastChunk = 0;
};

// Rearranges the whole buffer in place. A buffer that is too short (or, for transform 1, not
// a multiple of 4 bytes) for its transform raises BadScreen_t.
void ApplyScreenTransform(std::vector<std::uint8_t>& buffer, std::uint32_t transform);

// The bitmap info bytes (40-byte header and palette) and pixel bytes of the buffer.
void MakeScreenBitmap(const ScreenFormat_t& format, const ScreenHeader_t& header,
                      const std::vector<PaletteEntry_t>& palette, const std::vector<std::uint8_t>& buffer,
                      std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels);

} // namespace bio
