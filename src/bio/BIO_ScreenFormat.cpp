/*
 * Maps product ids to screen formats, keeps the two shared receiver palettes, and turns a
 * receiver's packets 69 into a bitmap. A ScreenAssembler_t starts from a private copy of its
 * format's palette. Header must come first, since it alone sizes the capture buffer and its fill
 * map; Section is then called once per packet until it returns true. Section 2 colours change only
 * the assembler's copy. ApplyScreenTransform rearranges the finished buffer by the format's
 * transform number, and MakeScreenBitmap packs it into bitmap info and pixel bytes.
 */
#include "bio/BIO_ScreenFormat.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace bio {

namespace {

// Entries hold blue, green, red, 0, the order of PaletteEntry_t and of the bitmap palette, so
// Rgb(255, 0, 0) yields {0, 0, 255, 0}.
constexpr PaletteEntry_t Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 0}; }

constexpr std::array<PaletteEntry_t, 2> kTwoColour{Rgb(255, 255, 255), Rgb(0, 0, 0)};
constexpr std::array<PaletteEntry_t, 4> kFourGreys{Rgb(255, 255, 255), Rgb(192, 192, 192), Rgb(128, 128, 128),
                                                   Rgb(0, 0, 0)};
constexpr std::array<PaletteEntry_t, 16> kSixteenStandard{
    Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),     Rgb(128, 128, 0), Rgb(0, 0, 128),   Rgb(128, 0, 128),
    Rgb(0, 128, 128),   Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(255, 0, 0), Rgb(0, 255, 0),   Rgb(255, 255, 0),
    Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255),   Rgb(255, 255, 255)};
// A sixteen-entry table of its own, used only by the kind 0, 4-bit products 118 and 133.
constexpr std::array<PaletteEntry_t, 16> kSixteenOwnOrder{
    Rgb(128, 128, 128), Rgb(0, 0, 0),     Rgb(0, 0, 128),     Rgb(0, 0, 255),   Rgb(0, 128, 0),   Rgb(0, 255, 0),
    Rgb(0, 128, 128),   Rgb(0, 255, 255), Rgb(128, 0, 0),     Rgb(255, 0, 0),   Rgb(128, 128, 255), Rgb(128, 255, 128),
    Rgb(255, 128, 0),   Rgb(255, 255, 0), Rgb(192, 192, 192), Rgb(255, 255, 255)};

// One row per set of products sharing kind, depth, palette and transform; palette must point at
// 2^bits entries, and every row below keeps that.
struct Group_t {
    std::uint32_t kind;
    std::uint8_t bits;
    const PaletteEntry_t* palette;
    std::uint32_t transform;
    std::initializer_list<std::uint16_t> products;
};

std::map<std::uint16_t, ScreenFormat_t> BuildFormats()
{
    // Kind 3 rows point into the singleton's arrays, so IsReceiverPalette can recognise them by
    // address and Store can change the colours they show.
    ReceiverPalettes_t& receiver = ReceiverPalettes_t::Get();
    const Group_t groups[] = {
        {0, 1, kTwoColour.data(), 0, {95}},
        {0, 1, kTwoColour.data(), 5, {59, 61, 62, 73, 77, 84, 85, 87, 96, 97, 103, 104, 105, 106, 107, 108, 109, 112,
                                      138, 139, 140}},
        {0, 2, kFourGreys.data(), 0, {48, 49, 67, 71, 72, 78, 89, 90, 119, 121, 122, 129, 132, 135, 137, 146}},
        {0, 4, kSixteenOwnOrder.data(), 0, {118, 133}},
        {1, 2, kFourGreys.data(), 0, {101}},
        {1, 2, kFourGreys.data(), 1, {113}},
        {2, 4, kSixteenStandard.data(), 0, {111, 114, 123, 126, 127, 128, 130, 141, 142, 143, 148, 149, 150, 153,
                                            154, 155, 156, 157, 159, 160, 165, 168, 169, 171, 173, 175, 177, 179,
                                            185, 186, 194, 195, 196, 197, 209, 247, 248, 255, 256, 264, 289, 290}},
        {2, 4, kSixteenStandard.data(), 6, {282, 283, 314}},
        {3, 4, receiver.Sixteen(), 0, {136, 145, 151}},
        {3, 4, receiver.Sixteen(), 2, {306}},
        {3, 4, receiver.Sixteen(), 3, {158}},
        {3, 4, receiver.Sixteen(), 4, {166, 213}},
        {3, 8, receiver.TwoFiftySix(), 0, {144, 170, 208, 210, 231, 260, 265, 280, 285, 291, 293, 294, 300, 315, 365}},
    };
    // emplace keeps the first entry for a product id, so a product listed in two groups would take
    // the earlier one.
    std::map<std::uint16_t, ScreenFormat_t> formats;
    for (const Group_t& g : groups)
        for (const std::uint16_t product : g.products)
            formats.emplace(product, ScreenFormat_t{g.kind, g.bits, g.palette, g.transform});
    return formats;
}

