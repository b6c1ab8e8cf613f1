/*
 * Maps the bytes of one file onto a list of 16-bit block numbers of its partition. Reads and
 * writes walk that list: runs of whole blocks numbered in a row go to the partition in one call,
 * and partial blocks are copied or patched one at a time. Blocks are taken from and given back to
 * the partition. The owning directory writes out changes to the size, the block list or the flags,
 * either on the last close or, for the read-only flag, at once.
 */
#include "dsk/DSK_FileBuffer.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_DirectoryRecord.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dsk {

namespace {

constexpr std::uint64_t kMaxFileSize = std::numeric_limits<std::uint32_t>::max();
// 255 records of 240 block numbers each.
constexpr std::size_t kMaxFileBlocks = 255 * kBlocksPerRecord;

std::uint32_t Clamp32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min(value, kMaxFileSize));
}

} // namespace

FileBuffer_t::FileBuffer_t(std::string name, Directory_t* owner, PrivPartition_t& partition, bool directory,
                           std::uint32_t size, bool readOnly, std::vector<std::uint16_t> blocks)
    : m_name(std::move(name)), m_readOnly(readOnly), m_directory(directory), m_size(size),
      m_blocks(std::move(blocks)), m_partition(partition), m_owner(owner), m_blockSize(partition.GetBlockSize())
{
    // The block list must be long enough to hold the size; each of its blocks is then marked used
    // in the partition.
    GLO_VERIFY(std::uint64_t{m_size} <= std::uint64_t{m_blockSize} * m_blocks.size());
    for (const std::uint16_t block : m_blocks)
        m_partition.MarkBlockUsed(block);
}

DirectoryEntry_t FileBuffer_t::Entry() const
{
    DirectoryEntry_t entry;
    entry.name = m_name;
    entry.directory = m_directory;
    entry.readOnly = m_readOnly;
    entry.size = m_size;
    entry.blocks = m_blocks;
    return entry;
}

void FileBuffer_t::CheckOpen() const
{
    if (m_openers == 0)
        throw FileNotOpen_t(GLO_HERE, m_name);
}

void FileBuffer_t::Open(bool forWriting)
{
    // The first opener decides whether the file is being written. After that, any opener that is a
    // writer, or that meets a writer, is refused. Two readers can share the file; a reader
    // followed by a writer, or a writer followed by anyone, gets FileIsOpen_t.
    if (m_openers == 0) {
        if (m_readOnly && forWriting)
            throw BadFile_t(GLO_HERE, m_name);
        m_writer = forWriting;
    } else if (m_writer || forWriting) {
        throw FileIsOpen_t(GLO_HERE, m_name);
    }
    ++m_openers;
}

void FileBuffer_t::Close()
{
    CheckOpen();
    --m_openers;
    if (m_openers == 0 && m_changed && m_owner != nullptr) {
        // The flag stays set when the flush fails, so that the next close tries again.
        m_owner->Flush();
        m_changed = false;
    }
}

void FileBuffer_t::Read(void* destination, std::uint32_t n, std::uint32_t& position)
{
    CheckOpen();
    if (n == 0)
        return;
    const std::uint64_t start = position;
    const std::uint64_t end = start + n;
    position = Clamp32(end);
    if (end > m_size)
        throw BadFilePosition_t(GLO_HERE, m_name, Clamp32(end));

    auto* out = static_cast<std::uint8_t*>(destination);
    const std::uint64_t B = m_blockSize;
    std::uint64_t at = start;
    // Example with blocks of 256, start 100 and n 700. Bytes 100..255 are copied from the cached
    // block; bytes 256..767 go as one run of two blocks if those are numbered in a row; bytes
    // 768..799 are copied singly.
    while (at < end) {
        const std::size_t index = static_cast<std::size_t>(at / B);
        const std::uint64_t offset = at % B;
        const std::uint64_t count = std::min(B - offset, end - at);
        const std::uint16_t block = m_blocks[index];
        if (count < B) {
            std::memcpy(out, m_partition.BlockData(block) + offset, static_cast<std::size_t>(count));
            out += count;
            at += count;
            continue;
        }
        const std::size_t run = WholeRun(index, at, end);
        m_partition.ReadBlocks(block, static_cast<std::uint32_t>(run), out);
        out += run * B;
        at += run * B;
    }
}

std::size_t FileBuffer_t::WholeRun(std::size_t index, std::uint64_t at, std::uint64_t end) const
{
    const std::uint64_t B = m_blockSize;
    const std::uint16_t block = m_blocks[index];
    std::size_t run = 1;
    // The run stops before a block that would reach past end, at the end of the list, or at the
    // first block not numbered one above the one before it.
    while (at + (run + 1) * B <= end && index + run < m_blocks.size() && m_blocks[index + run] == block + run)
        ++run;
    return run;
}

void FileBuffer_t::Store(const std::uint8_t* source, std::uint64_t from, std::uint64_t to, std::size_t fresh)
{
    const std::uint64_t B = m_blockSize;
    std::uint64_t at = from;
    while (at < to) {
        const std::size_t index = static_cast<std::size_t>(at / B);
        const auto offset = static_cast<std::uint32_t>(at % B);
        const auto count = static_cast<std::uint32_t>(std::min(B - offset, to - at));
        const std::uint16_t block = m_blocks[index];
        // Only data goes by whole runs. A fill (null source) and every partial block go through
        // WriteBytes.
        if (count == B && source != nullptr) {
            const std::size_t run = WholeRun(index, at, to);
            m_partition.WriteBlocks(block, static_cast<std::uint32_t>(run), source);
            source += run * B;
            at += run * B;
            continue;
        }
        // A block that held no data of the file starts as 0xFF rather than whatever the medium
        // held there; one that did is patched where it is cached.
        m_partition.WriteBytes(block, offset, source, count, index >= fresh);
        if (source != nullptr)
            source += count;
        at += count;
    }
}

