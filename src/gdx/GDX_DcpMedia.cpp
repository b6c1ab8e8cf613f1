/*
 * Presents a data card as a positioned byte stream, buffered one block at a time. Read and Write
 * split bytes at block edges and take each block from Acquire. Acquire looks in the main cache,
 * then a short recently used list, then blocks read ahead, and only then reads the card. Dirty
 * blocks reach the card on eviction or at Close, joined with held dirty neighbours into runs that
 * are rewritten in one call and read back to check. Writes are committed by Close; Discard drops
 * them.
 */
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

// Bytes 512 to 1023 of block 0 hold the card's bad-block table: a write leaves them as they
// are, so they are not compared when the block is read back.
constexpr std::uint32_t kTableStart = 512;
constexpr std::uint32_t kTableEnd = 1024;

// The bytes from `address` that the card lets be read: up to its capacity, whole pages.
std::uint32_t Readable(const usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity)
{
    // At or past the capacity nothing is read, and the whole block stays 0xFF.
    if (address >= capacity)
        return 0;
    const std::uint32_t page = card.Geometry().PageSize();
    const std::uint32_t within = std::min(size, capacity - address);
    // Example: page 2048, size 16384 and 5000 bytes left before the capacity give within 5000 and
    // 4096 readable bytes.
    return within - within % page;
}

} // namespace

// The unreadable tail is set to 0xFF before the readable head is read.
DcpMedia_t::Block_t::Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity)
    : Block_t(card, address, size, capacity, Unread_t{})
{
    std::fill(m_buffer.get() + m_readable, m_buffer.get() + m_size, std::uint8_t{0xFF});
    card.Read(address, m_buffer.get(), m_readable);
}

// Allocates without reading, so the bytes are indeterminate until the caller fills them all.
DcpMedia_t::Block_t::Block_t(usb::DataCard_t& card, std::uint32_t address, std::uint32_t size, std::uint32_t capacity,
                             Unread_t)
    : m_address(address), m_buffer(new std::uint8_t[size]), m_size(size),
      m_readable(Readable(card, address, size, capacity)), m_card(&card)
{
}

void DcpMedia_t::Block_t::WriteBack(const std::vector<Block_t*>& run)
{
    if (run.empty())
        return;
    const Block_t& first = *run.front();
    usb::DataCard_t& card = *first.m_card;
    const std::uint32_t size = first.m_size;
    // Only the card's last block can end before its size.
    const std::uint32_t readable = static_cast<std::uint32_t>(run.size() - 1) * size + run.back()->m_readable;
    std::vector<std::uint8_t> bytes(run.size() * std::size_t{size});
    for (std::size_t i = 0; i < run.size(); ++i) {
        // The run must be consecutive blocks, one block size apart, in rising order.
        GLO_VERIFY(run[i]->m_buffer && run[i]->m_address == first.m_address + i * size);
        std::memcpy(bytes.data() + i * size, run[i]->m_buffer.get(), size);
    }
    thr::Progress_t progress;
    // Once erased, the blocks' bytes are in memory alone: a Cancel waits until they are written.
    card.Rewrite(first.m_address, bytes.data(), static_cast<std::uint32_t>(bytes.size()), progress);
    // The programmer reports no program status: a block that did not take its bytes (a grown
    // bad block, a torn write) shows only when read.
    card.Read(first.m_address, bytes.data(), readable);
    bool corrupted = false;
    for (std::size_t i = 0; i < run.size(); ++i) {
        Block_t& block = *run[i];
        const std::uint8_t* back = bytes.data() + i * size;
        // Block 0's table bytes are copied from the card into the buffer, so they always compare
        // equal and the buffer then holds the card's table.
        if (block.m_address == 0 && block.m_readable >= kTableEnd)
            std::copy(back + kTableStart, back + kTableEnd, block.m_buffer.get() + kTableStart);
        // Only readable bytes are compared. A block that differs stays dirty, and the whole run is
        // checked before anything is raised.
        if (std::memcmp(back, block.m_buffer.get(), block.m_readable) != 0)
            corrupted = true;
        else
            block.m_dirty = false;
    }
    if (corrupted)
        throw usb::CardCorrupted_t(GLO_HERE);
}

// A hit gets a fresh sequence from the rising counter, unless it already comes first in
// m_byRecency. The entry keeps its sequence so the old recency entry can be erased.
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

// Looks without touching recency, so probing neighbours leaves the eviction order unchanged.
DcpMedia_t::Block_t* DcpMedia_t::RecentBlocks_t::Peek(std::uint32_t address)
{
    const auto found = m_byAddress.find(address);
    return found == m_byAddress.end() ? nullptr : found->second.block.get();
}

