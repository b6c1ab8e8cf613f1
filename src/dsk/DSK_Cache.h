#pragma once
// The block cache of one partition: whole blocks, least recently used first out, the image's
// XOR byte applied on the way in and out, and the running sum from which the image's
// checksum byte is adjusted.
//
// Nothing reaches the medium before a dirty block is evicted or the cache is flushed. A block
// whose write-back fails stays cached and dirty, so the caller sees the failure and can try
// again; destroying the cache writes nothing (a failure there could not be reported), so the
// owner flushes first.

#include "dsk/DSK_Media.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace dsk {

struct CacheBlock_t {
    std::uint32_t block = 0;
    std::uint64_t offset = 0; // byte offset on the medium
    bool dirty = false;
    std::uint8_t sumDelta = 0; // minus the byte sum the medium will hold once this block is dropped
    std::vector<std::uint8_t> data;
};

class Cache_t {
public:
    // blockCount: the blocks that exist (the partition's block count); blockShift: log2 of the
    // block size in bytes; partitionOffset: byte offset of the partition on the medium.
    Cache_t(Media_t& media, std::uint32_t capacity, std::uint32_t blockCount, std::uint8_t blockShift,
            std::uint8_t xorByte, std::uint64_t partitionOffset);
    Cache_t(const Cache_t&) = delete;
    Cache_t& operator=(const Cache_t&) = delete;
    ~Cache_t();

    // Copies a whole block out. A read-only medium raises dsk::BadFile_t for the block just past
    // the last that exists, and dsk::BadStream_t for a block that lies beyond its end.
    void ReadBlock(std::uint32_t block, std::uint8_t* destination);
    // The cached bytes of a block, read as by ReadBlock; valid until the block is evicted.
    const std::uint8_t* BlockData(std::uint32_t block);
    // Copies a whole block in and marks it dirty; dsk::BadFile_t on a read-only medium.
    void WriteBlock(std::uint32_t block, const std::uint8_t* source);

    // Writes back and drops every cached block, newest first. On a failure the blocks not yet
    // written stay cached (and dirty) and the failure reaches the caller.
    void Flush();

    std::uint8_t GetChecksumAccumulator() const { return m_accumulator; }
    bool IsWritten() const { return m_written; }
    std::uint32_t GetBlockSize() const { return std::uint32_t{1} << m_blockShift; }
    bool IsCached(std::uint32_t block) const { return m_index.count(block) != 0; }
    bool HasDirtyBlocks() const;

private:
    using Lru_t = std::list<CacheBlock_t>; // newest first

    CacheBlock_t& GetBlock(std::uint32_t block);
    void CheckReadable(std::uint32_t block);
    CacheBlock_t Load(std::uint32_t block, std::uint8_t& sumRead);
    void WriteOut(CacheBlock_t& entry);

    Media_t& m_media;
    std::uint32_t m_capacity;
    std::uint32_t m_highWaterMark;
    std::uint8_t m_blockShift;
    std::uint8_t m_accumulator = 0;
    bool m_written = false;
    std::uint8_t m_xorByte;
    std::uint64_t m_partitionOffset;
    Lru_t m_blocks;
    std::map<std::uint32_t, Lru_t::iterator> m_index;
};

} // namespace dsk
