#pragma once
// Sizing a partition: the compact sector count of the partition table and boot record, and
// the block size and directory size for a list of files.

#include <cstdint>
#include <vector>

namespace dsk {

// count x 2^shift sectors; the sectors that the shift drops are not represented.
struct SectorCount_t {
    explicit SectorCount_t(std::uint64_t sectors);
    SectorCount_t(std::uint16_t count_, std::uint8_t shift_) : count(count_), shift(shift_) {}

    std::uint16_t count;
    std::uint8_t shift;
};

// A partition holding files of the given byte sizes (the directory file not included).
// Every form raises dsk::DiskFull_t when the result does not fit the 16-bit fields or the
// largest image.
struct PartitionParams_t {
    PartitionParams_t(const std::vector<std::uint32_t>& fileSizes, std::uint8_t blockExponent);
    // Block size in bytes: exponent 0 below 1024, else floor(log2(bytes / 512)).
    PartitionParams_t(const std::vector<std::uint32_t>& fileSizes, std::uint32_t blockSize);
    // Chooses the exponent that gives the fewest sectors.
    explicit PartitionParams_t(const std::vector<std::uint32_t>& fileSizes);

    std::uint16_t totalBlocks = 0; // directory blocks included
    std::uint16_t directoryBlocks = 0;
    std::uint8_t blockExponent = 0;

    std::uint64_t Sectors() const { return std::uint64_t{totalBlocks} << blockExponent; }
};

// Blocks of 2^exponent sectors that a file of size bytes needs (dsk::DiskFull_t above 0xFFFF).
std::uint32_t FileBlocks(std::uint32_t size, std::uint8_t blockExponent);
// Directory blocks for files of the given block counts (dsk::DiskFull_t above 0xFFFF).
std::uint32_t DirectoryBlocks(const std::vector<std::uint32_t>& fileBlocks, std::uint8_t blockExponent);

} // namespace dsk
