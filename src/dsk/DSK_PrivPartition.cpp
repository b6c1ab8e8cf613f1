/*
 * Opens or creates the private file system of one partition, reading and writing its blocks
 * through a cache that starts at the partition's first sector. Opening decodes the header, reads
 * the root directory file's own records, then loads the root and every subdirectory breadth first,
 * claiming each named block in a free bitmap so that a block out of range or named twice rejects
 * the medium. Formatting rewrites the directory blocks and rebuilds the bitmap, and the root
 * accessors assert until it completes. File buffers then go through the checked block calls,
 * AllocateBlock and FreeBlock, which keep the bitmap and its lowest-free hint in step.
 */
#include "dsk/DSK_PrivPartition.h"

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_PartitionParams.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

namespace dsk {

namespace {

constexpr std::uint8_t kRootDirectoryFlags = 3; // directory and read-only

// Reads the header straight from the medium rather than through the cache, because the cache is
// built from the block count and block size that this boot record supplies; a short read or a
// failed Check throws BadStream_t.
BootRecord_t ReadHeader(Media_t& media, std::uint32_t firstLba, std::uint8_t xorByte)
{
    std::uint8_t sector[kSectorSize];
    media.Seek(std::uint64_t{firstLba} * kSectorSize);
    if (media.Read(sector, kSectorSize) != kSectorSize)
        throw BadStream_t(GLO_HERE);
    // A nonzero xorByte is undone on every byte of the sector before the boot record is decoded; 0
    // leaves the bytes as stored.
    if (xorByte != 0)
        for (auto& b : sector)
            b ^= xorByte;
    const BootRecord_t record = BootRecord_t::FromBytes(sector + kBootRecordOffset);
    record.Check();
    return record;
}

// The shift is the block size as a power of two in bytes: for example, exponents 9 and 2 give 11,
// which is blocks of 2048 bytes.
std::uint8_t BlockShift(const BootRecord_t& record)
{
    return static_cast<std::uint8_t>(record.SectorExponent() + record.BlockExponent());
}

// One used record of a directory file, as read.
struct LoadedRecord_t {
    std::string name;
    std::uint8_t part;
    std::uint8_t flags;
    std::uint32_t size;
    std::vector<std::uint16_t> blocks;
};

} // namespace

PrivPartition_t::PrivPartition_t(Media_t& media, std::uint32_t cacheCapacity, const BootRecord_t& bootRecord,
                                 std::uint32_t firstLba, const std::uint8_t* headerSector, std::uint8_t xorByte)
    : m_media(media), m_bootRecord(bootRecord), m_offset(std::uint64_t{firstLba} * kSectorSize),
      m_cache(media, cacheCapacity, bootRecord.BlockCount(), BlockShift(bootRecord), xorByte, m_offset)
{
    // A partition of zero blocks has no block 0 to receive the header sector.
    GLO_VERIFY(bootRecord.BlockCount() > 0);
    // The block is built in a zeroed buffer because WriteBlock takes a whole block: with 2048-byte
    // blocks, the 1536 bytes after the header sector become zero.
    std::vector<std::uint8_t> block(GetBlockSize(), 0);
    std::memcpy(block.data(), headerSector, kSectorSize);
    m_cache.WriteBlock(0, block.data());
}

PrivPartition_t::PrivPartition_t(Media_t& media, std::uint32_t cacheCapacity, std::uint32_t firstLba,
                                 std::uint8_t xorByte)
    : m_media(media), m_bootRecord(ReadHeader(media, firstLba, xorByte)),
      m_offset(std::uint64_t{firstLba} * kSectorSize),
      m_cache(media, cacheCapacity, m_bootRecord.BlockCount(), BlockShift(m_bootRecord), xorByte, m_offset)
{
    // With no header sectors, the directory records would start at byte 0, on top of the header
    // sector itself.
    if (m_bootRecord.BlockCount() == 0 || m_bootRecord.HeaderSectors() == 0)
        throw BadStream_t(GLO_HERE);
    // Block 0 holds the header and the directory's start: a block larger than what the medium
    // holds from the partition's start cannot be a formatted partition.
    if (m_offset + GetBlockSize() > media.GetSize())
        throw BadStream_t(GLO_HERE);

    // The bitmap must start out all free before anything is claimed, because ClaimLoadedBlock
    // treats a block that is already used as one named twice.
    ResetBitmap();
    std::uint32_t rootRecords = 0;
    const DirectoryEntry_t root = ScanRootDirectoryFile(rootRecords);
    // The root file's own blocks are claimed first, so that any other record naming one of them
    // fails in LoadDirectory.
    for (const std::uint16_t block : root.blocks)
        ClaimLoadedBlock(block);
    // Root records are read from the end of the header sectors onward; the count from the scan
    // lets LoadDirectory skip the slots that were already read.
    std::vector<DirectoryEntry_t> entries =
        LoadDirectory(root, std::uint32_t{m_bootRecord.HeaderSectors()} * kSectorSize, rootRecords);

    // Directories below the root, breadth first; every directory file's blocks are claimed
    // before it is read, so a directory cannot be reached twice.
    std::deque<DirectoryEntry_t> pending;
    for (const DirectoryEntry_t& entry : entries)
        if (entry.directory && !entry.name.empty())
            pending.push_back(entry);
    while (!pending.empty()) {
        const DirectoryEntry_t directory = std::move(pending.front());
        pending.pop_front();
        // Subdirectory files have no header, so they are read from byte 0. nullopt marks them as
        // not the root, so their size and blocks are checked first and an empty name is not
        // refused.
        for (DirectoryEntry_t& entry : LoadDirectory(directory, 0, std::nullopt))
            if (entry.directory && !entry.name.empty())
                pending.push_back(std::move(entry));
    }
    m_rootEntries = std::move(entries);
    m_formatted = true;
}

PrivPartition_t::~PrivPartition_t() = default;

// Reads the records just after the header sectors for as long as they are used and have the empty
// name. Each must carry the next part number, and part 0 supplies the flags and the size. The
// cache is read raw here because no block has been claimed yet, and running past the last block
// throws BadStream_t.
DirectoryEntry_t PrivPartition_t::ScanRootDirectoryFile(std::uint32_t& records)
{
    const std::uint32_t blockSize = GetBlockSize();
    const std::uint32_t n = GetBlockCount();
    DirectoryEntry_t root;
    root.directory = true;
    root.readOnly = true;
    std::uint64_t position = std::uint64_t{m_bootRecord.HeaderSectors()} * kSectorSize;
    std::uint32_t part = 0;
    // With 2048-byte blocks and h = 1, parts 0, 1 and 2 lie in block 0 at 512, 1024 and 1536, and
    // part 3 lies at byte 0 of block 1.
    for (;; ++part, position += kDirectoryRecordSize) {
        const std::uint64_t block = position / blockSize;
        if (block >= n)
            throw BadStream_t(GLO_HERE);
        const DirectoryRecord_t record =
            DirectoryRecord_t::FromBytes(m_cache.BlockData(static_cast<std::uint32_t>(block)) + position % blockSize);
        // The first record that is unused or has a name ends the root file's own records.
        if (!record.IsUsed() || !record.GetName().empty())
            break;
        if (record.GetPart() != part)
            throw BadStream_t(GLO_HERE);
        if (part == 0) {
            if ((record.GetFlags() & kRootDirectoryFlags) != kRootDirectoryFlags)
                throw BadStream_t(GLO_HERE);
            root.size = record.GetSize();
        }
        record.AppendBlocks(root.blocks);
    }
    // A partition never formatted has no root directory file; it is refused rather than guessed at.
    if (part == 0)
        throw BadStream_t(GLO_HERE);
    // The records were read from the partition's first blocks, so those must be the file's blocks.
    for (std::size_t i = 0; i < root.blocks.size(); ++i)
        if (root.blocks[i] != i)
            throw BadStream_t(GLO_HERE);
    CheckDirectoryFile(root);
    // position is now just past the last own record, and the file must at least cover those
    // records: h = 1 with three parts needs a size of 2048 or more.
    if (root.size < position)
        throw BadStream_t(GLO_HERE);
    // The part count tells LoadDirectory how many slots to skip.
    records = part;
    return root;
}

// The size must be a whole number of sectors and must fit within the listed blocks: 3 blocks of
// 1024 bytes allow sizes up to 3072 in steps of 512. Every block must also be in range and lie
// entirely on the medium.
void PrivPartition_t::CheckDirectoryFile(const DirectoryEntry_t& file) const
{
    const std::uint64_t blockSize = GetBlockSize();
    if (file.size % kSectorSize != 0 || file.size > file.blocks.size() * blockSize)
        throw BadStream_t(GLO_HERE);
    // Directories are always written whole: a directory block past the end of the medium is damage.
    const std::uint64_t mediaSize = m_media.GetSize();
    for (const std::uint16_t block : file.blocks)
        if (block >= GetBlockCount() || m_offset + (std::uint64_t{block} + 1) * blockSize > mediaSize)
            throw BadStream_t(GLO_HERE);
}

// Gathers the used records from start onward, sorts them by name and then by part, and merges each
// run of parts 0, 1, 2 … of one name into a single entry whose block lists are joined in part
// order.
std::vector<DirectoryEntry_t> PrivPartition_t::LoadDirectory(const DirectoryEntry_t& directoryFile,
                                                             std::uint32_t start,
                                                             std::optional<std::uint32_t> rootRecords)
{
    const bool root = rootRecords.has_value();
    if (!root)
        CheckDirectoryFile(directoryFile);
    const std::uint32_t blockSize = GetBlockSize();
    const std::size_t rootParts = root ? *rootRecords : 0;

    std::vector<LoadedRecord_t> records;
    std::size_t index = 0;
    for (std::uint64_t position = start; position + kDirectoryRecordSize <= directoryFile.size;
         position += kDirectoryRecordSize, ++index) {
        // position is an offset inside the directory file, so position / blockSize indexes the
        // file's own block list, not the partition's block numbers.
        const std::uint16_t block = directoryFile.blocks[position / blockSize];
        const DirectoryRecord_t record =
            DirectoryRecord_t::FromBytes(m_cache.BlockData(block) + position % blockSize);
        if (!record.IsUsed())
            continue;
        // index counts every slot from start, used or not, just as the scan counted consecutive
        // slots, so the first rootParts slots are exactly the ones already read.
        if (root && index < rootParts)
            continue; // the root directory file's own records, read already
        LoadedRecord_t loaded{record.GetName(), record.GetPart(), record.GetFlags(), record.GetSize(), {}};
        // Only the root directory file may have the empty name in the root directory.
        if (root && loaded.name.empty())
            throw BadStream_t(GLO_HERE);
        record.AppendBlocks(loaded.blocks);
        records.push_back(std::move(loaded));
    }
    // The stable sort keeps records that have the same name and part in their order on the medium;
    // each run of one name then has its parts in ascending order.
    std::stable_sort(records.begin(), records.end(), [](const LoadedRecord_t& a, const LoadedRecord_t& b) {
        return a.name != b.name ? a.name < b.name : a.part < b.part;
    });

    std::vector<DirectoryEntry_t> entries;
    if (root)
        entries.push_back(directoryFile);
    for (std::size_t i = 0; i < records.size();) {
        // A run that starts at a nonzero part has lost its part 0: for example, a name that has
        // only part 1.
        if (records[i].part != 0)
            throw BadStream_t(GLO_HERE);
        DirectoryEntry_t entry;
        entry.name = records[i].name;
        entry.size = records[i].size;
        entry.directory = (records[i].flags & 1) != 0;
        entry.readOnly = (records[i].flags & 2) != 0;
        std::uint32_t expected = 0;
        // The run ends at another name or at a second part 0 of the same name, which starts a new
        // entry; parts 0 and 2 fail, because 2 is not the expected 1.
        for (; i < records.size() && records[i].name == entry.name && (expected == 0 || records[i].part != 0);
             ++i, ++expected) {
            if (records[i].part != expected)
                throw BadStream_t(GLO_HERE);
            entry.blocks.insert(entry.blocks.end(), records[i].blocks.begin(), records[i].blocks.end());
        }
        // The size must fit within the blocks gathered: 2 blocks of 1024 bytes allow at most 2048
        // bytes.
        if (entry.size > entry.blocks.size() * std::uint64_t{blockSize})
            throw BadStream_t(GLO_HERE);
        // Blocks are claimed before the duplicate check, so a block that is shared with an earlier
        // entry still throws.
        for (const std::uint16_t block : entry.blocks)
            ClaimLoadedBlock(block);
        // A second entry of the same name is ignored, as the directory does; its blocks stay claimed.
        const bool duplicate = std::any_of(entries.begin(), entries.end(),
                                           [&](const DirectoryEntry_t& e) { return e.name == entry.name; });
        if (!duplicate)
            entries.push_back(std::move(entry));
    }
    return entries;
}

void PrivPartition_t::ClaimLoadedBlock(std::uint32_t block)
{
    if (block >= m_free.size() || !m_free[block])
        throw BadStream_t(GLO_HERE);
    m_free[block] = false;
}

void PrivPartition_t::ResetBitmap()
{
    m_free.assign(GetBlockCount(), true);
    m_firstFree = 0;
}

void PrivPartition_t::FormatForFiles(const std::vector<std::uint32_t>& fileSizes)
{
    Format(PartitionParams_t(fileSizes, GetBlockSize()).directoryBlocks);
}

// Lays the root directory file over blocks 0 to directoryBlocks-1 and rewrites those blocks:
// zeroed header sectors after sector 0, then the file's own records, then default records in every
// other slot.
void PrivPartition_t::Format(std::uint16_t directoryBlocks)
{
    GLO_VERIFY(directoryBlocks != 0);
    const std::uint32_t blockSize = GetBlockSize();
    const std::uint32_t headerBytes = std::uint32_t{m_bootRecord.HeaderSectors()} * kSectorSize;
    const std::uint64_t directoryBytes = std::uint64_t{directoryBlocks} * blockSize;
    // The root file's size is stored in 32 bits, so a directory of more bytes than that is refused
    // as full.
    if (directoryBlocks > GetBlockCount() || directoryBytes > UINT32_MAX)
        throw DiskFull_t(GLO_HERE);

    DirectoryEntry_t root;
    root.directory = true;
    root.readOnly = true;
    root.size = static_cast<std::uint32_t>(directoryBytes);
    for (std::uint32_t b = 0; b < directoryBlocks; ++b)
        root.blocks.push_back(static_cast<std::uint16_t>(b));
    // Own records are the records the root file needs to list its own blocks, and they fill the
    // first slots after the header.
    const std::uint32_t ownRecords = root.RecordCount();
    // The header sectors (their count comes from the medium for an opened partition) and the
    // file's own records must fit in the directory blocks.
    if (headerBytes + std::uint64_t{ownRecords} * kDirectoryRecordSize > directoryBytes)
        throw DiskFull_t(GLO_HERE);

    // Everything written from here on belongs to the new directory; until it is complete the
    // partition counts as not formatted.
    m_rootDirectory.reset();
    // The directory is dropped before the file it reads, in the same order the member declarations
    // give.
    m_rootFile.reset();
    m_formatted = false;
    m_rootEntries.clear();
    ResetBitmap();

    std::vector<std::uint8_t> data(blockSize);
    for (std::uint32_t b = 0; b < directoryBlocks; ++b) {
        const std::uint64_t blockStart = std::uint64_t{b} * blockSize;
        std::uint32_t from = 0;
        if (b == 0) {
            // The header sector written when the partition was created stays as it is.
            if (blockSize == kSectorSize)
                continue;
            // For blocks larger than a sector, block 0 is read first so that its header sector
            // survives when the whole block is written back.
            m_cache.ReadBlock(0, data.data());
            from = kSectorSize;
        }
        for (std::uint32_t at = from; at < blockSize; at += kSectorSize) {
            const std::uint64_t position = blockStart + at;
            // Sectors 1 to h-1 of the header area are written as zero.
            if (position < headerBytes) {
                std::memset(&data[at], 0, kSectorSize);
                continue;
            }
            DirectoryRecord_t record;
            // With h = 2 and 1024-byte blocks, block 1 starts at position 1024, which is slot
            // (1024 - 1024) / 512 = 0, the file's first own record.
            const std::uint64_t slot = (position - headerBytes) / kDirectoryRecordSize;
            if (slot < ownRecords)
                record.Fill(static_cast<std::uint32_t>(slot), root);
            std::memcpy(&data[at], record.Bytes(), kDirectoryRecordSize);
        }
        m_cache.WriteBlock(b, data.data());
    }
    // ResetBitmap freed everything, so the directory blocks are marked used again here.
    for (const std::uint16_t block : root.blocks)
        m_free[block] = false;
    m_rootEntries.push_back(std::move(root));
    m_formatted = true;
}

// Aims for a directory of 240 sectors, rounded up to whole blocks, and lowers the sector target
// while the directory would take more than a tenth of the blocks. With 4-sector blocks and 200
// blocks, 240 sectors is 60 blocks (30%), so c falls to 80, which is 20 blocks (10%).
void PrivPartition_t::FormatDefault()
{
    const std::uint32_t sectorsPerBlock = GetBlockSize() / kSectorSize;
    const auto ceilDiv = [](std::uint32_t a, std::uint32_t b) { return a / b + (a % b != 0 ? 1u : 0u); };
    std::uint32_t c = 240;
    std::uint32_t d = ceilDiv(c, sectorsPerBlock);
    // A partition of fewer than ten blocks has no block to spare for a tenth: it keeps one
    // directory block (grown below to what the directory needs) instead of none.
    while (c > 1 && static_cast<double>(d) / GetBlockCount() > 0.1) {
        --c;
        d = ceilDiv(c, sectorsPerBlock);
    }
    // With blocks of one or two sectors a tenth can be too small for the header sectors and the
    // directory file's own record; take the least that holds them. A partition too small for
    // that is full (Format).
    const std::uint32_t headerSectors = m_bootRecord.HeaderSectors();
    // d grows one block at a time until its sectors hold the header sectors plus the records that
    // a file of d blocks needs for itself.
    while (std::uint64_t{d} * sectorsPerBlock < headerSectors + DirectoryRecord_t::RecordCount(d))
        ++d;
    if (d > 0xFFFF)
        throw DiskFull_t(GLO_HERE);
    Format(static_cast<std::uint16_t>(d));
}

void PrivPartition_t::CheckFormatted() const { GLO_VERIFY(m_formatted); }

Directory_t& PrivPartition_t::GetRootDirectory()
{
    CheckFormatted();
    // The root file buffer is built over the root file's blocks, and the directory is built on it.
    // The file is moved into the member only after the directory holds a reference to it.
    if (!m_rootDirectory) {
        const DirectoryEntry_t& root = m_rootEntries.front();
        auto file = std::make_unique<FileBuffer_t>(root.name, nullptr, *this, true, root.size, true, root.blocks);
        m_rootDirectory = std::make_unique<Directory_t>(*file);
        m_rootFile = std::move(file);
    }
    return *m_rootDirectory;
}

std::uint64_t PrivPartition_t::GetFreeBytes() const
{
    CheckFormatted();
    // Counts bitmap bits, so blocks cut off by SetBlockCount count as neither free nor used.
    return static_cast<std::uint64_t>(std::count(m_free.begin(), m_free.end(), true)) * GetBlockSize();
}

std::uint64_t PrivPartition_t::GetUsedBytes() const
{
    CheckFormatted();
    return static_cast<std::uint64_t>(std::count(m_free.begin(), m_free.end(), false)) * GetBlockSize();
}

std::string PrivPartition_t::GetLabel() const { return m_bootRecord.GetLabel(); }

bool PrivPartition_t::IsBlockFree(std::uint32_t block) const
{
    GLO_VERIFY(block < m_free.size());
    return m_free[block];
}

void PrivPartition_t::CheckUsedBlock(std::uint32_t block) const
{
    GLO_VERIFY(block < GetBlockCount() && block < m_free.size() && !m_free[block]);
}

void PrivPartition_t::ReadBlock(std::uint32_t block, std::uint8_t* destination)
{
    CheckUsedBlock(block);
    m_cache.ReadBlock(block, destination);
}

void PrivPartition_t::ReadBlocks(std::uint32_t first, std::uint32_t count, std::uint8_t* destination)
{
    // The loop counts in 64 bits, so first + count cannot wrap when first is near the top of the
    // 32-bit range.
    for (std::uint64_t block = first; block < std::uint64_t{first} + count; ++block)
        CheckUsedBlock(static_cast<std::uint32_t>(block));
    // Every block is checked before any is read, so a bad block in the range stops the whole call.
    m_cache.ReadBlocks(first, count, destination);
}

const std::uint8_t* PrivPartition_t::BlockData(std::uint32_t block)
{
    CheckUsedBlock(block);
    return m_cache.BlockData(block);
}

void PrivPartition_t::WriteBlock(std::uint32_t block, const std::uint8_t* source)
{
    CheckUsedBlock(block);
    m_cache.WriteBlock(block, source);
}

void PrivPartition_t::WriteBlocks(std::uint32_t first, std::uint32_t count, const std::uint8_t* source)
{
    for (std::uint64_t block = first; block < std::uint64_t{first} + count; ++block)
        CheckUsedBlock(static_cast<std::uint32_t>(block));
    m_cache.WriteBlocks(first, count, source);
}

void PrivPartition_t::WriteBytes(std::uint32_t block, std::uint32_t offset, const std::uint8_t* source,
                                 std::uint32_t n, bool whole)
{
    CheckUsedBlock(block);
    m_cache.WriteBytes(block, offset, source, n, whole);
}

std::uint16_t PrivPartition_t::AllocateBlock()
{
    // The search starts at the hint, clamped because SetBlockCount can shrink the bitmap below it.
    const auto found =
        std::find(m_free.begin() + static_cast<std::ptrdiff_t>(std::min(m_firstFree, m_free.size())), m_free.end(), true);
    // The hint moves to the block found, or to the end when none is free; only FreeBlock lowers it
    // again.
    m_firstFree = static_cast<std::size_t>(found - m_free.begin());
    if (found == m_free.end())
        throw DiskFull_t(GLO_HERE);
    *found = false;
    return static_cast<std::uint16_t>(found - m_free.begin());
}

void PrivPartition_t::MarkBlockUsed(std::uint32_t block)
{
    GLO_VERIFY(block < GetBlockCount() && block < m_free.size());
    m_free[block] = false;
}

void PrivPartition_t::FreeBlock(std::uint32_t block)
{
    CheckUsedBlock(block);
    m_cache.WriteBytes(block, 0, nullptr, GetBlockSize(), true);
    m_free[block] = true;
    // Lowering the hint lets the freed block be found first, which keeps handing out the lowest
    // number first.
    m_firstFree = std::min<std::size_t>(m_firstFree, block);
}

void PrivPartition_t::Flush() { m_cache.Flush(); }

void PrivPartition_t::SetBlockCount(std::uint16_t count)
{
    GLO_VERIFY(count <= GetBlockCount());
    m_bootRecord.SetBlockCount(count);
    // Resizing drops the bits above count, and the hint is clamped where it is used.
    m_free.resize(count);
}

const DirectoryEntry_t& PrivPartition_t::GetRootDirectoryFile() const
{
    CheckFormatted();
    // The first entry is the root directory file, whether the partition was formatted or opened.
    return m_rootEntries.front();
}

const std::vector<DirectoryEntry_t>& PrivPartition_t::GetRootEntries() const
{
    CheckFormatted();
    return m_rootEntries;
}

} // namespace dsk
