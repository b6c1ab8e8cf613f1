#include "dsk/DSK_Cache.h"

#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dsk {

namespace {

// The gap before a block written past the end of the medium is filled in pieces of this size.
constexpr std::uint32_t kFillChunk = 64 * 1024;
// A write-back takes along following dirty blocks up to this many bytes in one medium write.
constexpr std::uint32_t kMaxRunBytes = 512 * 1024;

constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The byte sum mod 256 of n bytes at source; when out is given, the bytes XORed with key are
// copied there in the same pass. With SSE2 sixteen bytes go at a time into two 64-bit sums;
// otherwise eight at a time into four 16-bit lanes, each of which takes at most 128 × 2 × 255
// before it is folded, so no lane carries into the next.
std::uint8_t ByteSum(const std::uint8_t* source, std::size_t n, std::uint8_t* out = nullptr, std::uint8_t key = 0)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(key));
    __m128i sums = zero;
    for (; n - i >= 16; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(x, zero));
        if (out != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(x, pattern));
    }
    total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    const std::uint64_t pattern64 = key * kEveryByte;
    while (n - i >= 8) {
        const std::size_t end = i + std::min<std::size_t>((n - i) / 8, 128) * 8;
        std::uint64_t lanes = 0;
        for (; i < end; i += 8) {
            std::uint64_t x;
            std::memcpy(&x, source + i, sizeof x);
            lanes += (x & kLowBytes) + ((x >> 8) & kLowBytes);
            if (out != nullptr) {
                x ^= pattern64;
                std::memcpy(out + i, &x, sizeof x);
            }
        }
        total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < n; ++i) {
        total += source[i];
        if (out != nullptr)
            out[i] = source[i] ^ key;
    }
    return static_cast<std::uint8_t>(total);
}

void XorInPlace(std::uint8_t* data, std::size_t n, std::uint8_t key)
{
    const std::uint64_t pattern = key * kEveryByte;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, data + i, sizeof x);
        x ^= pattern;
        std::memcpy(data + i, &x, sizeof x);
    }
    for (; i < n; ++i)
        data[i] ^= key;
}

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

CacheBlock_t Cache_t::NewEntry(std::uint32_t block)
{
    CacheBlock_t entry;
    entry.block = block;
    entry.offset = m_partitionOffset + (std::uint64_t{block} << m_blockShift);
    entry.data.swap(m_spare);
    entry.data.resize(GetBlockSize());
    entry.stored = GetBlockSize();
    return entry;
}

CacheBlock_t Cache_t::Load(std::uint32_t block, std::uint8_t& sumRead)
{
    CacheBlock_t entry = NewEntry(block);
    const std::uint32_t size = GetBlockSize();
    m_media.Seek(entry.offset);
    const std::uint32_t n = std::min(m_media.Read(entry.data.data(), size), size);
    if (n == 0 && m_media.IsReadOnly())
        throw BadStream_t(GLO_HERE);
    std::fill(entry.data.begin() + n, entry.data.end(), std::uint8_t{0xFF});
    sumRead = 0;
    if (n > 0) {
        if (m_xorByte != 0)
            XorInPlace(entry.data.data(), n, m_xorByte);
        sumRead = ByteSum(entry.data.data(), size);
        entry.sumDelta = static_cast<std::uint8_t>(-sumRead);
    }
    return entry;
}

void Cache_t::WriteOut(Lru_t::iterator entry)
{
    if (!entry->dirty)
        return;
    // The newest entry is left out of another block's run: it is the one most likely to change
    // again.
    const std::uint32_t size = GetBlockSize();
    const std::size_t maxRun = std::max<std::size_t>(1, kMaxRunBytes >> m_blockShift);
    m_run.clear();
    m_run.push_back(&*entry);
    for (std::uint64_t next = std::uint64_t{entry->block} + 1; m_run.size() < maxRun && next <= UINT32_MAX; ++next) {
        const auto found = m_index.find(static_cast<std::uint32_t>(next));
        if (found == m_index.end() || !found->second->dirty || found->second == m_blocks.begin())
            break;
        m_run.push_back(&*found->second);
    }

    for (CacheBlock_t* block : m_run)
        StoreFiller(*block);
    // A single block goes out of its own buffer unless it has to be scrambled first; the sums
    // are taken on the way.
    m_runSums.resize(m_run.size());
    const std::uint8_t* bytes = entry->data.data();
    if (m_run.size() == 1 && m_xorByte == 0) {
        m_runSums[0] = ByteSum(bytes, size);
    } else {
        m_outBuffer.resize(m_run.size() * size);
        for (std::size_t i = 0; i < m_run.size(); ++i)
            m_runSums[i] = ByteSum(m_run[i]->data.data(), size, m_outBuffer.data() + i * size, m_xorByte);
        bytes = m_outBuffer.data();
    }

    SeekToWrite(entry->offset);
    m_media.Write(bytes, static_cast<std::uint32_t>(m_run.size() * size));
    m_writtenEnd = std::max<std::uint64_t>(m_writtenEnd, entry->offset + m_run.size() * size);
    for (std::size_t i = 0; i < m_run.size(); ++i) {
        m_run[i]->dirty = false;
        m_run[i]->sumDelta = static_cast<std::uint8_t>(-m_runSums[i]);
    }
}

