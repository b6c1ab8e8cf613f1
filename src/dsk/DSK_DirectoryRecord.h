#pragma once
// One 512-byte directory record: one part of a file's entry.
//
//   +0  used (1)           +12 size, u32 (taken from part 0)   +17 part number
//   +1  name, 8 blanks-padded   +16 flags (part 0: bit 0 directory, bit 1 read-only)
//   +9  extension, 3       +18 reserved (zero)   +32 240 u16 block numbers, 0xFFFF after the last

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dsk {

constexpr std::size_t kDirectoryRecordSize = 512;
constexpr std::size_t kBlocksPerRecord = 240;
constexpr std::uint16_t kNoBlock = 0xFFFF;

// A file as its directory records describe it.
struct DirectoryEntry_t {
    std::string name; // NAME or NAME.EXT as stored
    bool directory = false;
    bool readOnly = false;
    std::uint32_t size = 0;
    std::vector<std::uint16_t> blocks;

    // The records the entry takes: 1 for no block, else 1 + (n - 1) / 240;
    // glo::OutOfRange_t above 255.
    std::uint32_t RecordCount() const;
};

class DirectoryRecord_t {
public:
    // An unused record: byte 0 is 0, the rest 0xFF.
    DirectoryRecord_t();
    static DirectoryRecord_t FromBytes(const std::uint8_t* bytes);

    static std::uint32_t RecordCount(std::size_t blockCount);

    // Fills this (unused) record as part `part` of the file.
    void Fill(std::uint32_t part, const DirectoryEntry_t& file);

    bool IsUsed() const { return m_bytes[0] == 1; }
    std::string GetName() const;
    std::uint32_t GetSize() const;
    std::uint8_t GetFlags() const { return m_bytes[16]; }
    std::uint8_t GetPart() const { return m_bytes[17]; }
    // Block numbers up to the first 0xFFFF.
    void AppendBlocks(std::vector<std::uint16_t>& list) const;

    const std::uint8_t* Bytes() const { return m_bytes.data(); }

private:
    std::array<std::uint8_t, kDirectoryRecordSize> m_bytes;
};

} // namespace dsk
