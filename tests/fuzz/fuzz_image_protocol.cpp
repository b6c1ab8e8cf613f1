// The image protocol's decoders and the pixel conversions over arbitrary receiver replies and
// bitmaps. Input: 16 definition bytes, one byte giving the palette reply's entry count, two
// bytes giving the bitmap info length, then the palette reply, the info bytes and the pixels.
// Checks: only the protocol's own failures are raised; a definition that is accepted converts
// without touching memory outside its buffers; an image read and written back reads the same;
// a bitmap that passes the checks converts.

#include "FuzzCheck.h"
#include "bio/BIO_Bitmap.h"
#include "bio/BIO_Channel.h"
#include "bio/BIO_Exception.h"
#include "bio/BIO_ImageListPacket.h"
#include "bio/BIO_PalettePacket.h"
#include "iol/IOL_Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 16;
using Bytes = std::vector<std::uint8_t>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput || size < 19)
        return 0;
    const Bytes input(data, data + size);

    bio::ImageListPacket_t list;
    list.Decode(iol::Frame_t(878, input));
    FUZZ_CHECK(list.GetEntries().size() == size / 4);

    bio::D908ImgDef_t def;
    try {
        def.Decode(iol::Frame_t(880, Bytes(input.begin(), input.begin() + 16)));
    } catch (const bio::UnsupportedImage_t&) {
        return 0;
    }
    const std::size_t paletteLength = 4 + std::size_t{input[16]} * 4;
    const std::size_t infoLength = input[17] | input[18] << 8;
    std::size_t at = 19;
    const Bytes paletteReply(input.begin() + at, input.begin() + at + std::min(paletteLength, size - at));
    at += paletteReply.size();
    const Bytes info(input.begin() + at, input.begin() + at + std::min(infoLength, size - at));
    at += info.size();
    const Bytes pixels(input.begin() + at, input.end());

    bio::PalettePacket_t palette(def);
    try {
        palette.Decode(iol::Frame_t(887, paletteReply));
        FUZZ_CHECK(palette.GetPalette().size() == bio::PaletteEntryCount(def));
    } catch (const iol::BadFrame_t&) {
    }

    try {
        const bio::ImageSizes_t sizes = bio::GetImageSizes(def);
        FUZZ_CHECK(sizes.pixelBytes <= bio::MaxImageBytes);
        if (palette.GetPalette().size() == bio::PaletteEntryCount(def) && sizes.pixelBytes <= 1 << 16) {
            Bytes stored(sizes.pixelBytes);
            for (std::size_t i = 0; i < stored.size(); ++i)
                stored[i] = pixels.empty() ? static_cast<std::uint8_t>(i) : pixels[i % pixels.size()];
            Bytes bmp, bmpPalette;
            bio::ConvertImageToBitmap(def, stored, palette.GetPalette(), bmp, bmpPalette);
            const bio::BitmapFormat_t format = bio::GetBitmapFormat(def);
            FUZZ_CHECK(bmp.size() == format.pixelBytes && bmpPalette.size() == format.paletteBytes);

            // Written back and read again, the bitmap is the same.
            Bytes bmpInfo(40);
            format.header.ToBytes(bmpInfo.data());
            bmpInfo.insert(bmpInfo.end(), bmpPalette.begin(), bmpPalette.end());
            FUZZ_CHECK(bio::Channel_t::CheckBitmap(def, bmpInfo, bmp) == bmpPalette.size());
            Bytes back;
            bio::Palette_t current = palette.GetPalette();
            bio::ConvertBitmapToImage(def, back, current, format.header, bmp, bmpPalette);
            FUZZ_CHECK(back.size() == stored.size());
            if (def.GetBitsPerPixel() > 8)
                current = palette.GetPalette();
            Bytes again, againPalette;
            bio::ConvertImageToBitmap(def, back, current, again, againPalette);
            FUZZ_CHECK(again == bmp && againPalette == bmpPalette);
        }
    } catch (const bio::UnsupportedImage_t&) {
    }

    try {
        bio::Channel_t::CheckBitmap(def, info, pixels);
        const bio::BitmapInfoHeader_t header = bio::BitmapInfoHeader_t::FromBytes(info.data());
        Bytes stored;
        bio::Palette_t current(bio::PaletteEntryCount(def), 0x00FFFFFFu);
        if (def.GetBitsPerPixel() > 8)
            current = {0xF800, 0x07E0, 0x001F};
        const std::span<const std::uint8_t> bitmapPalette(info.data() + header.biSize, info.size() - header.biSize);
        bio::ConvertBitmapToImage(def, stored, current, header, pixels, bitmapPalette);
        FUZZ_CHECK(stored.size() == bio::GetImageSizes(def).pixelBytes);
    } catch (const bio::ImageMismatch_t&) {
    } catch (const bio::InvalidBitmap_t&) {
    } catch (const bio::UnsupportedImage_t&) {
    }
    return 0;
}
