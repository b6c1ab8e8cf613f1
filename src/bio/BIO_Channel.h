#pragma once
// The image protocol on an application channel: the receiver's image list, and reading and
// writing one image slot as a bitmap (info bytes = 40-byte header and palette; pixel bytes =
// bottom-up rows padded to 4 bytes).

#include "bio/BIO_Bitmap.h"
#include "bio/BIO_Packets.h"
#include "ioa/IOA_Channel.h"
#include "thr/THR_Progress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bio {

// Bytes of pixel data in one 885 request of a write.
inline constexpr std::size_t WriteChunkSize = 496;

class Channel_t : public ioa::Channel_t {
public:
    explicit Channel_t(iol::Link_t& link) : ioa::Channel_t(link) {}
    ~Channel_t() override = default;

    // The slots in the receiver's order, each with its name, category name and definition.
    std::vector<ImageEntry_t> GetImageList();

    // Reads the slot as a bitmap; every pixel byte received is added to the progress record.
    // The outputs change only when the whole image was read.
    void ReadImage(const ImageEntry_t& entry, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels,
                   thr::Progress_t& progress);

    // Writes the bitmap into the slot; every pixel byte sent is added to the progress record.
    // The bitmap is checked whole (CheckBitmap with its pixels) before the image is opened.
    void WriteImage(const ImageEntry_t& entry, const std::vector<std::uint8_t>& info,
                    const std::vector<std::uint8_t>& pixels, thr::Progress_t& progress);

    // Whether a bitmap can be written to the image; returns the byte count of its palette.
    // Raises bio::ImageMismatch_t (compression, depth, size) or bio::InvalidBitmap_t (header or
    // palette not what the info bytes hold); an unusable definition is bio::UnsupportedImage_t.
    static std::size_t CheckBitmap(const D908ImgDef_t& definition, const std::vector<std::uint8_t>& info);
    // The same, then the pixels: fewer than stride x height bytes is bio::InvalidBitmap_t, an
    // index beyond the image's palette bio::ImageMismatch_t.
    static std::size_t CheckBitmap(const D908ImgDef_t& definition, const std::vector<std::uint8_t>& info,
                                   const std::vector<std::uint8_t>& pixels);

private:
    void Send(const iol::Packet_t& packet);
    void Receive(iol::Packet_t& packet);
};

} // namespace bio
