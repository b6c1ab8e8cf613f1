/*
 * Converts receiver images between their stored row layout and uncompressed bottom-up bitmaps, and
 * checks definitions and bitmap headers before any conversion. CheckImageDefinition bounds the
 * sizes, and GetImageSizes and GetBitmapFormat both run it, so the converters compute offsets only
 * from checked values. Mapping_t turns a stored row and column into a bitmap column and memory row
 * for the orientation. StoredPixel, OrStoredPixel and BitmapIndex handle pixels in the two bit
 * orders. Both converters zero their outputs and OR each pixel in; masks for deep images come from
 * the palette before ConvertBitmapToImage overwrites it.
 */
#include "bio/BIO_Bitmap.h"

#include "bin/BIN_LittleEndian.h"
#include "bio/BIO_Exception.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bio {

namespace {

bool SupportedDepth(unsigned bits) noexcept
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
}

// Maps an image depth to a bitmap depth: 1 and 2 bits widen to 4, 4 and 8 stay as they are, and 16
// or 32 become 24-bit colour.
unsigned BitmapBitCount(unsigned bits) noexcept
{
    if (bits <= 3)
        return 4;
    if (bits <= 8)
        return bits;
    return 24;
}

// Bitmap column and memory row of a stored pixel, linear in (r, c): x = xr r + xc c + x0.
struct Mapping_t {
    long xr, xc, x0, mr, mc, m0;

    // Coefficients are in the order xr, xc, x0, mr, mc, m0. For orientation 3 with 2 rows and 3
    // columns, stored pixel r 0, c 0 lands at x = 1, m = 2. Any value above 2 takes the last case,
    // and CheckImageDefinition has already rejected values over 3.
    Mapping_t(unsigned orientation, long rows, long width) noexcept
    {
        switch (orientation) {
        case 0:
            *this = {0, 1, 0, -1, 0, rows - 1};
            break;
        case 1:
            *this = {1, 0, 0, 0, 1, 0};
            break;
        case 2:
            *this = {0, -1, width - 1, 1, 0, 0};
            break;
        default:
            *this = {-1, 0, rows - 1, 0, -1, width - 1};
            break;
        }
    }

private:
    Mapping_t(long a, long b, long c, long d, long e, long f) noexcept : xr(a), xc(b), x0(c), mr(d), mc(e), m0(f) {}
};

// The value of stored pixel c of a row, for the depths CheckImageDefinition admits.
std::uint32_t StoredPixel(const std::uint8_t* row, long c, unsigned bits) noexcept
{
    switch (bits) {
    case 32:
        return bin::GetU32(row + c * 4);
    case 16:
        return bin::GetU16(row + c * 2);
    // Sub-byte pixels run from the least significant bit: at 4 bits, pixel 3 starts at bit 12, the
    // high nibble of byte 1.
    default: {
        const unsigned long bit = static_cast<unsigned long>(c) * bits;
        return (row[bit / 8] >> (bit % 8)) & ((1u << bits) - 1);
    }
    }
}

void OrStoredPixel(std::uint8_t* row, long c, unsigned bits, std::uint32_t value) noexcept
{
    switch (bits) {
    case 32:
        bin::PutU32(row + c * 4, bin::GetU32(row + c * 4) | value);
        break;
    case 16:
        bin::PutU16(row + c * 2, static_cast<std::uint16_t>(bin::GetU16(row + c * 2) | value));
        break;
    // Bits beyond the pixel's width are masked off so that a neighbouring pixel is untouched.
    // OR-ing needs a row that starts zeroed.
    default: {
        const unsigned long bit = static_cast<unsigned long>(c) * bits;
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | ((value & ((1u << bits) - 1)) << (bit % 8)));
        break;
    }
    }
}