// Swaps the two halves of a byte: 0xAB becomes 0xBA.
std::uint8_t SwapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>((b << 4) | (b >> 4)); }

// Bit i moves to bit 7 - i: 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5).
std::uint8_t ReverseBits(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r = static_cast<std::uint8_t>(r | (0x80u >> i));
    return r;
}

// 1 << depth: 1 bit gives 2 entries, 2 gives 4, 4 gives 16, 8 gives 256.
std::size_t PaletteSize(const ScreenFormat_t& format) { return std::size_t{1} << format.bitsPerPixel; }

} // namespace

const std::map<std::uint16_t, ScreenFormat_t>& GetScreenFormats()
{
    // Built once on the first call, with thread-safe static initialization; building it also
    // creates the receiver palette singleton.
    static const std::map<std::uint16_t, ScreenFormat_t> formats = BuildFormats();
    return formats;
}

ReceiverPalettes_t& ReceiverPalettes_t::Get()
{
    static ReceiverPalettes_t palettes;
    return palettes;
}

bool ReceiverPalettes_t::IsReceiverPalette(const PaletteEntry_t* palette) const
{
    // Compares addresses, not colours, so a fixed table holding the same colours never counts as a
    // receiver palette.
    return palette == m_sixteen.data() || palette == m_twoFiftySix.data();
}

std::vector<PaletteEntry_t> ReceiverPalettes_t::Load(const ScreenFormat_t& format) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Copies PaletteSize(format) entries under the lock so a concurrent Store is never read half
    // done; the fixed tables are copied the same way.
    return std::vector<PaletteEntry_t>(format.palette, format.palette + PaletteSize(format));
}

void ReceiverPalettes_t::Store(const ScreenFormat_t& format, const std::vector<PaletteEntry_t>& entries)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Finds the writable array by address. Any other palette gives nullptr, which Verify refuses,
    // as it refuses an entry count other than 2^bits.
    PaletteEntry_t* target = format.palette == m_sixteen.data() ? m_sixteen.data()
                             : format.palette == m_twoFiftySix.data() ? m_twoFiftySix.data()
                                                                       : nullptr;
    glo::Verify(target != nullptr && entries.size() == PaletteSize(format), GLO_HERE);
    std::copy(entries.begin(), entries.end(), target);
}

// The assembler works on a copy, so section 2 colours change m_palette and not the shared arrays.
ScreenAssembler_t::ScreenAssembler_t(const ScreenFormat_t& format)
    : m_format(format), m_palette(ReceiverPalettes_t::Get().Load(format))
{
}

std::uint32_t ScreenAssembler_t::SectionField(const iol::Frame_t& frame, std::size_t& at) const
{
    // Field width by kind: kind 0 gives 2 bytes, kind 1 gives 1, and kinds 2 and 3 give 4.
    const std::size_t width = m_format.kind == 0 ? 2 : m_format.kind == 1 ? 1 : 4;
    if (frame.GetSize() < width)
        throw iol::BadFrame_t(GLO_HERE, frame);
    // at becomes the offset of the first byte after the section field.
    at = width;
    return static_cast<std::uint32_t>(bin::GetLE(frame.GetData().data(), width));
}

