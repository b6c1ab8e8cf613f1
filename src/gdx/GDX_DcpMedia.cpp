#include "gdx/GDX_DcpMedia.h"

#include "glo/GLO_Exception.h"
#include "thr/THR_Progress.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_Exception.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace gdx {

namespace {

constexpr const char* kUnit = "GDX_DcpMedia";

// Bytes 512 to 1023 of block 0 hold the card's bad-block table: a write leaves them as they
// are, so they are not compared when the block is read back.
constexpr std::uint32_t kTableStart = 512;
constexpr std::uint32_t kTableEnd = 1024;

// The bytes from `address` that the card lets be read: up to its capacity, whole pages.
std::uint32_t Readable(const usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity)
{
    if (address >= capacity)
        return 0;
    const std::uint32_t page = card.Geometry().PageSize();
    const std::uint32_t within = std::min(size, capacity - address);
    return within - within % page;
}

} // namespace

DcpMedia_t::Block_t::Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity)
    : Block_t(card, address, size, capacity, Unread_t{})
{
    std::fill(m_buffer.get() + m_readable, m_buffer.get() + m_size, std::uint8_t{0xFF});
    card.Read(address, m_buffer.get(), m_readable);
}

DcpMedia_t::Block_t::Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity,
                             Unread_t)
    : m_address(address), m_buffer(new std::uint8_t[size]), m_size(size),
      m_readable(Readable(card, address, size, capacity)), m_card(&card)
{
}

void DcpMedia_t::Block_t::WriteBack()
{
    if (!m_dirty || !m_buffer)
        return;
    thr::Progress_t progress;
    m_card->EraseRange(m_address, m_size, progress);
    m_card->Write(m_address, m_buffer.get(), m_size, progress);
    // The programmer reports no program status: a block that did not take its bytes (a grown
    // bad block, a torn write) shows only when read.
    std::vector<std::uint8_t> back(m_readable);
    m_card->Read(m_address, back.data(), m_readable);
    if (m_address == 0 && m_readable >= kTableEnd)
        std::copy(back.begin() + kTableStart, back.begin() + kTableEnd, m_buffer.get() + kTableStart);
    if (std::memcmp(back.data(), m_buffer.get(), m_readable) != 0)
        throw usb::CardCorrupted_t(kUnit, 74);
    m_dirty = false;
}

DcpMedia_t::Block_t* DcpMedia_t::RecentBlocks_t::Find(std::uint32_t address)
{
    const auto found = m_byAddress.find(address);
    if (found == m_byAddress.end())
        return nullptr;
    Entry_t& entry = found->second;
    if (m_byRecency.begin()->first != entry.sequence) {
        m_byRecency.erase(entry.sequence);
        entry.sequence = m_next++;
        m_byRecency.emplace(entry.sequence, address);
    }
    return entry.block.get();
}

DcpMedia_t::Block_t& DcpMedia_t::RecentBlocks_t::Insert(std::uint32_t address, Block_t&& block)
{
    GLO_VERIFY(m_byAddress.find(address) == m_byAddress.end());
    if (m_byAddress.size() >= m_capacity && !m_byRecency.empty()) {
        const auto least = std::prev(m_byRecency.end());
        const auto dropped = m_byAddress.find(least->second);
        dropped->second.block->WriteBack();
        m_byAddress.erase(dropped);
        m_byRecency.erase(least);
    }
    auto held = std::make_unique<Block_t>(std::move(block));
    Block_t& result = *held;
    const std::uint32_t sequence = m_next++;
    m_byAddress.emplace(address, Entry_t{sequence, std::move(held)});
    m_byRecency.emplace(sequence, address);
    return result;
}

void DcpMedia_t::RecentBlocks_t::WriteBackAll()
{
    std::exception_ptr first;
    for (const auto& [sequence, address] : m_byRecency) {
        try {
            m_byAddress.at(address).block->WriteBack();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

DcpMedia_t::DcpMedia_t(const std::string& devicePath, thr::Event_t& abortEvent, bool readOnly)
    : m_card(std::make_unique<usb::DataCard_t>(abortEvent, devicePath, true)), m_devicePath(devicePath),
      m_readOnly(readOnly)
{
    m_blockSize = m_card->BlockSize();
    m_blockMask = m_blockSize - 1;
    m_capacity = m_card->Capacity();
}

DcpMedia_t::~DcpMedia_t() = default;

std::uint64_t DcpMedia_t::GetSize() { return m_capacity; }

void DcpMedia_t::CheckOpen() const { glo::Verify(!m_closed, kUnit, 139); }

DcpMedia_t::Block_t& DcpMedia_t::Acquire(std::uint32_t address, bool whole)
{
    if (const auto cached = m_cache.Find(address); cached != m_cache.end())
        return cached->second;
    if (Block_t* recent = m_recent.Find(address))
        return *recent;
    Block_t block = whole ? Block_t(*m_card, address, m_blockSize, m_capacity, Block_t::Unread_t{})
                          : Block_t(*m_card, address, m_blockSize, m_capacity);
    // The victim goes to the card before it leaves: a failure leaves it cached, and reaches the
    // caller of this read or write.
    const auto [placed, admitted] =
        m_cache.Insert(address, std::move(block), [](std::uint32_t, Block_t& victim) { victim.WriteBack(); });
    if (admitted)
        return placed->second;
    return m_recent.Insert(address, std::move(block));
}

std::uint32_t DcpMedia_t::Read(void* buffer, std::uint32_t n)
{
    CheckOpen();
    if (n == 0)
        return 0;
    const std::uint32_t count =
        m_position >= m_capacity ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_capacity - m_position));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t left = count; left > 0;) {
        const auto position = static_cast<std::uint32_t>(m_position);
        const std::uint32_t offset = position & m_blockMask;
        const std::uint32_t chunk = std::min(left, m_blockSize - offset);
        Block_t& block = Acquire(position & ~m_blockMask, false);
        std::memcpy(out, block.Bytes() + offset, chunk);
        m_position += chunk;
        out += chunk;
        left -= chunk;
    }
    return count;
}

void DcpMedia_t::Write(const void* data, std::uint32_t n)
{
    glo::Verify(!m_readOnly, kUnit, 155);
    CheckOpen();
    if (n == 0)
        return;
    if (m_position + n > m_capacity)
        throw glo::OutOfRange_t(kUnit, 163);
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t left = n; left > 0;) {
        const auto position = static_cast<std::uint32_t>(m_position);
        const std::uint32_t offset = position & m_blockMask;
        const std::uint32_t chunk = std::min(left, m_blockSize - offset);
        Block_t& block = Acquire(position & ~m_blockMask, chunk == m_blockSize);
        std::memcpy(block.Bytes() + offset, in, chunk);
        block.MarkDirty();
        m_position += chunk;
        in += chunk;
        left -= chunk;
    }
}

void DcpMedia_t::Close()
{
    CheckOpen();
    m_closed = true;
    std::exception_ptr first;
    try {
        m_recent.WriteBackAll();
    } catch (...) {
        first = std::current_exception();
    }
    for (auto block = std::make_reverse_iterator(m_cache.end()); block != std::make_reverse_iterator(m_cache.begin());
         ++block) {
        try {
            block->second.WriteBack();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void DcpMedia_t::Discard() noexcept
{
    m_closed = true;
    m_recent = RecentBlocks_t(RecentCapacity);
    m_cache.Clear();
}

} // namespace gdx