// A palette index of n <= 8 bits, most significant bit first.
unsigned BitmapIndex(const std::uint8_t* row, long x, unsigned n) noexcept
{
    // Unlike the stored layout, the bitmap's first pixel sits in the high bits. At 4 bits, index 3
    // starts at bit 12 and is the low nibble of byte 1 (shift 8 - 4 - 4 = 0).
    const unsigned long bit = static_cast<unsigned long>(x) * n;
    return (row[bit / 8] >> (8 - n - bit % 8)) & ((1u << n) - 1);
}

void CheckHeaderFits(const D908ImgDef_t& definition, const BitmapInfoHeader_t& header)
{
    const BitmapFormat_t format = GetBitmapFormat(definition);
    // Images of up to 8 bits accept a bitmap of any palette depth; deeper images accept only 24-
    // or 32-bit colour.
    const bool depthFits = definition.GetBitsPerPixel() <= 8
                               ? header.biBitCount == 1 || header.biBitCount == 2 || header.biBitCount == 4 ||
                                     header.biBitCount == 8
                               : header.biBitCount == 24 || header.biBitCount == 32;
    // Width and height must be those GetBitmapFormat derives, orientation included. That height is
    // never negative, so a top-down bitmap (negative height) is refused.
    if (!depthFits || header.biCompression != 0 || header.biWidth != format.header.biWidth ||
        header.biHeight != format.header.biHeight)
        throw ImageMismatch_t(GLO_HERE);
}

} // namespace