void ScreenAssembler_t::Header(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetSize() != 0, GLO_UNIT("BIO_GpsScreenShotThread", 143));
    std::size_t at = 0;
    const std::uint32_t section = SectionField(frame, at);
    glo::Verify(section == 0, GLO_UNIT("BIO_GpsScreenShotThread", 166));

    // Missing header bytes count as zero; bytes beyond the header are ignored.
    const bool wide = m_format.kind >= 2;
    // The wide header is 4 flag bytes, four u32 and 16 remap bytes (36 in all); the narrow one is
    // eight u16 (16). A header cut before its width or height reads them as 0, which the size
    // check below rejects.
    std::vector<std::uint8_t> h(wide ? 36 : 16, 0);
    const auto& data = frame.GetData();
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(at),
              data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + h.size())), h.begin());
    ScreenHeader_t header;
    if (wide) {
        header.flagA = h[0];
        header.flagB = h[1];
        header.bytesPerRow = bin::GetU32(&h[4]);
        header.bitsPerPixel = bin::GetU32(&h[8]);
        header.width = bin::GetU32(&h[12]);
        header.height = bin::GetU32(&h[16]);
        std::copy(h.begin() + 20, h.end(), header.remap.begin());
    } else {
        header.flagA = h[0];
        // Only the first byte of each u16 flag is kept, so flag B is h[2], not h[1].
        header.flagB = h[2];
        header.bytesPerRow = bin::GetU16(&h[8]);
        header.bitsPerPixel = bin::GetU16(&h[10]);
        header.width = bin::GetU16(&h[12]);
        header.height = bin::GetU16(&h[14]);
    }

    if (header.bitsPerPixel != m_format.bitsPerPixel)
        throw BadScreen_t(GLO_HERE, "screen header: " + std::to_string(header.bitsPerPixel) +
                                        " bits per pixel, the receiver's format has " +
                                        std::to_string(m_format.bitsPerPixel));
    // Multiplied in 64 bits so two large u32 fields cannot wrap below the limit; 240 rows of 80
    // bytes give 19200 bytes.
    const std::uint64_t size = std::uint64_t{header.height} * header.bytesPerRow;
    if (header.width == 0 || header.height == 0 || size > MaxScreenBuffer)
        throw BadScreen_t(GLO_HERE, "screen header: " + std::to_string(header.width) + " x " +
                                        std::to_string(header.height) + " pixels in " + std::to_string(size) +
                                        " bytes, at most " + std::to_string(MaxScreenBuffer) + " bytes");
    // Each row must hold width times depth bits: 160 pixels at 2 bits need 320 bits, so 40 bytes
    // per row pass and 39 fail.
    if (std::uint64_t{header.width} * header.bitsPerPixel > std::uint64_t{header.bytesPerRow} * 8)
        throw BadScreen_t(GLO_HERE, "screen header: " + std::to_string(header.width) + " pixels of " +
                                        std::to_string(header.bitsPerPixel) + " bits do not fit in rows of " +
                                        std::to_string(header.bytesPerRow) + " bytes");
    // For kind 2 the remapped index becomes the pixel value, so it must lie inside the palette: at
    // 4 bits, entries 0 to 15.
    if (m_format.kind == 2)
        for (const std::uint8_t index : header.remap)
            if (index >= PaletteSize(m_format))
                throw BadScreen_t(GLO_HERE, "screen header: colour remap to entry " + std::to_string(index) +
                                                " of a palette of " + std::to_string(PaletteSize(m_format)));
    // State changes only after every check has passed, so a rejected header leaves the previous
    // buffer as it was.
    m_header = header;
    m_buffer.assign(static_cast<std::size_t>(size), 0);
    m_filled.assign(m_buffer.size(), false);
    // m_missing counts bytes that no chunk has written yet; m_filled stops overlapping chunks from
    // counting a byte twice.
    m_missing = m_buffer.size();
}