void FileBuffer_t::Write(const void* source, std::uint32_t n, std::uint32_t& position)
{
    CheckOpen();
    if (n == 0)
        return;
    const std::uint64_t start = position;
    const std::uint64_t end = start + n;
    if (end > kMaxFileSize)
        throw BadFilePosition_t(GLO_HERE, m_name, Clamp32(end));
    position = static_cast<std::uint32_t>(end);

    const std::uint64_t B = m_blockSize;
    // Blocks needed, rounded up: an end of 800 with blocks of 256 needs 4.
    const std::uint64_t needed = (end + B - 1) / B;
    if (needed > m_blocks.size())
        AllocateBlocks(static_cast<std::uint32_t>(needed - m_blocks.size()));

    // fresh counts the blocks that already hold data. With a size of 100, start 600 and blocks of
    // 256, fresh is 1. The gap fill patches block 0 from byte 100 and starts blocks 1 and 2 as
    // 0xFF. fresh then becomes 3, so the write into block 2 patches it instead of clearing it
    // again.
    std::size_t fresh = static_cast<std::size_t>((std::uint64_t{m_size} + B - 1) / B);
    if (start > m_size) {
        Store(nullptr, m_size, start, fresh);
        fresh = static_cast<std::size_t>((start + B - 1) / B);
    }
    Store(static_cast<const std::uint8_t*>(source), start, end, fresh);
    // Overwriting inside the size leaves m_changed alone. The directory record holds only the
    // name, the flags, the size and the block list, and AllocateBlocks already flags new blocks.
    if (end > m_size) {
        m_size = static_cast<std::uint32_t>(end);
        m_changed = true;
    }
}

void FileBuffer_t::Truncate(std::uint32_t newSize)
{
    CheckOpen();
    if (m_readOnly)
        throw BadFile_t(GLO_HERE, m_name);
    GLO_VERIFY(newSize <= m_size);
    if (newSize == m_size)
        return;
    const std::uint64_t B = m_blockSize;
    // With blocks of 256 and a new size of 300, bytes 44..255 of block 1 become 0xFF and the
    // blocks from index 2 on are freed. A new size of 0 skips this step and frees every block.
    if (newSize % B != 0) {
        const std::size_t index = static_cast<std::size_t>(newSize / B);
        const auto offset = static_cast<std::uint32_t>(newSize % B);
        m_partition.WriteBytes(m_blocks[index], offset, nullptr, static_cast<std::uint32_t>(B) - offset, false);
    }
    const std::size_t keep = static_cast<std::size_t>((std::uint64_t{newSize} + B - 1) / B);
    while (m_blocks.size() > keep) {
        m_partition.FreeBlock(m_blocks.back());
        m_blocks.pop_back();
        m_changed = true;
    }
    m_size = newSize;
    m_changed = true;
}

void FileBuffer_t::SetReadOnly()
{
    // The flag is part of the directory record, so a change is flushed at once, and it is refused
    // while the file is open.
    if (IsOpen())
        throw FileIsOpen_t(GLO_HERE, m_name);
    if (m_readOnly)
        return;
    m_readOnly = true;
    if (m_owner != nullptr)
        m_owner->Flush();
}

void FileBuffer_t::ClearReadOnly()
{
    if (IsOpen())
        throw FileIsOpen_t(GLO_HERE, m_name);
    if (!m_readOnly)
        return;
    m_readOnly = false;
    if (m_owner != nullptr)
        m_owner->Flush();
}

void FileBuffer_t::AllocateBlocks(std::uint32_t count)
{
    if (count == 0)
        return;
    // The limit counts the blocks the file would have afterwards, not only the new ones.
    if (m_blocks.size() + count > kMaxFileBlocks)
        throw DiskFull_t(GLO_HERE);
    if (IsRootDirectoryFile()) {
        // Its records are read from the partition's first blocks, so it grows only into the
        // blocks that follow it; nothing is taken unless all of them are free.
        const std::uint64_t first = m_blocks.size();
        // A root directory file holding blocks 0..2 and asked for 2 more needs blocks 3 and 4 to
        // be free. The lowest-free allocation below should then hand out exactly those, which the
        // check in the loop asserts.
        for (std::uint64_t block = first; block < first + count; ++block)
            if (block >= m_partition.GetBlockCount() || !m_partition.IsBlockFree(static_cast<std::uint32_t>(block)))
                throw RootDirFull_t(GLO_HERE);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t block = m_partition.AllocateBlock();
        if (IsRootDirectoryFile())
            GLO_VERIFY(block == m_blocks.size());
        m_blocks.push_back(block);
        m_changed = true;
    }
}

void FileBuffer_t::SetSizeForDirectory(std::uint32_t size)
{
    GLO_VERIFY(m_directory && std::uint64_t{size} <= std::uint64_t{m_blockSize} * m_blocks.size());
    if (size != m_size)
        m_changed = true;
    m_size = size;
}

} // namespace dsk