DcpMedia_t::Block_t& DcpMedia_t::RecentBlocks_t::Insert(std::uint32_t address, Block_t&& block,
                                                        const std::function<void(Block_t&)>& writeBack)
{
    GLO_VERIFY(m_byAddress.find(address) == m_byAddress.end());
    // When the list is full, the entry at the end of m_byRecency goes. A dirty one is written back
    // first; if that raises, it stays held and nothing is inserted.
    if (m_byAddress.size() >= m_capacity && !m_byRecency.empty()) {
        const auto least = std::prev(m_byRecency.end());
        const auto dropped = m_byAddress.find(least->second);
        if (dropped->second.block->IsDirty())
            writeBack(*dropped->second.block);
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

std::vector<DcpMedia_t::Block_t*> DcpMedia_t::RecentBlocks_t::ByRecency()
{
    std::vector<Block_t*> blocks;
    for (const auto& [sequence, address] : m_byRecency)
        blocks.push_back(m_byAddress.at(address).block.get());
    return blocks;
}

DcpMedia_t::DcpMedia_t(const std::string& devicePath, thr::Event_t& abortEvent, bool readOnly)
    : m_card(std::make_unique<usb::DataCard_t>(abortEvent, devicePath, true)), m_devicePath(devicePath),
      m_readOnly(readOnly)
{
    // Offsets are taken with this mask, so the block size must be a power of two.
    m_blockSize = m_card->BlockSize();
    m_blockMask = m_blockSize - 1;
    m_capacity = m_card->Capacity();
}

DcpMedia_t::~DcpMedia_t() = default;

std::uint64_t DcpMedia_t::GetSize() { return m_capacity; }

void DcpMedia_t::CheckOpen() const { glo::Verify(!m_closed, GLO_HERE); }

// Looks in the cache and the recent list without changing the order of either.
DcpMedia_t::Block_t* DcpMedia_t::Held(std::uint32_t address)
{
    if (Block_t* cached = m_cache.Peek(address))
        return cached;
    return m_recent.Peek(address);
}

// Grows the run downward, then upward, through held dirty neighbours until it reaches RunCapacity
// blocks or a gap. The last acquired address never joins a run. A clean block returns at once, so
// blocks already written with an earlier run are skipped.
void DcpMedia_t::WriteBackRun(Block_t& block)
{
    if (!block.IsDirty())
        return;
    const auto joins = [&](const Block_t* other) {
        return other != nullptr && other->IsDirty() && other->Address() != m_lastUsed;
    };
    std::vector<Block_t*> run{&block};
    // Stopping at address 0 keeps the unsigned subtraction from wrapping.
    for (std::uint32_t address = block.Address(); run.size() < RunCapacity && address >= m_blockSize;) {
        address -= m_blockSize;
        Block_t* before = Held(address);
        if (!joins(before))
            break;
        run.insert(run.begin(), before);
    }
    // Counted in 64 bits so that adding a block size near 4 GiB does not wrap.
    for (std::uint64_t address = std::uint64_t{block.Address()} + m_blockSize;
         run.size() < RunCapacity && address < m_capacity; address += m_blockSize) {
        Block_t* after = Held(static_cast<std::uint32_t>(address));
        if (!joins(after))
            break;
        run.push_back(after);
    }
    Block_t::WriteBack(run);
}

DcpMedia_t::Block_t& DcpMedia_t::Acquire(std::uint32_t address, bool whole)
{
    m_lastUsed = address;
    if (const auto cached = m_cache.Find(address); cached != m_cache.end())
        return cached->second;
    if (Block_t* recent = m_recent.Find(address))
        return *recent;
    // A read-ahead block is taken out of m_ahead. Otherwise a whole-block write gets an unread
    // buffer, because it overwrites every byte, and any other use reads the card.
    Block_t block = [&] {
        if (const auto ahead = m_ahead.find(address); ahead != m_ahead.end()) {
            Block_t read = std::move(ahead->second);
            m_ahead.erase(ahead);
            return read;
        }
        return whole ? Block_t(*m_card, address, m_blockSize, m_capacity, Block_t::Unread_t{})
                     : Block_t(*m_card, address, m_blockSize, m_capacity);
    }();
    // The victim goes to the card before it leaves: a failure leaves it cached, and reaches the
    // caller of this read or write.
    const auto writeBack = [this](Block_t& victim) { WriteBackRun(victim); };
    const auto [placed, admitted] =
        m_cache.Insert(address, std::move(block), [&](std::uint32_t, Block_t& victim) { writeBack(victim); });
    // A block the cache declines goes to the recent list instead.
    if (admitted)
        return placed->second;
    return m_recent.Insert(address, std::move(block), writeBack);
}

// Reads runs of consecutive blocks that are not held, each run in one card read, and stores them
// in m_ahead for Acquire.
void DcpMedia_t::ReadAhead(std::uint32_t first, std::uint32_t last)
{
    const std::uint32_t page = m_card->Geometry().PageSize();
    // The card streams a run in one read however many transfer buffers it fills; a run is kept
    // to 1 MiB so that the bytes in flight stay small beside the blocks read.
    const std::uint32_t most = std::max<std::uint32_t>(1, (1u << 20) / m_blockSize);
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t address = first; address <= last;) {
        std::uint32_t run = 0;
        // A run ends at `most` blocks, past `last`, or at a held block. Example: 128 KiB blocks
        // give `most` = 8.
        while (run < most && address + std::uint64_t{run} * m_blockSize <= last &&
               Held(static_cast<std::uint32_t>(address + std::uint64_t{run} * m_blockSize)) == nullptr)
            ++run;
        // A run of zero (the block is held) or of one is left to Acquire, and the walk moves on by
        // one block.
        if (run < 2) {
            address += std::uint64_t{std::max<std::uint32_t>(run, 1)} * m_blockSize;
            continue; // a block alone loads as ever
        }
        const auto start = static_cast<std::uint32_t>(address);
        // The end is clipped to the capacity and the read is rounded down to whole pages; the rest
        // of `bytes` keeps its 0xFF fill.
        const auto end =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(address + std::uint64_t{run} * m_blockSize, m_capacity));
        const std::uint32_t readable = (end - start) - (end - start) % page;
        bytes.assign(std::size_t{run} * m_blockSize, 0xFF);
        m_card->Read(start, bytes.data(), readable);
        for (std::uint32_t i = 0; i < run; ++i) {
            const std::uint32_t at = start + i * m_blockSize;
            Block_t block(*m_card, at, m_blockSize, m_capacity, Block_t::Unread_t{});
            std::memcpy(block.Bytes(), bytes.data() + std::size_t{i} * m_blockSize, m_blockSize);
            m_ahead.emplace(at, std::move(block));
        }
        address += std::uint64_t{run} * m_blockSize;
    }
}

