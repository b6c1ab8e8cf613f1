/*
 * Gives each known device code its chip geometry, and keeps a card's raw pages in a file mapped
 * shared into memory, with every byte stored inverted. A zero-filled file therefore reads back as
 * all 0xFF, an erased card. Every page access goes through Offset, which throws out_of_range past
 * the last page. A card with no geometry or zero chips maps nothing and reports zero pages and
 * blocks.
 */
#include "sim/programmer/SIM_Card.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::dcp {

std::optional<Chip_t> DataSheet(std::uint8_t deviceCode)
{
    // chip, block, page, spare, erase address cycles, read/program address cycles
    switch (deviceCode) {
    case 0xEA:
        // For example, 2 MiB chips with 4 KiB blocks and 256-byte pages give 16 pages per block,
        // 8192 pages per chip and 264 raw bytes per page.
        return Chip_t{2u << 20, 4u << 10, 256, 8, 2, 3};
    case 0xE3:
    case 0xE5:
        return Chip_t{4u << 20, 8u << 10, 512, 16, 2, 3};
    case 0xE6:
        return Chip_t{8u << 20, 8u << 10, 512, 16, 2, 3};
    case 0x73:
        return Chip_t{16u << 20, 16u << 10, 512, 16, 2, 3};
    case 0x75:
        return Chip_t{32u << 20, 16u << 10, 512, 16, 2, 3};
    case 0x76:
        return Chip_t{64u << 20, 16u << 10, 512, 16, 3, 4};
    case 0x79:
        return Chip_t{128u << 20, 16u << 10, 512, 16, 3, 4};
    default:
        return std::nullopt;
    }
}

Card_t::Card_t(const std::string& file, Identity_t identity, std::optional<Chip_t> chip)
    : m_file(file), m_identity(identity), m_chip(chip ? chip : DataSheet(identity.device))
{
    if (!m_chip || identity.chips == 0)
        return;
    // For one chip of code 0xEA this is 8192 pages × 264 bytes = 2,162,688 bytes.
    m_size = static_cast<std::size_t>(identity.chips) * m_chip->PagesPerChip() * m_chip->RawPageBytes();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("simulated card: cannot open " + file + ": " + std::strerror(errno));
    struct stat info{};
    // A file of the right size keeps what it holds. Any other size, or a failed fstat, is cut to
    // zero and regrown, so every cell is zero, which reads as erased.
    const bool fresh = ::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) != m_size;
    if (fresh && (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(m_size)) != 0)) {
        ::close(fd);
        throw std::runtime_error("simulated card: cannot size " + file + ": " + std::strerror(errno));
    }
    void* map = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        throw std::runtime_error("simulated card: cannot map " + file + ": " + std::strerror(errno));
    m_cells = static_cast<std::uint8_t*>(map);
}

Card_t::~Card_t()
{
    if (m_cells != nullptr)
        ::munmap(m_cells, m_size);
}

std::uint32_t Card_t::PageCount() const
{
    // m_cells is null exactly when the constructor mapped nothing. That makes both counts zero, so
    // Offset throws for any page.
    return m_cells != nullptr ? m_identity.chips * m_chip->PagesPerChip() : 0;
}

std::uint32_t Card_t::BlockCount() const
{
    return m_cells != nullptr ? m_identity.chips * m_chip->BlocksPerChip() : 0;
}

std::size_t Card_t::Offset(std::uint32_t page) const
{
    if (page >= PageCount())
        throw std::out_of_range("simulated card: no page " + std::to_string(page));
    return static_cast<std::size_t>(page) * m_chip->RawPageBytes();
}

std::vector<std::uint8_t> Card_t::Page(std::uint32_t page) const
{
    std::vector<std::uint8_t> raw(m_chip ? m_chip->RawPageBytes() : 0);
    Read(page, 0, raw.data(), static_cast<std::uint32_t>(raw.size()));
    return raw;
}

void Card_t::Read(std::uint32_t page, std::uint32_t at, std::uint8_t* out, std::uint32_t count) const
{
    const std::uint8_t* cells = m_cells + Offset(page) + at;
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(~cells[i]);
}

void Card_t::Plant(std::uint32_t page, const std::uint8_t* raw)
{
    std::uint8_t* cells = m_cells + Offset(page);
    for (std::uint32_t i = 0; i < m_chip->RawPageBytes(); ++i)
        cells[i] = static_cast<std::uint8_t>(~raw[i]);
}

void Card_t::Program(std::uint32_t page, const std::uint8_t* raw, std::size_t at, std::size_t count)
{
    std::uint8_t* cells = m_cells + Offset(page);
    const std::size_t end = std::min<std::size_t>(at + count, m_chip->RawPageBytes());
    // Setting stored bits clears the bits read back, so a read returns old AND new. For example,
    // 0xF0 programmed with 0x3C reads 0x30.
    for (std::size_t i = at; i < end; ++i)
        cells[i] |= static_cast<std::uint8_t>(~raw[i]);
}

void Card_t::EraseBlock(std::uint32_t block)
{
    EraseBlockPart(block, static_cast<std::size_t>(m_chip->PagesPerBlock()) * m_chip->RawPageBytes());
}

void Card_t::EraseBlockPart(std::uint32_t block, std::size_t count)
{
    if (block >= BlockCount())
        throw std::out_of_range("simulated card: no block " + std::to_string(block));
    // Zeroing stored cells makes them read as 0xFF.
    std::memset(m_cells + Offset(block * m_chip->PagesPerBlock()), 0, count);
}

} // namespace sim::dcp