BitmapInfoHeader_t BitmapInfoHeader_t::FromBytes(const std::uint8_t* b) noexcept
{
    BitmapInfoHeader_t h;
    // Offsets follow the 40-byte header field by field; signed fields are read as unsigned words
    // and cast.
    h.biSize = bin::GetU32(b);
    h.biWidth = static_cast<std::int32_t>(bin::GetU32(b + 4));
    h.biHeight = static_cast<std::int32_t>(bin::GetU32(b + 8));
    h.biPlanes = bin::GetU16(b + 12);
    h.biBitCount = bin::GetU16(b + 14);
    h.biCompression = bin::GetU32(b + 16);
    h.biSizeImage = bin::GetU32(b + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(bin::GetU32(b + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(bin::GetU32(b + 28));
    h.biClrUsed = bin::GetU32(b + 32);
    h.biClrImportant = bin::GetU32(b + 36);
    return h;
}

void BitmapInfoHeader_t::ToBytes(std::uint8_t* b) const noexcept
{
    bin::PutU32(b, biSize);
    bin::PutU32(b + 4, static_cast<std::uint32_t>(biWidth));
    bin::PutU32(b + 8, static_cast<std::uint32_t>(biHeight));
    bin::PutU16(b + 12, biPlanes);
    bin::PutU16(b + 14, biBitCount);
    bin::PutU32(b + 16, biCompression);
    bin::PutU32(b + 20, biSizeImage);
    bin::PutU32(b + 24, static_cast<std::uint32_t>(biXPelsPerMeter));
    bin::PutU32(b + 28, static_cast<std::uint32_t>(biYPelsPerMeter));
    bin::PutU32(b + 32, biClrUsed);
    bin::PutU32(b + 36, biClrImportant);
}

std::size_t BitmapInfoHeader_t::Stride() const noexcept
{
    // A negative width counts as zero. Rows are padded to whole 32-bit words: 3 pixels of 4 bits
    // are 12 bits, rounded up to 4 bytes.
    const std::uint64_t bits = static_cast<std::uint64_t>(biWidth < 0 ? 0 : biWidth) * biBitCount;
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

void CheckImageDefinition(const D908ImgDef_t& definition)
{
    const unsigned bits = definition.GetBitsPerPixel();
    const long rows = definition.GetRows();
    const long width = definition.GetPixelsPerRow();
    const std::uint64_t bytesPerRow = definition.GetBytesPerRow();
    // A slot of no rows or no columns is an image without pixel bytes, which the protocol carries.
    if (definition.GetOrientation() > 3 || !SupportedDepth(bits) || rows < 0 || width < 0)
        throw UnsupportedImage_t(GLO_HERE);
    // Every row must hold its pixels: 10 pixels of 4 bits need at least 5 bytes per row.
    if (bytesPerRow * 8 < static_cast<std::uint64_t>(width) * bits)
        throw UnsupportedImage_t(GLO_HERE);
    // The products are taken in 64 bits before they are compared with MaxImageBytes.
    if (bytesPerRow * static_cast<std::uint64_t>(rows) > MaxImageBytes)
        throw UnsupportedImage_t(GLO_HERE);
    const bool turned = definition.GetOrientation() == 1 || definition.GetOrientation() == 3;
    const std::uint64_t bitmapWidth = static_cast<std::uint64_t>(turned ? rows : width);
    const std::uint64_t bitmapHeight = static_cast<std::uint64_t>(turned ? width : rows);
    // The bitmap's size uses the padded stride at the bitmap's own depth. For example, 100 columns
    // of 16-bit pixels become 24-bit: 2400 bits, or 300 bytes a line.
    if ((bitmapWidth * BitmapBitCount(bits) + 31) / 32 * 4 * bitmapHeight > MaxImageBytes)
        throw UnsupportedImage_t(GLO_HERE);
}

ColorMasks_t AnalyseMasks(const D908ImgDef_t& definition, const Palette_t& masks)
{
    GLO_VERIFY(masks.size() == 3);
    const unsigned bits = definition.GetBitsPerPixel();
    // Computed in 64 bits so that a 32-bit pixel gives its full mask without a shift by the type's
    // width.
    const std::uint64_t pixelMask = (std::uint64_t{1} << bits) - 1;
    ColorMasks_t result;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t mask = masks[k];
        if (mask == 0 || (mask & ~pixelMask) != 0)
            throw UnsupportedImage_t(GLO_HERE);
        // Shift and width span from the lowest to the highest set bit: mask 0x07E0 gives shift 5
        // and width 11 - 5 = 6.
        const unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
        const unsigned width = static_cast<unsigned>(std::bit_width(mask)) - shift;
        if (width > 8)
            throw UnsupportedImage_t(GLO_HERE);
        result[k] = {shift, width};
    }
    return result;
}

ImageSizes_t GetImageSizes(const D908ImgDef_t& definition)
{
    CheckImageDefinition(definition);
    // Stored rows are not padded to 4 bytes; the size is exactly rows times the definition's bytes
    // per row.
    const std::size_t pixelBytes =
        static_cast<std::size_t>(definition.GetBytesPerRow()) * static_cast<std::size_t>(definition.GetRows());
    return {pixelBytes, PaletteEntryCount(definition) * 4};
}

BitmapFormat_t GetBitmapFormat(const D908ImgDef_t& definition)
{
    CheckImageDefinition(definition);
    BitmapFormat_t format;
    BitmapInfoHeader_t& h = format.header;
    const bool turned = definition.GetOrientation() == 1 || definition.GetOrientation() == 3;
    h.biWidth = turned ? definition.GetRows() : definition.GetPixelsPerRow();
    h.biHeight = turned ? definition.GetPixelsPerRow() : definition.GetRows();
    h.biBitCount = static_cast<std::uint16_t>(BitmapBitCount(definition.GetBitsPerPixel()));
    format.pixelBytes = h.Stride() * static_cast<std::size_t>(h.biHeight);
    h.biSizeImage = static_cast<std::uint32_t>(format.pixelBytes);
    // A 4-bit bitmap has a 64-byte palette of 16 entries and an 8-bit one has 1024 bytes; 24-bit
    // colour has none.
    format.paletteBytes = h.biBitCount <= 8 ? std::size_t{4} << h.biBitCount : 0;
    return format;
}

void ConvertImageToBitmap(const D908ImgDef_t& definition, std::span<const std::uint8_t> stored,
                          const Palette_t& palette, std::vector<std::uint8_t>& bitmapPixels,
                          std::vector<std::uint8_t>& bitmapPalette)
{
    const BitmapFormat_t format = GetBitmapFormat(definition);
    const ImageSizes_t sizes = GetImageSizes(definition);
    GLO_VERIFY(stored.size() == sizes.pixelBytes);
    GLO_VERIFY(palette.size() == PaletteEntryCount(definition));

    const unsigned bits = definition.GetBitsPerPixel();
    const long rows = definition.GetRows();
    const long width = definition.GetPixelsPerRow();
    const std::size_t bytesPerRow = definition.GetBytesPerRow();
    const std::size_t stride = format.header.Stride();
    const unsigned n = format.header.biBitCount;
    const Mapping_t map(definition.GetOrientation(), rows, width);
    ColorMasks_t masks;
    if (bits > 8)
        masks = AnalyseMasks(definition, palette);

    // Zero-filled because pixels are OR-ed into their bytes and the row padding must stay zero.
    bitmapPixels.assign(format.pixelBytes, 0);
    std::uint8_t* const out = bitmapPixels.data();
    for (long r = 0; r < rows; ++r) {
        const std::uint8_t* row = stored.data() + static_cast<std::size_t>(r) * bytesPerRow;
        for (long c = 0; c < width; ++c) {
            const std::uint32_t value = StoredPixel(row, c, bits);
            const long x = map.xr * r + map.xc * c + map.x0;
            const long m = map.mr * r + map.mc * c + map.m0;
            std::uint8_t* line = out + static_cast<std::size_t>(m) * stride;
            if (bits <= 8) {
                const unsigned long bit = static_cast<unsigned long>(x) * n;
                // value fits in n bits because the bitmap depth is never below the image depth; 1-
                // and 2-bit values land in 4-bit slots.
                line[bit / 8] = static_cast<std::uint8_t>(line[bit / 8] | (value << (8 - n - bit % 8)));
            } else {
                std::uint8_t* pixel = line + static_cast<std::size_t>(x) * 3;
                // Red, green and blue at the top of their bytes; the bitmap stores blue first.
                for (int k = 0; k < 3; ++k) {
                    const ColorMask_t& mk = masks[static_cast<std::size_t>(k)];
                    // Each component is cut to its mask and moved to the top of its byte: a 5-bit
                    // component at shift 11 of 0xFFFF is 31, stored as 248.
                    const std::uint32_t component = (value >> mk.shift) & ((1u << mk.width) - 1);
                    pixel[2 - k] = static_cast<std::uint8_t>(component << (8 - mk.width));
                }
            }
        }
    }

    // Only the image's entries are filled and the rest of the bitmap palette stays zero. A palette
    // word holds red in its low byte and blue in bits 16 to 23.
    bitmapPalette.assign(format.paletteBytes, 0);
    if (bits <= 8) {
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const std::uint32_t e = palette[i];
            bitmapPalette[i * 4 + 0] = static_cast<std::uint8_t>(e >> 16); // blue
            bitmapPalette[i * 4 + 1] = static_cast<std::uint8_t>(e >> 8);  // green
            bitmapPalette[i * 4 + 2] = static_cast<std::uint8_t>(e);       // red
        }
    }
}

void CheckBitmapPixels(const D908ImgDef_t& definition, const BitmapInfoHeader_t& header,
                       std::span<const std::uint8_t> bitmapPixels)
{
    // The header checks come first, so the stride and height below are the sizes derived from the
    // definition.
    CheckHeaderFits(definition, header);
    const std::size_t stride = header.Stride();
    const std::size_t height = static_cast<std::size_t>(header.biHeight);
    if (bitmapPixels.size() < stride * height)
        throw InvalidBitmap_t(GLO_HERE);
    const unsigned bits = definition.GetBitsPerPixel();
    const unsigned n = header.biBitCount;
    // An index of no more bits than the image's cannot exceed its range, so only deeper bitmaps
    // are scanned. An 8-bit bitmap for a 4-bit image is refused on any index of 16 or more.
    if (bits > 8 || n <= bits)
        return;
    // A deeper bitmap fits only when every index it uses names an entry the image has.
    const unsigned limit = 1u << bits;
    for (std::size_t m = 0; m < height; ++m) {
        const std::uint8_t* line = bitmapPixels.data() + m * stride;
        for (long x = 0; x < header.biWidth; ++x)
            if (BitmapIndex(line, x, n) >= limit)
                throw ImageMismatch_t(GLO_HERE);
    }
}

void ConvertBitmapToImage(const D908ImgDef_t& definition, std::vector<std::uint8_t>& stored, Palette_t& palette,
                          const BitmapInfoHeader_t& header, std::span<const std::uint8_t> bitmapPixels,
                          std::span<const std::uint8_t> bitmapPalette)
{
    CheckBitmapPixels(definition, header, bitmapPixels);
    const ImageSizes_t sizes = GetImageSizes(definition);
    GLO_VERIFY(palette.size() == PaletteEntryCount(definition));

    const unsigned bits = definition.GetBitsPerPixel();
    const long rows = definition.GetRows();
    const long width = definition.GetPixelsPerRow();
    const std::size_t bytesPerRow = definition.GetBytesPerRow();
    const std::size_t stride = header.Stride();
    const unsigned n = header.biBitCount;
    // A 32-bit bitmap has a fourth byte per pixel, which is skipped; colour bytes are read in the
    // same blue-first order.
    const std::size_t pixelSize = n == 32 ? 4 : 3;
    const Mapping_t map(definition.GetOrientation(), rows, width);
    ColorMasks_t masks;
    // The masks are read here because the palette is overwritten at the end.
    if (bits > 8)
        masks = AnalyseMasks(definition, palette);

    // Zeroed so that OrStoredPixel builds each row from nothing and the stored padding bits stay
    // zero.
    stored.assign(sizes.pixelBytes, 0);
    for (long r = 0; r < rows; ++r) {
        std::uint8_t* row = stored.data() + static_cast<std::size_t>(r) * bytesPerRow;
        for (long c = 0; c < width; ++c) {
            const long x = map.xr * r + map.xc * c + map.x0;
            const long m = map.mr * r + map.mc * c + map.m0;
            const std::uint8_t* line = bitmapPixels.data() + static_cast<std::size_t>(m) * stride;
            std::uint32_t value;
            if (bits <= 8) {
                value = BitmapIndex(line, x, n);
            } else {
                const std::uint8_t* pixel = line + static_cast<std::size_t>(x) * pixelSize;
                value = 0;
                for (int k = 0; k < 3; ++k) {
                    const ColorMask_t& mk = masks[static_cast<std::size_t>(k)];
                    // The top width bits of each byte become the component: 248 under a 5-bit mask
                    // gives 31.
                    value |= static_cast<std::uint32_t>(pixel[2 - k] >> (8 - mk.width)) << mk.shift;
                }
            }
            OrStoredPixel(row, c, bits, value);
        }
    }

    // Beyond 8 bits the palette returns as three zero words; below, it is refilled from the
    // bitmap.
    std::fill(palette.begin(), palette.end(), 0u);
    if (bits <= 8) {
        // A bitmap palette shorter than the image's leaves the remaining entries zero, and extra
        // bitmap entries are ignored.
        const std::size_t entries = std::min(palette.size(), bitmapPalette.size() / 4);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = bitmapPalette.data() + i * 4;
            palette[i] = static_cast<std::uint32_t>(e[2]) | static_cast<std::uint32_t>(e[1]) << 8 |
                         static_cast<std::uint32_t>(e[0]) << 16;
        }
    }
}

} // namespace bio
