#pragma once
// A card's identity as the programmer reports it, and the geometry of its chips.
//
// Identity (4 bytes): maker code, device code, number of chips, present (0: no card).

#include "glo/GLO_Optional.h"

#include <array>
#include <cstdint>

namespace usb {

using CardId_t = std::array<std::uint8_t, 4>;

// The geometry of one chip; sizes of the data part only.
struct DevGeo_t {
    std::uint16_t chipShift = 0;       // log2 of the chip size
    std::uint8_t blockShift = 0;       // log2 of the erase-block size
    std::uint8_t pageShift = 0;        // log2 of the page size
    std::uint8_t spareSize = 0;        // spare bytes after each page's data
    std::uint8_t rowAddressBytes = 0;  // address bytes of an erase command
    std::uint8_t addressBytes = 0;     // address bytes of a read or program command
    std::uint8_t padding = 0;

    std::uint32_t ChipSize() const noexcept { return 1u << chipShift; }
    std::uint32_t BlockSize() const noexcept { return 1u << blockShift; }
    std::uint32_t PageSize() const noexcept { return 1u << pageShift; }
    std::uint32_t RawPageSize() const noexcept { return PageSize() + spareSize; }
    std::uint32_t BlocksPerChip() const noexcept { return 1u << (chipShift - blockShift); }
    bool operator==(const DevGeo_t&) const = default;
};

// Block numbers are 16-bit: no card has more blocks than this.
inline constexpr std::uint32_t MaxBlocks = 65536;

// The geometry of the card's chips by maker and device code: the maker's own row first, then
// the row for any maker; empty when the table has neither.
glo::Optional_t<DevGeo_t> LookupGeometry(std::uint8_t maker, std::uint8_t device);

// The geometry of the card the identity describes: usb::DataCardMissing_t when the
// programmer holds no card, usb::DataCardUnknown_t when the table does not know the card or
// the card has no chips or more than MaxBlocks blocks.
DevGeo_t IdentifyCard(const CardId_t& identity);

} // namespace usb
