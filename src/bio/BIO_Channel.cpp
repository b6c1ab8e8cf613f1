/*
 * Runs the image protocol over the channel's link as strict request-reply exchanges, each Send
 * using the link's default timeout and followed by a Receive of the expected reply. GetImageList
 * fetches the category ids and their names first, then the image list, and for each image asks for
 * its name and definition. ReadImage and WriteImage open the slot through ImageAccess_t, exchange
 * the palette and then move pixel data in packets. Every reply carries a 4-byte access value that
 * must be stored back into the ImageAccess_t before the next request, so no request may be skipped
 * or reordered.
 */
#include "bio/BIO_Channel.h"

#include "bin/BIN_LittleEndian.h"
#include "bio/BIO_Exception.h"
#include "bio/BIO_ImageAccess.h"
#include "bio/BIO_ImageListPacket.h"
#include "bio/BIO_PalettePacket.h"
#include "bio/BIO_RawPacket.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_SerialLink.h"

#include <algorithm>
#include <map>
#include <string>

// A receiver may send a whole image in one pixel reply; the serial link must take it.
static_assert(bio::MaxImageBytes + 4 <= ios::MaxLargeFrameSize);

namespace bio {

namespace {

// Reads the little-endian access value from the first 4 bytes of a pixel reply; ReadImage checks
// for at least 4 bytes before calling it.
std::uint32_t AccessOf(const std::vector<std::uint8_t>& data)
{
    return bin::GetU32(data.data());
}
} // namespace

void Channel_t::Send(const iol::Packet_t& packet)
{
    GetLink().Send(packet, GetLink().GetDefaultTimeout());
}

void Channel_t::Receive(iol::Packet_t& packet)
{
    GetLink().Receive(packet, GetLink().GetDefaultTimeout());
}

std::vector<ImageEntry_t> Channel_t::GetImageList()
{
    // Categories are resolved first so that each image entry below can take its category name from
    // the map.
    Send(iol::Packet_t(CategoryListRqstId));
    RawPacket_t categories(CategoryListId);
    Receive(categories);
    std::map<std::uint8_t, std::string> categoryNames;
    // Names are requested one id at a time, in the order the ids arrived; a repeated id overwrites
    // its map entry with the later name.
    for (std::uint8_t id : categories.GetBytes()) {
        Send(CategoryNameRqstPacket_t(id));
        CategoryNamePacket_t name;
        Receive(name);
        categoryNames[id] = name.GetValue();
    }

    Send(iol::Packet_t(ImageListRqstId));
    ImageListPacket_t list;
    Receive(list);
    std::vector<ImageEntry_t> entries;
    entries.reserve(list.GetEntries().size());
    for (const ImageListPacket_t::Entry_t& e : list.GetEntries()) {
        ImageEntry_t entry;
        entry.handle = e.handle;
        // A zero flag marks the slot read-only; any other value leaves it writable.
        entry.readOnly = e.flag == 0;
        entry.categoryId = e.category;
        Send(ImageNameRqstPacket_t(e.handle));
        ImageNamePacket_t name;
        Receive(name);
        entry.name = name.GetValue();
        // The definition is decoded straight into the entry, so an orientation above 3 aborts the
        // whole list with bio::UnsupportedImage_t.
        Send(ImageDefRqstPacket_t(e.handle));
        Receive(entry.definition);
        // An image whose category id was not in the category list keeps its categoryName as
        // constructed instead of failing.
        if (const auto found = categoryNames.find(e.category); found != categoryNames.end())
            entry.categoryName = found->second;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void Channel_t::ReadImage(const ImageEntry_t& entry, std::vector<std::uint8_t>& info, std::vector<std::uint8_t>& pixels,
                          thr::Progress_t& progress)
{
    const D908ImgDef_t& definition = entry.definition;
    // Refused before the receiver is asked for anything.
    const ImageSizes_t sizes = GetImageSizes(definition);

    ImageAccess_t access(GetLink(), entry);
    Send(PaletteRqstPacket_t(access.GetAccess()));
    PalettePacket_t palette(definition);
    Receive(palette);
    // The palette reply carries the next access value; the cursor request below must send it, not
    // the one from opening.
    access.SetAccess(palette.GetAccess());
    // AnalyseMasks runs only for depths above 8 bits per pixel.
    if (definition.GetBitsPerPixel() > 8)
        AnalyseMasks(definition, palette.GetPalette());

    // The buffer is zero-filled to the size GetImageSizes computed, so if the replies end early
    // the bytes not received stay zero.
    std::vector<std::uint8_t> stored(sizes.pixelBytes, 0);
    std::size_t written = 0;
    // Each reply is a 4-byte access value followed by pixel bytes; a reply of exactly 4 bytes ends
    // the image.
    for (;;) {
        Send(ImageCursorPacket_t(access.GetAccess()));
        RawPacket_t data(ImageDataId);
        Receive(data);
        const std::vector<std::uint8_t>& bytes = data.GetBytes();
        if (bytes.size() < 4)
            throw iol::Exception_t(GLO_UNIT("BIO_Channel", 148));
        access.SetAccess(AccessOf(bytes));
        if (bytes.size() == 4)
            break;
        const std::size_t n = bytes.size() - 4;
        // Comparing against the remaining space avoids overflowing written + n; with 1000 bytes
        // stored, 900 written and a 200-byte payload, 200 > 100 throws.
        if (n > stored.size() - written)
            throw iol::Exception_t(GLO_UNIT("BIO_Channel", 172));
        std::copy(bytes.begin() + 4, bytes.end(), stored.begin() + static_cast<std::ptrdiff_t>(written));
        written += n;
        progress.Add(static_cast<std::uint32_t>(n));
    }
    access.Close();

    const BitmapFormat_t format = GetBitmapFormat(definition);
    std::vector<std::uint8_t> bitmapPixels, bitmapPalette;
    // Conversion runs only after the slot is closed, so a conversion failure cannot leave the slot
    // open.
    ConvertImageToBitmap(definition, stored, palette.GetPalette(), bitmapPixels, bitmapPalette);
    std::vector<std::uint8_t> newInfo(BitmapHeaderSize);
    format.header.ToBytes(newInfo.data());
    newInfo.insert(newInfo.end(), bitmapPalette.begin(), bitmapPalette.end());
    // The outputs are assigned last, so any exception above leaves the caller's vectors as they
    // were.
    info = std::move(newInfo);
    pixels = std::move(bitmapPixels);
}

void Channel_t::WriteImage(const ImageEntry_t& entry, const std::vector<std::uint8_t>& info,
                           const std::vector<std::uint8_t>& pixels, thr::Progress_t& progress)
{
    const D908ImgDef_t& definition = entry.definition;
    // The bitmap is checked before the link is touched; this also guarantees that biSize fits in
    // info and that pixels holds stride x height bytes, which keeps both spans below in range.
    CheckBitmap(definition, info, pixels);
    const BitmapInfoHeader_t header = BitmapInfoHeader_t::FromBytes(info.data());
    const std::span<const std::uint8_t> bitmapPalette(info.data() + header.biSize, info.size() - header.biSize);
    const std::span<const std::uint8_t> bitmapPixels(pixels.data(), header.Stride() * static_cast<std::size_t>(header.biHeight));

    ImageAccess_t access(GetLink(), entry);
    Send(PaletteRqstPacket_t(access.GetAccess()));
    PalettePacket_t current(definition);
    Receive(current);
    access.SetAccess(current.GetAccess());

    std::vector<std::uint8_t> stored;
    // The conversion starts from the receiver's current palette and may change it before it is
    // sent back.
    Palette_t palette = current.GetPalette();
    ConvertBitmapToImage(definition, stored, palette, header, bitmapPixels, bitmapPalette);

    // The receiver acknowledges the palette with a PaletteRqstPacket_t whose value is the next
    // access value.
    Send(PalettePacket_t(definition, std::move(palette), access.GetAccess()));
    PaletteRqstPacket_t paletteTaken;
    Receive(paletteTaken);
    access.SetAccess(paletteTaken.GetValue());

    // Chunks are at most WriteChunkSize bytes: 1200 stored bytes go as 496, 496 and 208. Each
    // chunk is acknowledged before the next one, and an empty image skips straight to Close.
    for (std::size_t offset = 0; offset < stored.size();) {
        const std::size_t chunk = std::min(WriteChunkSize, stored.size() - offset);
        std::vector<std::uint8_t> bytes(4 + chunk);
        const std::uint32_t value = access.GetAccess();
        // The access value is prefixed low byte first, so 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(offset), chunk, bytes.begin() + 4);
        Send(RawPacket_t(ImageDataId, std::move(bytes)));
        ImageCursorPacket_t taken;
        Receive(taken);
        access.SetAccess(taken.GetValue());
        progress.Add(static_cast<std::uint32_t>(chunk));
        offset += chunk;
    }
    access.Close();
}

std::size_t Channel_t::CheckBitmap(const D908ImgDef_t& definition, const std::vector<std::uint8_t>& info)
{
    // GetBitmapFormat comes first, so an unusable definition is reported as
    // bio::UnsupportedImage_t before any bitmap check.
    const BitmapFormat_t format = GetBitmapFormat(definition);
    if (info.size() < BitmapHeaderSize)
        throw InvalidBitmap_t(GLO_HERE);
    const BitmapInfoHeader_t header = BitmapInfoHeader_t::FromBytes(info.data());
    // Longer headers are accepted as long as they fit inside info; the palette is taken to start
    // right after biSize bytes.
    if (header.biSize < BitmapHeaderSize || header.biSize > info.size())
        throw InvalidBitmap_t(GLO_HERE);

    if (header.biCompression != 0)
        throw ImageMismatch_t(GLO_UNIT("BIO_Channel", 351));
    if (definition.GetBitsPerPixel() <= 8) {
        // Only the depths whose indices sit whole in a byte.
        if (header.biBitCount != 1 && header.biBitCount != 2 && header.biBitCount != 4 && header.biBitCount != 8)
            throw ImageMismatch_t(GLO_UNIT("BIO_Channel", 351));
    } else if (header.biBitCount != 24 && header.biBitCount != 32) {
        throw ImageMismatch_t(GLO_UNIT("BIO_Channel", 351));
    }
    // Signed comparison: a top-down bitmap (negative height) never fits.
    if (header.biWidth != format.header.biWidth || header.biHeight != format.header.biHeight)
        throw ImageMismatch_t(GLO_UNIT("BIO_Channel", 372));

    // An indexed bitmap needs exactly 4 << biBitCount palette bytes (8 bits gives 1024, 1 bit
    // gives 8); a 24- or 32-bit bitmap must have none.
    const std::size_t paletteBytes = info.size() - header.biSize;
    const std::size_t required = header.biBitCount <= 8 ? std::size_t{4} << header.biBitCount : 0;
    if (paletteBytes != required)
        throw InvalidBitmap_t(GLO_UNIT("BIO_Channel", 379));
    return paletteBytes;
}

std::size_t Channel_t::CheckBitmap(const D908ImgDef_t& definition, const std::vector<std::uint8_t>& info,
                                   const std::vector<std::uint8_t>& pixels)
{
    // The info check runs first, so the header read again for the pixel check is known to be
    // complete.
    const std::size_t paletteBytes = CheckBitmap(definition, info);
    CheckBitmapPixels(definition, BitmapInfoHeader_t::FromBytes(info.data()), pixels);
    return paletteBytes;
}

} // namespace bio
