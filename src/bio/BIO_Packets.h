#pragma once
// The image protocol's one-value packets and the entry of an image list.

#include "bio/BIO_D908ImgDef.h"
#include "ioa/IOA_Packet.h"

#include <cstdint>
#include <string>

namespace bio {

// Bare requests: the category list and the image list.
inline constexpr std::uint16_t CategoryListRqstId = 888;
inline constexpr std::uint16_t CategoryListId = 889;
inline constexpr std::uint16_t ImageListRqstId = 877;
inline constexpr std::uint16_t ImageDataId = 885;

using ImageNameRqstPacket_t = ioa::Packet_t<875, std::uint16_t>;
using ImageNamePacket_t = ioa::Packet_t<876, std::string>;
using ImageDefRqstPacket_t = ioa::Packet_t<879, std::uint16_t>;
using ImageOpenPacket_t = ioa::Packet_t<881, std::uint16_t>;
using ImageKeyPacket_t = ioa::Packet_t<882, std::uint32_t>;
using ImageClosePacket_t = ioa::Packet_t<883, std::uint32_t>;
using ImageCursorPacket_t = ioa::Packet_t<884, std::uint32_t>;
using PaletteRqstPacket_t = ioa::Packet_t<886, std::uint32_t>;
using CategoryNameRqstPacket_t = ioa::Packet_t<890, unsigned char>;
using CategoryNamePacket_t = ioa::Packet_t<891, std::string>;

// One slot of a receiver's image list.
struct ImageEntry_t {
    std::uint16_t handle = 0;
    bool readOnly = false; // the list's flag byte was 0
    std::string name;      // bytes as the receiver sent them
    std::uint8_t categoryId = 0;
    std::string categoryName;
    D908ImgDef_t definition;
};

} // namespace bio
