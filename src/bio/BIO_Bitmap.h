#pragma once
// Conversion between a receiver image in its stored layout and a bottom-up device-independent
// bitmap, in both directions and for each of the four orientations.
//
// Stored layout: row r starts at byte r x (bytes per row); the pixel in column c occupies the
// bits from bit c x (bits per pixel) on, counted from the least significant bit of each byte
// and bytes in address order. 16- and 32-bit pixels are little-endian.
//
// Orientation (stored row r, column c -> bitmap column x, memory row m, row 0 at the bottom):
//   0  bitmap W x R   x = c           m = R - 1 - r   as stored
//   1  bitmap R x W   x = r           m = c           a quarter turn counter-clockwise
//   2  bitmap W x R   x = W - 1 - c   m = r           a half turn
//   3  bitmap R x W   x = R - 1 - r   m = W - 1 - c   a quarter turn clockwise

#include "bio/BIO_D908ImgDef.h"
#include "bio/BIO_PalettePacket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bio {

// The largest stored image and the largest bitmap accepted; receiver images are a few hundred
// pixels a side, so anything near this is a damaged definition, not a picture.
inline constexpr std::size_t MaxImageBytes = 8u * 1024 * 1024;

// The most a bitmap file to be written into an image may declare. A bitmap that fits an image
// holds at most twice MaxImageBytes of pixels (one deeper than the image's own, 8 bits a pixel
// for a 4-bit image); twice that again leaves room for large headers and bytes after the
// pixels. A file that claims more is no picture of a receiver's image.
inline constexpr std::size_t MaxBitmapFileBytes = 4 * MaxImageBytes;

inline constexpr std::size_t BitmapHeaderSize = 40;

// The 40-byte bitmap information header, little-endian on the wire.
struct BitmapInfoHeader_t {
    std::uint32_t biSize = BitmapHeaderSize;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    // From the first 40 bytes, which the caller guarantees.
    static BitmapInfoHeader_t FromBytes(const std::uint8_t* bytes) noexcept;
    void ToBytes(std::uint8_t* bytes) const noexcept;
    // Bytes of one row padded to 4 bytes; meaningful for a positive width.
    std::size_t Stride() const noexcept;

    bool operator==(const BitmapInfoHeader_t&) const = default;
};

struct ImageSizes_t {
    std::size_t pixelBytes;   // rows x bytes per row
    std::size_t paletteBytes; // 4 x 2^bits up to 8 bits per pixel, else 12
};

struct BitmapFormat_t {
    BitmapInfoHeader_t header;
    std::size_t pixelBytes;   // stride x height
    std::size_t paletteBytes; // 4 x 2^biBitCount up to 8 bits, else 0
};

// Each mask as one run of ones: the position of its lowest set bit and the run's length.
struct ColorMask_t {
    unsigned shift = 0;
    unsigned width = 0;
};
using ColorMasks_t = std::array<ColorMask_t, 3>;

// Raises bio::UnsupportedImage_t unless the definition can be converted safely: orientation
// 0 to 3; 1, 2, 4, 8, 16 or 32 bits per pixel; positive rows and pixels per row; bytes per row
// enough for a row's pixels; stored image and bitmap both within MaxImageBytes.
void CheckImageDefinition(const D908ImgDef_t& definition);

// The colour masks of an image of more than 8 bits per pixel; each must be non-zero, at most
// 8 bits wide and lie within the pixel, else bio::UnsupportedImage_t.
ColorMasks_t AnalyseMasks(const D908ImgDef_t& definition, const Palette_t& masks);

// Both check the definition first.
ImageSizes_t GetImageSizes(const D908ImgDef_t& definition);
BitmapFormat_t GetBitmapFormat(const D908ImgDef_t& definition);

// Fills the bitmap pixels and palette, resized to the sizes of GetBitmapFormat. The stored
// pixels must be the image's full size and the palette the definition's entry count (program
// checks); masks outside the rules of AnalyseMasks raise bio::UnsupportedImage_t.
void ConvertImageToBitmap(const D908ImgDef_t& definition, std::span<const std::uint8_t> stored,
                          const Palette_t& palette, std::vector<std::uint8_t>& bitmapPixels,
                          std::vector<std::uint8_t>& bitmapPalette);

// Raises unless the bitmap's pixels can be converted into the image: fewer pixel bytes than
// stride x height is bio::InvalidBitmap_t; a palette index the image cannot hold is
// bio::ImageMismatch_t. The header must already have passed the header checks.
void CheckBitmapPixels(const D908ImgDef_t& definition, const BitmapInfoHeader_t& header,
                       std::span<const std::uint8_t> bitmapPixels);

// Fills the stored pixels (resized to rows x bytes per row) from a bitmap whose header passed
// the checks; on entry the palette holds the receiver's current one (the masks beyond 8 bits),
// on return the palette to send: the bitmap's colours, or three zero words beyond 8 bits.
// Runs CheckBitmapPixels first; only stride x height pixel bytes are read.
void ConvertBitmapToImage(const D908ImgDef_t& definition, std::vector<std::uint8_t>& stored, Palette_t& palette,
                          const BitmapInfoHeader_t& header, std::span<const std::uint8_t> bitmapPixels,
                          std::span<const std::uint8_t> bitmapPalette);

} // namespace bio
