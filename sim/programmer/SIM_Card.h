#pragma once
// The NAND data card inside the simulated programmer: chips of raw pages (data and spare
// bytes) kept in a file, so that a card pulled out (or cut from power) keeps what it held.
// Programming clears bits (the new bytes are ANDed in); erasing a block sets all its bytes to
// 0xFF. The chip geometry comes from the card makers' data sheets, by device code. A new card
// comes erased and takes disk space only for what is written on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::dcp {

// One chip, as its data sheet gives it.
struct Chip_t {
    std::uint32_t chipBytes = 0;  // data bytes, spare not counted
    std::uint32_t blockBytes = 0; // data bytes of an erase block
    std::uint32_t pageBytes = 0;  // data bytes of a page
    std::uint32_t spareBytes = 0; // spare bytes after each page's data
    std::uint8_t rowAddressBytes = 0; // address cycles of an erase command
    std::uint8_t addressBytes = 0;    // address cycles of a read or program command

    std::uint32_t RawPageBytes() const { return pageBytes + spareBytes; }
    std::uint32_t PagesPerBlock() const { return blockBytes / pageBytes; }
    std::uint32_t PagesPerChip() const { return chipBytes / pageBytes; }
    std::uint32_t BlocksPerChip() const { return chipBytes / blockBytes; }
};

// The chips a programmer knows, by device code; none for a code no data sheet describes.
std::optional<Chip_t> DataSheet(std::uint8_t deviceCode);

// What the card says of itself when the programmer asks.
struct Identity_t {
    std::uint8_t maker = 0x98;
    std::uint8_t device = 0xEA;
    std::uint8_t chips = 1;
    bool present = true;
};

class Card_t {
public:
    // Opens the card's file, creating it erased when it does not exist or has another size.
    // `chip` overrides the data sheet (a card whose code no data sheet knows has no pages
    // unless given one).
    Card_t(const std::string& file, Identity_t identity, std::optional<Chip_t> chip = std::nullopt);
    ~Card_t();
    Card_t(const Card_t&) = delete;
    Card_t& operator=(const Card_t&) = delete;

    const Identity_t& Identity() const { return m_identity; }
    // No geometry: a card no data sheet knows; it has no pages.
    const std::optional<Chip_t>& Chip() const { return m_chip; }
    const std::string& File() const { return m_file; }

    // Pages and blocks are numbered over the whole card, chip after chip.
    std::uint32_t PageCount() const;
    std::uint32_t BlockCount() const;

    // The raw bytes of a page (data, then spare), or `count` of them from `at` on.
    std::vector<std::uint8_t> Page(std::uint32_t page) const;
    void Read(std::uint32_t page, std::uint32_t at, std::uint8_t* out, std::uint32_t count) const;
    // Sets a page's raw bytes as they are (a test planting one).
    void Plant(std::uint32_t page, const std::uint8_t* raw);

    // ANDs `count` raw bytes into the page from `at` on.
    void Program(std::uint32_t page, const std::uint8_t* raw, std::size_t at, std::size_t count);
    void EraseBlock(std::uint32_t block);
    // Sets the first `count` raw bytes of the block to 0xFF: an erase cut short.
    void EraseBlockPart(std::uint32_t block, std::size_t count);

private:
    std::size_t Offset(std::uint32_t page) const;

    std::string m_file;
    Identity_t m_identity;
    std::optional<Chip_t> m_chip;
    // The cells are kept inverted, so that the zeros of a new sparse file are an erased card.
    std::uint8_t* m_cells = nullptr;
    std::size_t m_size = 0;
};

} // namespace sim::dcp