bool ScreenAssembler_t::Section(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetSize() != 0, GLO_UNIT("BIO_GpsScreenShotThread", 208));
    // Reset first so that a palette packet or a dropped packet reports no pixel bytes.
    m_lastChunk = 0;
    std::size_t at = 0;
    const std::uint32_t section = SectionField(frame, at);
    if (section != 1 && section != 2)
        return false;
    // Section 1 and 2 packets need the u32 after the section field; a packet cut short is a bad
    // frame.
    if (frame.GetSize() < at + 4)
        throw iol::BadFrame_t(GLO_HERE, frame);
    const auto& data = frame.GetData();
    const std::uint32_t value = bin::GetU32(&data[at]);
    at += 4;
    const std::size_t n = data.size() - at;

    if (section == 2) {
        // The fixed palettes are shared constants: only the receiver palettes take colours.
        if (!ReceiverPalettes_t::Get().IsReceiverPalette(m_format.palette))
            return false;
        const std::size_t colours = n / 3; // a partial colour at the end is ignored
        // The cursor carries on across packets: with 256 entries and the cursor at 250, a packet
        // of 21 bytes (7 colours) would need 257 entries and is refused.
        if (m_paletteCursor + colours > m_palette.size())
            throw BadScreen_t(GLO_HERE, "screen palette: " + std::to_string(m_paletteCursor + colours) +
                                            " colours for a palette of " + std::to_string(m_palette.size()));
        for (std::size_t i = 0; i < colours; ++i, ++m_paletteCursor)
            m_palette[m_paletteCursor] = {data[at + 3 * i], data[at + 3 * i + 1], data[at + 3 * i + 2], 0};
        // Stays true once any colour has arrived, whatever later packets bring.
        m_paletteChanged = m_paletteChanged || colours != 0;
        return false;
    }

    // Summed in 64 bits so a large offset cannot wrap; with a 19200-byte buffer, 900 bytes at
    // offset 18400 end at 19300 and are refused.
    if (std::uint64_t{value} + n > m_buffer.size())
        throw BadScreen_t(GLO_HERE, "screen data: " + std::to_string(n) + " bytes at offset " + std::to_string(value) +
                                        " pass the end of the " + std::to_string(m_buffer.size()) + "-byte screen");
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(at), data.end(), m_buffer.begin() + value);
    m_lastChunk = static_cast<std::uint32_t>(n);
    // Counts only bytes not written before, so a resent chunk cannot push m_missing below zero.
    for (std::size_t i = value; i < value + n; ++i)
        if (!m_filled[i]) {
            m_filled[i] = true;
            --m_missing;
        }
    // Completion is judged by a chunk ending exactly at the buffer's end, not by m_missing
    // reaching 0; if that chunk comes before an earlier one, the holes still left raise
    // BadScreen_t.
    if (value + n != m_buffer.size())
        return false;
    if (m_missing != 0)
        throw BadScreen_t(GLO_HERE, "screen data: the last chunk came with " + std::to_string(m_missing) +
                                        " of " + std::to_string(m_buffer.size()) + " bytes still missing");
    return true;
}

// Each case rearranges the buffer in place, or through a same-sized copy that is then swapped in;
// transform 0 leaves it untouched.
void ApplyScreenTransform(std::vector<std::uint8_t>& buffer, std::uint32_t transform)
{
    const std::size_t size = buffer.size();
    const auto tooShort = [&](const std::string& need) {
        return BadScreen_t(GLO_HERE, "screen data: transform " + std::to_string(transform) + " needs " + need +
                                         ", the screen has " + std::to_string(size) + " bytes");
    };
    switch (transform) {
    case 0:
        return;
    case 1: {
        if (size % 4 != 0)
            throw tooShort("a multiple of 4 bytes");
        // Even-indexed bytes go to the first half and odd ones to the second: with 8 bytes, 0, 2,
        // 4, 6 land at 0 to 3 and 1, 3, 5, 7 at 4 to 7.
        std::vector<std::uint8_t> out(size);
        for (std::size_t i = 0; i < size; ++i)
            out[(i % 2 ? size / 2 : 0) + i / 2] = buffer[i];
        buffer.swap(out);
        return;
    }
    case 2:
        for (auto& b : buffer)
            b = SwapNibbles(b);
        return;
    case 3:
        if (size < 28)
            throw tooShort("at least 28 bytes");
        // Zeroes the last 28 bytes.
        std::fill(buffer.end() - 28, buffer.end(), std::uint8_t{0});
        return;
    case 4: {
        // Reads rows 19 to 252 of a grid of 204-byte rows and, in each row, bytes 42 to 201 (160
        // bytes) with their nibbles swapped. Each output row starts with 44 zero bytes, so it is
        // again 204 bytes long. The 234 rows fill 47736 bytes from the front, and the rest stays
        // 0.
        constexpr std::size_t rows = 256, rowBytes = 204;
        if (size < rows * rowBytes)
            throw tooShort("256 rows of 204 bytes");
        std::vector<std::uint8_t> out(size, 0);
        std::size_t w = 0;
        for (std::size_t row = 19; row <= 252 && w < size; ++row) {
            w += 44;
            for (std::size_t j = 42; j <= 201 && w < size; ++j)
                out[w++] = SwapNibbles(buffer[row * rowBytes + j]);
        }
        buffer.swap(out);
        return;
    }
    case 5:
        for (auto& b : buffer)
            b = ReverseBits(b);
        return;
    case 6:
        // Reversing the byte order and then each byte's bits reverses the order of every bit in
        // the buffer.
        std::reverse(buffer.begin(), buffer.end());
        for (auto& b : buffer)
            b = ReverseBits(b);
        return;
    default:
        // Any other transform number fails this check.
        glo::Verify(false, GLO_HERE);
    }
}

