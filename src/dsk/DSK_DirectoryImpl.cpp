/*
 * Loads a directory's 512-byte records into file buffers and writes them back whole. Load reads
 * every used record, sorts the records by name and part, and joins each name's parts into one
 * block list. It checks that list against the partition, builds a FileBuffer_t per file and loads
 * each sub-directory one level deeper. m_owned holds the buffers, and m_files maps normalized
 * names to them, plus the root directory file under the empty name. FindFile, FindSubDirectory and
 * CreateFile look names up there. Flush sizes and allocates the directory file first, then
 * serializes every entry of m_files in name order and writes them in one call.
 */
#include "dsk/DSK_DirectoryImpl.h"

#include "dsk/DSK_DirectoryRecord.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dsk {

namespace {

// One used record as read, before its name is normalized.
struct Record_t {
    std::string name;
    std::uint8_t part;
    std::uint8_t flags;
    std::uint32_t size;
    std::vector<std::uint16_t> blocks;
};

// Closes a directory file opened for the length of a load or flush, whatever happens.
class OpenFile_t {
public:
    OpenFile_t(FileBuffer_t& file, bool forWriting) : m_file(file) { m_file.Open(forWriting); }
    OpenFile_t(const OpenFile_t&) = delete;
    OpenFile_t& operator=(const OpenFile_t&) = delete;
    // While an exception is already unwinding, a failing Close is swallowed so that it cannot end
    // the program. On a normal exit its failure propagates, which is why the destructor is
    // noexcept(false).
    ~OpenFile_t() noexcept(false)
    {
        if (m_open) {
            m_open = false;
            if (std::uncaught_exceptions() > 0) {
                try {
                    m_file.Close();
                } catch (...) {
                }
            } else {
                m_file.Close();
            }
        }
    }
    // Closing explicitly at the end of a load or flush lets a close failure reach the caller on
    // the normal path. It also clears m_open, so the destructor then does nothing.
    void Close()
    {
        m_open = false;
        m_file.Close();
    }

private:
    FileBuffer_t& m_file;
    bool m_open = true;
};

// Rounds up, for example CeilDiv(6656, 4096) is 2.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

} // namespace

DirectoryImpl_t::DirectoryImpl_t(Directory_t& owner, FileBuffer_t& directoryFile, unsigned depth)
    : m_owner(owner), m_file(directoryFile)
{
    Load(depth);
}

DirectoryImpl_t::~DirectoryImpl_t() = default;

bool DirectoryImpl_t::IsRoot() const { return m_file.IsRootDirectoryFile(); }

