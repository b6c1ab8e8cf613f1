#pragma once
// The private file system of one partition: a flat root directory of 512-byte records,
// files as lists of 16-bit block numbers and a free-block bitmap rebuilt on opening.
//
// Layout of N blocks of B bytes, numbered from the partition's first sector:
//   block 0, sector 0          header sector, boot record at 64 (for partition 0: the first image sector)
//   sectors 1 .. h-1           zero (h = boot record +0); a data card keeps its bad-block table there
//   sectors h .. D*B/512 - 1   directory records, the root directory file's own records first
//   blocks D .. N-1            file data, handed out lowest number first
// Blocks 0..D-1 form the root directory file: empty name, directory and read-only, size D*B.

#include "dsk/DSK_BootRecord.h"
#include "dsk/DSK_Cache.h"
#include "dsk/DSK_DirectoryRecord.h"
#include "dsk/DSK_Media.h"
#include "dsk/DSK_Partition.h"
#include "glo/GLO_NonCopyable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dsk {

class Directory_t;
class FileBuffer_t;

class PrivPartition_t final : public Partition_t, private glo::NonCopyable_t {
public:
    // A new partition: writes its block 0 (the header sector, then zeros) through the cache.
    // Nothing else exists until it is formatted.
    PrivPartition_t(Media_t& media, std::uint32_t cacheCapacity, const BootRecord_t& bootRecord,
                    std::uint32_t firstLba, const std::uint8_t* headerSector, std::uint8_t xorByte);
    // An existing partition: reads and checks its header, its root directory and every
    // directory below it (dsk::BadStream_t: the object is not created).
    PrivPartition_t(Media_t& media, std::uint32_t cacheCapacity, std::uint32_t firstLba, std::uint8_t xorByte);
    // Frees the cache without writing: call Flush first to keep what was written.
    ~PrivPartition_t();

    void FormatForFiles(const std::vector<std::uint32_t>& fileSizes) override;
    void Format(std::uint16_t directoryBlocks) override;
    void FormatDefault() override;
    // Built from the records on first use.
    Directory_t& GetRootDirectory() override;
    std::uint64_t GetFreeBytes() const override;
    std::uint64_t GetUsedBytes() const override;
    std::string GetLabel() const override;

    // Block access for file buffers; the block must be in range and used.
    void ReadBlock(std::uint32_t block, std::uint8_t* destination);
    const std::uint8_t* BlockData(std::uint32_t block);
    // count whole blocks from first on, each in range and used (dsk::Cache_t::ReadBlocks).
    void ReadBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* destination);
    void WriteBlock(std::uint32_t block, const std::uint8_t* source);
    // count whole blocks from first on, each in range and used (dsk::Cache_t::WriteBlocks).
    void WriteBlocks(std::uint32_t first, std::uint32_t count, const std::uint8_t* source);
    // n bytes at offset within the block (0xFF when source is null); whole: the rest of the
    // block becomes 0xFF too (dsk::Cache_t::WriteBytes).
    void WriteBytes(std::uint32_t block, std::uint32_t offset, const std::uint8_t* source, std::uint32_t n,
                    bool whole);
    // The lowest free block, now used; dsk::DiskFull_t when none is free.
    std::uint16_t AllocateBlock();
    void MarkBlockUsed(std::uint32_t block);
    // Overwrites the block with 0xFF through the cache, then marks it free.
    void FreeBlock(std::uint32_t block);

    // Writes every cached block back to the medium; failures reach the caller.
    void Flush();

    bool IsFormatted() const { return m_formatted; }
    bool IsBlockFree(std::uint32_t block) const;
    std::uint32_t GetBlockSize() const { return m_bootRecord.BlockSize(); }
    std::uint32_t GetBlockCount() const { return m_bootRecord.BlockCount(); }
    const BootRecord_t& GetBootRecord() const { return m_bootRecord; }
    // Lowers the block count (the image shrinks its last partition); the blocks cut off leave
    // the bitmap, so they are never handed out again.
    void SetBlockCount(std::uint16_t count);
    Cache_t& GetCache() { return m_cache; }

    // The root directory file, and the root directory's files as their records describe them
    // (the root directory file first); valid once formatted or opened.
    const DirectoryEntry_t& GetRootDirectoryFile() const;
    const std::vector<DirectoryEntry_t>& GetRootEntries() const;

private:
    void CheckFormatted() const;
    void CheckUsedBlock(std::uint32_t block) const;
    void ResetBitmap();
    // Claims a block named by the records on the medium: in range and not claimed before.
    void ClaimLoadedBlock(std::uint32_t block);
    // The root directory file's own records, read from the first blocks; `records` is their count.
    DirectoryEntry_t ScanRootDirectoryFile(std::uint32_t& records);
    // The files a directory's records describe, their blocks claimed; for the root directory
    // (rootRecords given) the root directory file comes first and its own records are skipped.
    std::vector<DirectoryEntry_t> LoadDirectory(const DirectoryEntry_t& directoryFile, std::uint32_t start,
                                                std::optional<std::uint32_t> rootRecords);
    void CheckDirectoryFile(const DirectoryEntry_t& file) const;

    Media_t& m_media;
    BootRecord_t m_bootRecord;
    std::uint64_t m_offset;
    Cache_t m_cache;
    std::vector<bool> m_free; // one bit per block, true = free
    std::size_t m_firstFree = 0; // every block below it is used
    bool m_formatted = false;
    std::vector<DirectoryEntry_t> m_rootEntries;
    // After the cache: both go before it. The directory goes before the file it reads.
    std::unique_ptr<FileBuffer_t> m_rootFile;
    std::unique_ptr<Directory_t> m_rootDirectory;
};

} // namespace dsk
