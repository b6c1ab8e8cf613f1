/*
 * Reads and writes single directory records in the layout the header shows. A file's entry spans
 * as many records as its block list needs, 240 blocks per record, with part numbers counting up
 * from 0.
 */
#include "dsk/DSK_DirectoryRecord.h"

#include "bin/BIN_LittleEndian.h"
#include "glo/GLO_Exception.h"

#include <algorithm>
#include <cstring>

namespace dsk {

namespace {
constexpr std::uint32_t kMaxRecords = 255;
}

std::uint32_t DirectoryEntry_t::RecordCount() const { return DirectoryRecord_t::RecordCount(blocks.size()); }

// Byte 0 set to 0 marks the record unused, and the 0xFF fill makes every block slot read as
// kNoBlock.
DirectoryRecord_t::DirectoryRecord_t()
{
    m_bytes.fill(0xFF);
    m_bytes[0] = 0;
}

DirectoryRecord_t DirectoryRecord_t::FromBytes(const std::uint8_t* source)
{
    DirectoryRecord_t record;
    std::copy_n(source, kDirectoryRecordSize, record.m_bytes.begin());
    return record;
}

std::uint32_t DirectoryRecord_t::RecordCount(std::size_t blockCount)
{
    // No blocks still take one record. 240 blocks take 1 record and 241 take 2; needing more than
    // 255 records (over 61200 blocks) raises glo::OutOfRange_t.
    const std::size_t records = blockCount == 0 ? 1 : 1 + (blockCount - 1) / kBlocksPerRecord;
    if (records > kMaxRecords)
        throw glo::OutOfRange_t(GLO_HERE);
    return static_cast<std::uint32_t>(records);
}

void DirectoryRecord_t::Fill(std::uint32_t part, const DirectoryEntry_t& file)
{
    // Only a fresh, unused record may be filled, and the part number must be below 255.
    GLO_VERIFY(!IsUsed());
    GLO_VERIFY(part < kMaxRecords);
    m_bytes[0] = 1;
    m_bytes[17] = static_cast<std::uint8_t>(part);
    bin::PutU32(&m_bytes[12], file.size);
    std::uint8_t flags = 0;
    // Flags are stored only in part 0; later parts carry 0.
    if (part == 0) {
        if (file.name.empty() && file.directory)
            flags = 3; // the root directory file
        else
            flags = static_cast<std::uint8_t>((file.directory ? 1 : 0) | (file.readOnly ? 2 : 0));
    }
    m_bytes[16] = flags;
    std::memset(&m_bytes[1], ' ', 11);
    // The name splits at its first dot. The base keeps at most 8 characters and the extension at
    // most 3, and the rest of each field stays blank.
    const std::size_t dot = file.name.find('.');
    const std::string base = file.name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.name.substr(dot + 1);
    std::memcpy(&m_bytes[1], base.data(), std::min<std::size_t>(base.size(), 8));
    std::memcpy(&m_bytes[9], ext.data(), std::min<std::size_t>(ext.size(), 3));
    std::memset(&m_bytes[18], 0, 14);

    // Part p holds blocks p*240 to p*240+239, padded with kNoBlock. With 250 blocks, part 1 holds
    // 10 blocks followed by 230 kNoBlock slots.
    const std::size_t first = std::size_t{part} * kBlocksPerRecord;
    GLO_VERIFY(file.blocks.size() >= first);
    for (std::size_t i = 0; i < kBlocksPerRecord; ++i) {
        const std::size_t index = first + i;
        bin::PutU16(&m_bytes[32 + 2 * i], index < file.blocks.size() ? file.blocks[index] : kNoBlock);
    }
}

std::string DirectoryRecord_t::GetName() const
{
    const auto field = [this](std::size_t offset, std::size_t length) {
        std::string text(reinterpret_cast<const char*>(&m_bytes[offset]), length);
        // Each field ends at its first blank, and an extension is added only when its first byte
        // is not blank.
        return text.substr(0, text.find(' '));
    };
    std::string name = field(1, 8);
    if (m_bytes[9] != ' ')
        name += "." + field(9, 3);
    return name;
}

std::uint32_t DirectoryRecord_t::GetSize() const { return bin::GetU32(&m_bytes[12]); }

void DirectoryRecord_t::AppendBlocks(std::vector<std::uint16_t>& list) const
{
    for (std::size_t i = 0; i < kBlocksPerRecord; ++i) {
        const std::uint16_t block = bin::GetU16(&m_bytes[32 + 2 * i]);
        if (block == kNoBlock)
            break;
        list.push_back(block);
    }
}

} // namespace dsk