std::uint32_t DcpMedia_t::Read(void* buffer, std::uint32_t n)
{
    CheckOpen();
    if (n == 0)
        return 0;
    // Clipped to the bytes left before the capacity; at or past it, Read returns 0.
    const std::uint32_t count =
        m_position >= m_capacity ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(n, m_capacity - m_position));
    if (count == 0)
        return 0;
    // What was read ahead and not taken (a failure on the way) is not kept: the card may
    // change before the next read.
    struct Forget_t {
        std::map<std::uint32_t, Block_t>& ahead;
        ~Forget_t() { ahead.clear(); }
    } forget{m_ahead};
    const auto first = static_cast<std::uint32_t>(m_position) & ~m_blockMask;
    // Read-ahead covers the blocks from the one holding the position to the one holding the last
    // byte.
    ReadAhead(first, static_cast<std::uint32_t>(m_position + count - 1) & ~m_blockMask);
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t left = count; left > 0;) {
        const auto position = static_cast<std::uint32_t>(m_position);
        const std::uint32_t offset = position & m_blockMask;
        // Example: with 16384-byte blocks and position 16000, the offset is 16000 and the chunk is
        // at most 384; the next block starts at offset 0.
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
    glo::Verify(!m_readOnly, GLO_UNIT("GDX_DcpMedia", 155));
    CheckOpen();
    if (n == 0)
        return;
    // The whole write must fit, or OutOfRange_t is raised before any byte is buffered.
    if (m_position + n > m_capacity)
        throw glo::OutOfRange_t(GLO_HERE);
    const auto* in = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t left = n; left > 0;) {
        const auto position = static_cast<std::uint32_t>(m_position);
        const std::uint32_t offset = position & m_blockMask;
        const std::uint32_t chunk = std::min(left, m_blockSize - offset);
        // Only a chunk covering the whole block skips the card read; a partial chunk must keep the
        // bytes around it.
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
    // Set first, so the media counts as closed even after a Close that raises.
    m_closed = true;
    // With no last-used block, every held dirty neighbour can join a run.
    m_lastUsed = NoBlock;
    // Recent-list blocks are written first, then the cache from its end back to its begin.
    std::vector<Block_t*> order = m_recent.ByRecency();
    for (auto block = std::make_reverse_iterator(m_cache.end()); block != std::make_reverse_iterator(m_cache.begin());
         ++block)
        order.push_back(&block->second);
    std::exception_ptr first;
    for (Block_t* block : order) {
        try {
            WriteBackRun(*block);
        } catch (const glo::Terminate_t&) {
            // A Cancel: the run under way is on the card whole, and no other run is erased.
            if (!first)
                first = std::current_exception();
            break;
        } catch (...) {
            // Any other failure: the other runs are still tried.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void DcpMedia_t::Discard() noexcept
{
    // Held blocks are dropped unwritten, whether dirty or not.
    m_closed = true;
    m_recent = RecentBlocks_t(RecentCapacity);
    m_cache.Clear();
}

} // namespace gdx