void DirectoryImpl_t::Load(unsigned depth)
{
    // A directory's length must be a whole number of records, and a file that is not a directory
    // is refused by name.
    if (!m_file.IsDirectory() || m_file.GetSize() % kDirectoryRecordSize != 0)
        throw BadFile_t(GLO_HERE, m_file.GetName());
    if (depth > kMaxDepth)
        throw BadStream_t(GLO_HERE);
    PrivPartition_t& partition = m_file.GetPartition();
    // The root directory file lists itself under the empty name, so it appears in iteration and
    // Flush writes its own record.
    if (IsRoot())
        m_files.emplace(std::string(), &m_file);
    if (m_file.GetSize() == 0)
        return;

    // In the root directory file the records start after the partition's header sectors: with H
    // header sectors the first record sits at H times kSectorSize. In any other directory they
    // start at byte 0.
    const std::uint32_t start = IsRoot() ? std::uint32_t{partition.GetBootRecord().HeaderSectors()} * kSectorSize : 0;
    std::vector<Record_t> records;
    {
        OpenFile_t open(m_file, false);
        std::uint8_t bytes[kDirectoryRecordSize];
        for (std::uint32_t position = start; position < m_file.GetSize();) {
            m_file.Read(bytes, kDirectoryRecordSize, position);
            const DirectoryRecord_t record = DirectoryRecord_t::FromBytes(bytes);
            if (!record.IsUsed())
                continue;
            Record_t loaded{record.GetName(), record.GetPart(), record.GetFlags(), record.GetSize(), {}};
            record.AppendBlocks(loaded.blocks);
            records.push_back(std::move(loaded));
        }
        open.Close();
    }
    // Stable sorting keeps records of equal name and part in file order, so of two copies the
    // earlier one comes first.
    std::stable_sort(records.begin(), records.end(), [](const Record_t& a, const Record_t& b) {
        return a.name != b.name ? a.name < b.name : a.part < b.part;
    });

    const std::uint64_t blockSize = m_file.GetBlockSize();
    for (std::size_t i = 0; i < records.size();) {
        const Record_t& first = records[i];
        if (first.part != 0)
            throw BadStream_t(GLO_HERE);
        std::vector<std::uint16_t> blocks;
        std::uint8_t expected = 0;
        std::size_t j = i;
        // A group is one name's run of parts, and a second part 0 of the same name ends it and
        // starts another. For example, records A/0, A/0, A/1 sort into that order and give the
        // groups [A/0] and [A/0, A/1]; the second is dropped below as a duplicate. Parts must
        // count 0, 1, 2 without gaps, and a group not starting at part 0 is damage.
        for (; j < records.size() && records[j].name == first.name && (j == i || records[j].part != 0); ++j, ++expected) {
            if (records[j].part != expected)
                throw BadStream_t(GLO_HERE);
            blocks.insert(blocks.end(), records[j].blocks.begin(), records[j].blocks.end());
        }
        // Name, flags and size come from part 0, the group's first record.
        const Record_t group = records[i];
        i = j;

        if (group.name.empty() && IsRoot())
            continue; // the root directory file itself, entered above
        const std::string name = NormalizeFileName(group.name);
        if (name.empty())
            throw BadStream_t(GLO_HERE);
        if (m_files.count(name) != 0)
            continue; // the first entry of a name stays
        // The stated size must fit in the joined blocks: 3 blocks of 4096 bytes allow at most
        // 12288 bytes.
        if (group.size > blocks.size() * blockSize)
            throw BadStream_t(GLO_HERE);
        for (const std::uint16_t block : blocks)
            if (block >= partition.GetBlockCount())
                throw BadStream_t(GLO_HERE);
        const bool directory = (group.flags & 1) != 0;
        const bool readOnly = (group.flags & 2) != 0;
        auto buffer = std::make_unique<FileBuffer_t>(name, &m_owner, partition, directory, group.size, readOnly,
                                                     std::move(blocks));
        FileBuffer_t& inserted = *buffer;
        m_owned.emplace(name, std::move(buffer));
        m_files.emplace(name, &inserted);
        // Each sub-directory is loaded at once, one level deeper, so nesting past kMaxDepth fails
        // the whole load.
        if (directory)
            m_subDirectories.emplace(name, std::unique_ptr<Directory_t>(new Directory_t(inserted, depth + 1)));
    }
}

FileBuffer_t* DirectoryImpl_t::FindFile(const std::string& name) const
{
    const auto found = m_files.find(NormalizeFileName(name));
    return found == m_files.end() ? nullptr : found->second;
}

Directory_t* DirectoryImpl_t::FindSubDirectory(const std::string& name) const
{
    const auto found = m_subDirectories.find(NormalizeFileName(name));
    return found == m_subDirectories.end() ? nullptr : found->second.get();
}

FileBuffer_t& DirectoryImpl_t::CreateFile(const std::string& name, bool directory)
{
    // A read-only directory file refuses new entries unless its name is empty, which is the form
    // Fill treats as the root directory file's own record.
    if (m_file.IsReadOnly() && !m_file.GetName().empty())
        throw BadFile_t(GLO_HERE, m_file.GetName());
    const std::string normalized = NormalizeFileName(name);
    if (normalized.empty())
        throw BadFileName_t(GLO_HERE, name);
    const auto existing = m_files.find(normalized);
    // An existing name creates nothing, whatever the directory flag asks for. The records are
    // still rewritten and the existing buffer is returned.
    if (existing != m_files.end()) {
        Flush();
        return *existing->second;
    }
    auto buffer =
        std::make_unique<FileBuffer_t>(name, &m_owner, m_file.GetPartition(), directory, 0, false,
                                       std::vector<std::uint16_t>());
    FileBuffer_t& created = *buffer;
    m_owned.emplace(normalized, std::move(buffer));
    m_files.emplace(normalized, &created);
    // The new entry is already in both maps so that Flush writes it. On failure it is removed
    // again, first from the map holding the raw pointer, then from the owning map, which destroys
    // the buffer.
    try {
        Flush();
    } catch (...) {
        m_files.erase(normalized);
        m_owned.erase(normalized);
        throw;
    }
    return created;
}