void Cache_t::SeekToWrite(std::uint64_t offset)
{
    const std::uint64_t end = m_media.GetSize();
    if (end >= offset) {
        m_media.Seek(offset);
        return;
    }
    static const std::vector<std::uint8_t> filler(kFillChunk, 0xFF);
    m_media.Seek(end);
    for (std::uint64_t left = offset - end; left > 0;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kFillChunk));
        m_media.Write(filler.data(), n);
        left -= n;
    }
}

void Cache_t::Drop(Lru_t::iterator entry)
{
    m_accumulator = static_cast<std::uint8_t>(m_accumulator + entry->sumDelta);
    m_index.erase(entry->block);
    m_spare.swap(entry->data);
    m_blocks.erase(entry);
}

CacheBlock_t& Cache_t::GetBlock(std::uint32_t block, bool overwritten)
{
    const auto found = m_index.find(block);
    if (found != m_index.end()) {
        if (found->second != m_blocks.begin())
            m_blocks.splice(m_blocks.begin(), m_blocks, found->second);
        return m_blocks.front();
    }
    std::uint8_t sumRead = 0;
    // Read beyond the end of the medium, the block would be 0xFF and count nothing.
    CacheBlock_t entry = overwritten && m_partitionOffset + (std::uint64_t{block} << m_blockShift) >= m_media.GetSize()
                             ? NewEntry(block)
                             : Load(block, sumRead);
    if (m_blocks.size() >= m_capacity) {
        const auto oldest = std::prev(m_blocks.end());
        WriteOut(oldest); // a failure keeps the oldest block cached and dirty
        Drop(oldest);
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

void Cache_t::CheckWritable(std::uint32_t block)
{
    if (m_media.IsReadOnly())
        throw BadFile_t(GLO_HERE, std::string());
    GLO_VERIFY(block <= m_highWaterMark);
}

void Cache_t::StoreFiller(CacheBlock_t& entry) const
{
    std::memset(entry.data.data() + entry.stored, 0xFF, GetBlockSize() - entry.stored);
    entry.stored = GetBlockSize();
}

void Cache_t::MarkWritten(CacheBlock_t& entry, std::uint32_t block)
{
    entry.dirty = true;
    if (block == m_highWaterMark)
        ++m_highWaterMark;
    m_written = true;
}

void Cache_t::ReadBlock(std::uint32_t block, std::uint8_t* destination)
{
    std::memcpy(destination, BlockData(block), GetBlockSize());
}

void Cache_t::ReadBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* destination)
{
    const std::uint32_t size = GetBlockSize();
    const std::uint32_t maxRun = std::max<std::uint32_t>(1, kMaxRunBytes >> m_blockShift);
    // Below the high-water mark a block reads as the medium holds it; the mark itself and
    // cached blocks go the way of ReadBlock.
    const auto direct = [&](std::uint64_t block) {
        return block < m_highWaterMark && !IsCached(static_cast<std::uint32_t>(block));
    };
    for (std::uint32_t i = 0; i < count;) {
        std::uint8_t* out = destination + std::size_t{i} * size;
        const std::uint64_t block = std::uint64_t{first} + i;
        if (!direct(block)) {
            ReadBlock(static_cast<std::uint32_t>(block), out);
            ++i;
            continue;
        }
        std::uint32_t run = 1;
        while (i + run < count && run < maxRun && direct(block + run))
            ++run;
        const std::uint32_t bytes = run * size;
        m_media.Seek(m_partitionOffset + (block << m_blockShift));
        if (m_media.Read(out, bytes) < bytes) {
            // A medium that ends early: block by block, as ever (0xFF past its end, or the failure).
            for (std::uint32_t k = 0; k < run; ++k)
                ReadBlock(static_cast<std::uint32_t>(block + k), out + std::size_t{k} * size);
        } else if (m_xorByte != 0) {
            XorInPlace(out, bytes, m_xorByte);
        }
        i += run;
    }
}

const std::uint8_t* Cache_t::BlockData(std::uint32_t block)
{
    CheckReadable(block);
    CacheBlock_t& entry = GetBlock(block);
    StoreFiller(entry);
    if (block == m_highWaterMark)
        ++m_highWaterMark;
    return entry.data.data();
}

void Cache_t::WriteBlock(std::uint32_t block, const std::uint8_t* source)
{
    CheckWritable(block);
    CacheBlock_t& entry = GetBlock(block, true);
    std::memcpy(entry.data.data(), source, GetBlockSize());
    entry.stored = GetBlockSize();
    MarkWritten(entry, block);
}

void Cache_t::WriteBlocks(std::uint32_t first, std::uint32_t count, const std::uint8_t* source)
{
    const std::uint32_t size = GetBlockSize();
    const std::uint32_t maxRun = std::max<std::uint32_t>(1, kMaxRunBytes >> m_blockShift);
    for (std::uint32_t i = 0; i < count;) {
        const std::uint64_t block = std::uint64_t{first} + i;
        // A run is of blocks wholly on the medium or of blocks wholly beyond its end, which hold
        // nothing to read; a block across the end loads as ever.
        const std::uint64_t mediaEnd = m_media.GetSize();
        const auto beyond = [&](std::uint64_t b) { return m_partitionOffset + (b << m_blockShift) >= mediaEnd; };
        const auto on = [&](std::uint64_t b) { return m_partitionOffset + ((b + 1) << m_blockShift) <= mediaEnd; };
        const bool fresh = beyond(block);
        const auto direct = [&](std::uint64_t b) {
            return b < m_highWaterMark && !IsCached(static_cast<std::uint32_t>(b)) && (fresh ? beyond(b) : on(b));
        };
        std::uint32_t run = 0;
        while (i + run < count && run < maxRun && direct(block + run))
            ++run;
        if (run > 1 && !m_media.IsReadOnly() &&
            WriteRun(static_cast<std::uint32_t>(block), run, source + std::size_t{i} * size, fresh)) {
            i += run;
            continue;
        }
        for (std::uint32_t k = 0; k < std::max<std::uint32_t>(run, 1); ++k)
            WriteBlock(static_cast<std::uint32_t>(block + k), source + std::size_t{i + k} * size);
        i += std::max<std::uint32_t>(run, 1);
    }
}

bool Cache_t::WriteRun(std::uint32_t first, std::uint32_t count, const std::uint8_t* source, bool fresh)
{
    const std::uint32_t size = GetBlockSize();
    const std::uint32_t bytes = count * size;
    const std::uint64_t offset = m_partitionOffset + (std::uint64_t{first} << m_blockShift);
    // The sums of the plain bytes, old and new: what loading each block and writing it back
    // would add to the accumulator. Blocks beyond the end load as 0xFF counting nothing.
    std::uint8_t old = 0;
    if (!fresh) {
        m_oldBytes.resize(bytes);
        m_media.Seek(offset);
        if (m_media.Read(m_oldBytes.data(), bytes) != bytes)
            return false;
        if (m_xorByte != 0)
            XorInPlace(m_oldBytes.data(), bytes, m_xorByte);
        old = ByteSum(m_oldBytes.data(), bytes);
    }
    const std::uint8_t* out = source;
    std::uint8_t written = 0;
    if (m_xorByte != 0) {
        m_outBuffer.resize(bytes);
        written = ByteSum(source, bytes, m_outBuffer.data(), m_xorByte);
        out = m_outBuffer.data();
    } else {
        written = ByteSum(source, bytes);
    }
    SeekToWrite(offset);
    m_media.Write(out, bytes);
    m_accumulator = static_cast<std::uint8_t>(m_accumulator + old - written);
    m_writtenEnd = std::max<std::uint64_t>(m_writtenEnd, offset + bytes);
    m_written = true;
    return true;
}

void Cache_t::WriteBytes(std::uint32_t block, std::uint32_t offset, const std::uint8_t* source, std::uint32_t n,
                         bool whole)
{
    const std::uint32_t size = GetBlockSize();
    GLO_VERIFY(offset <= size && n <= size - offset);
    CheckWritable(block);
    CacheBlock_t& entry = GetBlock(block, whole);
    std::uint8_t* data = entry.data.data();
    if (whole) {
        std::memset(data, 0xFF, offset);
        entry.stored = offset;
    } else if (entry.stored < offset) {
        std::memset(data + entry.stored, 0xFF, offset - entry.stored);
        entry.stored = offset;
    }
    if (source != nullptr) {
        std::memcpy(data + offset, source, n);
        entry.stored = std::max(entry.stored, offset + n);
    } else if (entry.stored > offset) {
        std::memset(data + offset, 0xFF, std::min(n, entry.stored - offset));
    }
    MarkWritten(entry, block);
}

void Cache_t::Flush()
{
    while (!m_blocks.empty()) {
        const auto newest = m_blocks.begin();
        WriteOut(newest);
        Drop(newest);
    }
}

} // namespace dsk
