#include "dsk/DSK_Cache.h"

#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>

namespace dsk {

namespace {

std::uint8_t ByteSum(const std::vector<std::uint8_t>& data)
{
    unsigned sum = 0;
    for (const std::uint8_t b : data)
        sum += b;
    return static_cast<std::uint8_t>(sum);
}

// The gap before a block written past the end of the medium is filled in pieces of this size.
constexpr std::uint32_t kFillChunk = 64 * 1024;

} // namespace

Cache_t::Cache_t(Media_t& media, std::uint32_t capacity, std::uint32_t blockCount, std::uint8_t blockShift,
                 std::uint8_t xorByte, std::uint64_t partitionOffset)
    : m_media(media), m_capacity(capacity), m_highWaterMark(blockCount), m_blockShift(blockShift),
      m_xorByte(xorByte), m_partitionOffset(partitionOffset)
{
    GLO_VERIFY(capacity > 0);
    GLO_VERIFY(blockShift >= 9 && blockShift < 32);
}

Cache_t::~Cache_t() = default;

bool Cache_t::HasDirtyBlocks() const
{
    return std::any_of(m_blocks.begin(), m_blocks.end(), [](const CacheBlock_t& b) { return b.dirty; });
}

CacheBlock_t Cache_t::Load(std::uint32_t block, std::uint8_t& sumRead)
{
    CacheBlock_t entry;
    entry.block = block;
    entry.offset = m_partitionOffset + (std::uint64_t{block} << m_blockShift);
    const std::uint32_t size = GetBlockSize();
    entry.data.resize(size);
    m_media.Seek(entry.offset);
    const std::uint32_t n = std::min(m_media.Read(entry.data.data(), size), size);
    if (n == 0 && m_media.IsReadOnly())
        throw BadStream_t(GLO_HERE);
    std::fill(entry.data.begin() + n, entry.data.end(), std::uint8_t{0xFF});
    sumRead = 0;
    if (n > 0) {
        if (m_xorByte != 0)
            for (std::uint32_t i = 0; i < n; ++i)
                entry.data[i] ^= m_xorByte;
        sumRead = ByteSum(entry.data);
        entry.sumDelta = static_cast<std::uint8_t>(-sumRead);
    }
    return entry;
}

void Cache_t::WriteOut(CacheBlock_t& entry)
{
    if (!entry.dirty)
        return;
    const auto newDelta = static_cast<std::uint8_t>(-ByteSum(entry.data));
    std::vector<std::uint8_t> stored = entry.data;
    if (m_xorByte != 0)
        for (auto& b : stored)
            b ^= m_xorByte;
    const std::uint64_t size = m_media.GetSize();
    if (size < entry.offset) {
        static const std::vector<std::uint8_t> filler(kFillChunk, 0xFF);
        m_media.Seek(size);
        for (std::uint64_t left = entry.offset - size; left > 0;) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kFillChunk));
            m_media.Write(filler.data(), n);
            left -= n;
        }
    } else {
        m_media.Seek(entry.offset);
    }
    m_media.Write(stored.data(), static_cast<std::uint32_t>(stored.size()));
    entry.dirty = false;
    entry.sumDelta = newDelta;
}

CacheBlock_t& Cache_t::GetBlock(std::uint32_t block)
{
    const auto found = m_index.find(block);
    if (found != m_index.end()) {
        if (found->second != m_blocks.begin())
            m_blocks.splice(m_blocks.begin(), m_blocks, found->second);
        return m_blocks.front();
    }
    std::uint8_t sumRead = 0;
    CacheBlock_t entry = Load(block, sumRead);
    if (m_blocks.size() >= m_capacity) {
        CacheBlock_t& oldest = m_blocks.back();
        WriteOut(oldest); // a failure keeps the oldest block cached and dirty
        m_accumulator = static_cast<std::uint8_t>(m_accumulator + oldest.sumDelta);
        m_index.erase(oldest.block);
        m_blocks.pop_back();
    }
    m_accumulator = static_cast<std::uint8_t>(m_accumulator + sumRead);
    m_blocks.push_front(std::move(entry));
    m_index[block] = m_blocks.begin();
    return m_blocks.front();
}

void Cache_t::CheckReadable(std::uint32_t block)
{
    GLO_VERIFY(block <= m_highWaterMark);
    if (block == m_highWaterMark && m_media.IsReadOnly())
        throw BadFile_t(GLO_HERE, std::string());
}

void Cache_t::ReadBlock(std::uint32_t block, std::uint8_t* destination)
{
    std::memcpy(destination, BlockData(block), GetBlockSize());
}

const std::uint8_t* Cache_t::BlockData(std::uint32_t block)
{
    CheckReadable(block);
    const CacheBlock_t& entry = GetBlock(block);
    if (block == m_highWaterMark)
        ++m_highWaterMark;
    return entry.data.data();
}

void Cache_t::WriteBlock(std::uint32_t block, const std::uint8_t* source)
{
    if (m_media.IsReadOnly())
        throw BadFile_t(GLO_HERE, std::string());
    GLO_VERIFY(block <= m_highWaterMark);
    CacheBlock_t& entry = GetBlock(block);
    std::memcpy(entry.data.data(), source, GetBlockSize());
    entry.dirty = true;
    if (block == m_highWaterMark)
        ++m_highWaterMark;
    m_written = true;
}

void Cache_t::Flush()
{
    while (!m_blocks.empty()) {
        CacheBlock_t& newest = m_blocks.front();
        WriteOut(newest);
        m_accumulator = static_cast<std::uint8_t>(m_accumulator + newest.sumDelta);
        m_index.erase(newest.block);
        m_blocks.pop_front();
    }
}

} // namespace dsk