void DirectoryImpl_t::Flush()
{
    const bool root = IsRoot();
    const std::uint64_t blockSize = m_file.GetBlockSize();
    const std::uint64_t start =
        root ? std::uint64_t{m_file.GetPartition().GetBootRecord().HeaderSectors()} * kSectorSize : 0;

    // The room the records need, taken before anything is written.
    std::uint64_t otherRecords = 0;
    // The root directory file sits in its own m_files. Its records are left out here because their
    // number depends on the block count being worked out below.
    for (const auto& [name, file] : m_files)
        if (file != &m_file)
            otherRecords += DirectoryRecord_t::RecordCount(file->GetBlocks().size());
    std::uint64_t blocks = m_file.GetBlocks().size();
    std::uint64_t end = 0;
    // Loops until the size settles, because more blocks can need more records for the root's own
    // entry, which can need more blocks. Example with start 1024, 10 other records, no blocks and
    // 4096-byte blocks: 1 own record gives end 6656, which needs 2 blocks; with 2 blocks there is
    // still 1 record, so the loop stops. A non-root directory's own record lives in its parent, so
    // ownRecords stays 0.
    for (;;) {
        const std::uint64_t ownRecords = root ? DirectoryRecord_t::RecordCount(blocks) : 0;
        end = start + (otherRecords + ownRecords) * kDirectoryRecordSize;
        const std::uint64_t needed = CeilDiv(end, blockSize);
        if (needed <= blocks)
            break;
        blocks = needed;
    }
    // Sizes and positions are 32-bit, so records ending past UINT32_MAX count as a full disk, and
    // this is found before any block is taken.
    if (end > UINT32_MAX)
        throw DiskFull_t(GLO_HERE);
    if (blocks > m_file.GetBlocks().size())
        m_file.AllocateBlocks(static_cast<std::uint32_t>(blocks - m_file.GetBlocks().size()));
    // A root directory file always fills its blocks, the slots after the records left unused.
    std::uint64_t size = end;
    if (root) {
        // The root never shrinks: its size is the larger of its old size and all of its blocks.
        size = std::max<std::uint64_t>(m_file.GetSize(), blocks * blockSize);
        m_file.SetSizeForDirectory(static_cast<std::uint32_t>(size));
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size - start));
    // m_files is ordered by name, so records go out in name order, with each entry's parts 0 to
    // n-1 together.
    for (const auto& [name, file] : m_files) {
        const DirectoryEntry_t entry = file->Entry();
        const std::uint32_t parts = entry.RecordCount();
        for (std::uint32_t part = 0; part < parts; ++part) {
            DirectoryRecord_t record;
            record.Fill(part, entry);
            bytes.insert(bytes.end(), record.Bytes(), record.Bytes() + kDirectoryRecordSize);
        }
    }
    // Unused records pad the root's slack up to its size. For other directories size minus start
    // is exactly the records' length, so nothing is added.
    const DirectoryRecord_t unused;
    while (bytes.size() < size - start)
        bytes.insert(bytes.end(), unused.Bytes(), unused.Bytes() + kDirectoryRecordSize);

    // The root directory file is read-only outside this write, so the flag is cleared before it is
    // opened for writing.
    if (root)
        m_file.ClearReadOnly();
    try {
        OpenFile_t open(m_file, true);
        auto position = static_cast<std::uint32_t>(start);
        m_file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), position);
        // A directory that lost entries now ends at its last record, and the old records after it
        // are cut off.
        if (!root && m_file.GetSize() > end)
            m_file.Truncate(static_cast<std::uint32_t>(end));
        open.Close();
    } catch (...) {
        // The read-only flag is put back only when the file is closed; a file still open keeps it
        // cleared.
        if (root && !m_file.IsOpen())
            m_file.SetReadOnly();
        throw;
    }
    if (root)
        m_file.SetReadOnly();
}

} // namespace dsk
