#pragma once
// The block cache of one partition: whole blocks, least recently used first out, the image's
// XOR byte applied on the way in and out, and the running sum from which the image's
// checksum byte is adjusted.
//
// Nothing reaches the medium before a dirty block is evicted or the cache is flushed. A block
// that is written back takes the dirty blocks cached right after it on the medium along in the
// same call (they stay cached, now clean), so that a file written in order reaches the medium
// in large pieces. A block whose write-back fails stays cached and dirty, so the caller sees
// the failure and can try again; destroying the cache writes nothing (a failure there could
// not be reported), so the owner flushes first.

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
    // Bytes from here to the end of the block are 0xFF but not stored yet: a block being filled
    // piece by piece is not first filled with 0xFF only to be overwritten.
    std::uint32_t stored = 0;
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
    // Copies count whole blocks from first on out, as ReadBlock of each: the cached ones from the
    // cache, runs of the others straight from the medium in one read each (up to 512 KiB), which
    // leaves them out of the cache: a file read through in large pieces neither costs a medium
    // call per block nor pushes out what the cache holds.
    void ReadBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* destination);
    // The cached bytes of a block, read as by ReadBlock; valid until the block is evicted.
    const std::uint8_t* BlockData(std::uint32_t block);
    // Copies a whole block in and marks it dirty; dsk::BadFile_t on a read-only medium.
    void WriteBlock(std::uint32_t block, const std::uint8_t* source);
    // Copies count whole blocks from first on in, as WriteBlock of each. A run of blocks not
    // cached (up to 512 KiB) goes straight to the medium in one write, after one read of their
    // old bytes (the checksum needs their sums; blocks wholly beyond the end of the medium have
    // none, and the gap before them is filled with 0xFF as a write-back does), and stays out of
    // the cache: a file written in large pieces neither pushes out what the cache holds nor
    // reaches the medium in pieces of the cache's size, nor is copied into the cache and out
    // again. The medium and the checksum end as after WriteBlock of each and a flush.
    void WriteBlocks(std::uint32_t first, std::uint32_t count, const std::uint8_t* source);
    // Copies n bytes in at offset within the block (0xFF bytes when source is null) and marks it
    // dirty, as WriteBlock of the block so patched. whole: the rest of the block becomes 0xFF
    // too, so a block that lies beyond the end of the medium is not read first.
    void WriteBytes(std::uint32_t block, std::uint32_t offset, const std::uint8_t* source, std::uint32_t n,
                    bool whole);

    // Writes back and drops every cached block, newest first. On a failure the blocks not yet
    // written stay cached (and dirty) and the failure reaches the caller.
    void Flush();

    std::uint8_t GetChecksumAccumulator() const { return m_accumulator; }
    bool IsWritten() const { return m_written; }
    // The end of the furthest byte written to the medium, 0 before the first write-back.
    std::uint64_t GetWrittenEnd() const { return m_writtenEnd; }
    std::uint32_t GetBlockSize() const { return std::uint32_t{1} << m_blockShift; }
    bool IsCached(std::uint32_t block) const { return m_index.count(block) != 0; }
    bool HasDirtyBlocks() const;

private:
    using Lru_t = std::list<CacheBlock_t>; // newest first

    // overwritten: the caller replaces every byte, so a block beyond the end of the medium is
    // taken as it would read (0xFF, counting nothing) without reading it.
    CacheBlock_t& GetBlock(std::uint32_t block, bool overwritten = false);
    void CheckReadable(std::uint32_t block);
    void CheckWritable(std::uint32_t block);
    // A new entry for the block with a buffer of the block size; its bytes are the caller's.
    CacheBlock_t NewEntry(std::uint32_t block);
    CacheBlock_t Load(std::uint32_t block, std::uint8_t& sumRead);
    // The run straight to the medium (WriteBlocks); false, with nothing written, when the medium
    // holds fewer of its old bytes than the run covers. fresh: the run lies wholly beyond the end
    // of the medium, so it has no old bytes to read.
    bool WriteRun(std::uint32_t first, std::uint32_t count, const std::uint8_t* source, bool fresh);
    // Positions the medium at offset for a write, filling the gap from its end with 0xFF first.
    void SeekToWrite(std::uint64_t offset);
    // Writes the entry back when it is dirty, with the dirty blocks that follow it on the medium.
    void WriteOut(Lru_t::iterator entry);
    // Drops an entry that is written back (or clean), keeping its buffer for the next load.
    void Drop(Lru_t::iterator entry);
    void MarkWritten(CacheBlock_t& entry, std::uint32_t block);
    // Stores the 0xFF bytes an entry holds only as a count.
    void StoreFiller(CacheBlock_t& entry) const;

    Media_t& m_media;
    std::uint32_t m_capacity;
    std::uint32_t m_highWaterMark;
    std::uint8_t m_blockShift;
    std::uint8_t m_accumulator = 0;
    bool m_written = false;
    std::uint64_t m_writtenEnd = 0;
    std::uint8_t m_xorByte;
    std::uint64_t m_partitionOffset;
    Lru_t m_blocks;
    std::map<std::uint32_t, Lru_t::iterator> m_index;
    std::vector<std::uint8_t> m_spare;      // the buffer of the last dropped block
    std::vector<std::uint8_t> m_outBuffer;  // the bytes of a run, or of a scrambled block
    std::vector<CacheBlock_t*> m_run;       // the blocks of the run being written
    std::vector<std::uint8_t> m_runSums;    // and their byte sums
    std::vector<std::uint8_t> m_oldBytes;   // the old bytes of a run that WriteBlocks writes
};

} // namespace dsk