// Widens the capture to a bitmap depth, applies the header's turn and mirror flags, and writes the
// 40-byte info header followed by the palette.
void MakeScreenBitmap(const ScreenFormat_t& format, const ScreenHeader_t& header,
                      const std::vector<PaletteEntry_t>& palette, const std::vector<std::uint8_t>& buffer,
                      std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels)
{
    const std::uint32_t bits = header.bitsPerPixel;
    const std::uint32_t width = header.width, height = header.height;
    glo::Verify(bits == 1 || bits == 2 || bits == 4 || bits == 8, GLO_HERE);
    glo::Verify(std::uint64_t{height} * header.bytesPerRow <= buffer.size(), GLO_HERE);
    glo::Verify(palette.size() == PaletteSize(format), GLO_HERE);

    // Bitmap depth: 1 bit stays 1, 2 bits become 4, and 4 or 8 bits become 8.
    const std::uint32_t bitCount = format.bitsPerPixel == 1 ? 1 : format.bitsPerPixel == 2 ? 4 : 8;
    // Flag A set to 1 turns the image, swapping width and height in the bitmap.
    const bool turned = header.flagA == 1;
    const std::uint32_t biWidth = turned ? height : width;
    const std::uint32_t biHeight = turned ? width : height;
    // Rows are padded to 4 bytes: 160 pixels at 4 bits are 640 bits, and (640 + 31) / 32 * 4 gives
    // 80 bytes.
    const std::size_t stride = (std::size_t{biWidth} * bitCount + 31) / 32 * 4;

    std::vector<std::uint8_t> head(40, 0);
    // Header size at offset 0, width at 4, height at 8, bit count at 14 and colours used at 32;
    // every other field stays 0.
    bin::PutU32(&head[0], 40);
    bin::PutU32(&head[4], biWidth);
    bin::PutU32(&head[8], biHeight);
    head[12] = 1; // planes
    head[14] = static_cast<std::uint8_t>(bitCount);
    bin::PutU32(&head[32], static_cast<std::uint32_t>(palette.size()));
    for (const PaletteEntry_t& entry : palette)
        head.insert(head.end(), entry.begin(), entry.end());

    std::vector<std::uint8_t> out(stride * biHeight, 0);
    // Mask for one capture pixel: 2 bits give 3.
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::size_t at = std::size_t{r} * header.bytesPerRow + std::size_t{c} * bits / 8;
            // Capture pixels run from the low bits of each byte upward: at 2 bits, pixel 5 lies in
            // byte 1 at shift 2.
            std::uint32_t index = (buffer[at] >> ((c * bits) % 8)) & mask;
            if (format.kind == 2)
                index = header.remap[index];
            // Checked for every pixel; flags other than 0 and 1 are refused.
            glo::Verify(header.flagA <= 1 && header.flagB <= 1, GLO_UNIT("BIO_GpsScreenShotThread", 375));
            std::uint32_t x = 0, m = 0;
            // Unturned, flag B 0 mirrors each row left to right and keeps the row order, while
            // flag B 1 keeps the columns and reverses the rows. Turned, capture rows become bitmap
            // columns, and both are reversed when flag B is 1.
            if (!turned) {
                x = header.flagB ? c : width - 1 - c;
                m = header.flagB ? height - 1 - r : r;
            } else {
                x = header.flagB ? height - 1 - r : r;
                m = header.flagB ? width - 1 - c : c;
            }
            const std::size_t bit = std::size_t{x} * bitCount;
            // Bitmap pixels run from the high bits of each byte downward: at 4 bits, x 3 is bit
            // 12, which is byte 1 at shift 0, the low nibble.
            const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
            out[m * stride + bit / 8] |= static_cast<std::uint8_t>(index << shift);
        }
    }
    // Swapping hands over the new vectors; the callers' old contents end up in the locals and are
    // dropped.
    info.swap(head);
    pixels.swap(out);
}

} // namespace bio
