#pragma once
// The in-memory state of one file of a partition: name, flags, size and block list. It does
// the block arithmetic, takes and gives back blocks of the partition and counts its openers.

#include <cstdint>
#include <string>
#include <vector>

namespace dsk {

class Directory_t;
class PrivPartition_t;
struct DirectoryEntry_t;

class FileBuffer_t {
public:
    // Marks every block of the list used in the partition. owner: the directory flushed when
    // the file changes; none for a partition's root directory file.
    FileBuffer_t(std::string name, Directory_t* owner, PrivPartition_t& partition, bool directory,
                 std::uint32_t size, bool readOnly, std::vector<std::uint16_t> blocks);
    FileBuffer_t(const FileBuffer_t&) = delete;
    FileBuffer_t& operator=(const FileBuffer_t&) = delete;

    // Several readers may share a file; a writer is alone (dsk::FileIsOpen_t).
    void Open(bool forWriting);
    // The last opener of a changed file flushes its directory.
    void Close();
    // n bytes at position; the position becomes the end first. An end past the size is
    // dsk::BadFilePosition_t carrying it.
    void Read(void* destination, std::uint32_t n, std::uint32_t& position);
    // n bytes at position, taking blocks as needed; bytes skipped between the old size and the
    // position read as 0xFF.
    void Write(const void* source, std::uint32_t n, std::uint32_t& position);
    // Cuts the file to newSize (not above the size): the rest of its last block becomes 0xFF and
    // later blocks are given back.
    void Truncate(std::uint32_t newSize);
    void SetReadOnly();
    void ClearReadOnly();
    // Appends count blocks, each the lowest free one; dsk::DiskFull_t when none is left (the
    // blocks taken so far stay). A root directory file grows only by the blocks right after
    // its last one, checked before any is taken (dsk::RootDirFull_t).
    void AllocateBlocks(std::uint32_t count);

    const std::string& GetName() const { return m_name; }
    std::uint32_t GetSize() const { return m_size; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsDirectory() const { return m_directory; }
    bool IsRootDirectoryFile() const { return m_directory && m_name.empty(); }
    bool IsOpen() const { return m_openers != 0; }
    bool IsChanged() const { return m_changed; }
    const std::vector<std::uint16_t>& GetBlocks() const { return m_blocks; }
    std::uint32_t GetBlockSize() const { return m_blockSize; }
    PrivPartition_t& GetPartition() const { return m_partition; }
    // The file as its directory records describe it.
    DirectoryEntry_t Entry() const;

    // Sets the size of a root directory file grown by its directory to whole blocks.
    void SetSizeForDirectory(std::uint32_t size);

private:
    void CheckOpen() const;
    // The blocks holding bytes from..to-1 receive source (or 0xFF when source is null); every
    // block of the range exists. fresh: index of the first block that held no data before.
    void Store(const std::uint8_t* source, std::uint64_t from, std::uint64_t to, std::size_t fresh);
    // How many whole blocks of the file from m_blocks[index] (at byte `at`, before byte `end`)
    // follow each other on the partition: they go as one run.
    std::size_t WholeRun(std::size_t index, std::uint64_t at, std::uint64_t end) const;

    std::string m_name;
    bool m_readOnly;
    bool m_directory;
    std::uint32_t m_size;
    std::vector<std::uint16_t> m_blocks;
    PrivPartition_t& m_partition;
    Directory_t* m_owner;
    bool m_changed = false;
    std::uint32_t m_openers = 0;
    bool m_writer = false;
    std::uint32_t m_blockSize;
};

} // namespace dsk
