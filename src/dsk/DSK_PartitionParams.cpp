/*
 * Sizes a partition in blocks of 2^exponent sectors. FileBlocks and DirectoryBlocks count the
 * blocks of the files and of the directory describing them. One PartitionParams_t constructor
 * totals these for a fixed exponent; the others pick the exponent from a block size or by
 * searching for the fewest sectors. Each block count must fit a 16-bit field, else DiskFull_t.
 */
#include "dsk/DSK_PartitionParams.h"

#include "dsk/DSK_DirectoryRecord.h"
#include "dsk/DSK_Exception.h"
#include "glo/GLO_Exception.h"

namespace dsk {

namespace {

constexpr std::uint64_t kMaxField = 0xFFFF;
constexpr std::uint64_t kMaxImageSectors = 0x800000;
constexpr std::uint64_t kDirectoryHeaderSectors = 2;
// Beyond this a block no longer fits the 16-bit fields of any partition of the largest image.
constexpr std::uint8_t kLargestExponent = 23;

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

unsigned FloorLog2(std::uint64_t v)
{
    unsigned result = 0;
    while (v > 1) {
        v >>= 1;
        ++result;
    }
    return result;
}

} // namespace

SectorCount_t::SectorCount_t(std::uint64_t sectors)
{
    unsigned s = 0;
    // Counts above 0xFFFF are stored as count << shift, rounded down: 100000 sectors become 50000
    // with shift 1.
    if (sectors > kMaxField) {
        s = 1;
        while ((sectors >> s) > kMaxField)
            ++s;
    }
    count = static_cast<std::uint16_t>(sectors >> s);
    shift = static_cast<std::uint8_t>(s);
}

std::uint32_t FileBlocks(std::uint32_t size, std::uint8_t blockExponent)
{
    if (size == 0)
        return 0;
    // Bytes round up to sectors, then sectors to blocks: 3000 bytes at exponent 1 are 6 sectors, 3
    // blocks.
    const std::uint64_t blocks = CeilDiv(CeilDiv(size, 512), std::uint64_t{1} << blockExponent);
    if (blocks > kMaxField)
        throw DiskFull_t(GLO_HERE);
    return static_cast<std::uint32_t>(blocks);
}

std::uint32_t DirectoryBlocks(const std::vector<std::uint32_t>& fileBlocks, std::uint8_t blockExponent)
{
    const std::uint64_t s = std::uint64_t{1} << blockExponent;
    std::uint64_t records = 0;
    for (const std::uint32_t b : fileBlocks)
        records += b == 0 ? 1 : CeilDiv(b, kBlocksPerRecord);
    std::uint64_t own = 0;
    std::uint64_t previous = 0;
    std::uint64_t d = 0;
    // The directory's size depends on its own records, one per kBlocksPerRecord of its blocks.
    // Iterating from none until the block count stops changing finds the fixed point.
    for (;;) {
        d = CeilDiv(own + records + kDirectoryHeaderSectors, s);
        own = CeilDiv(d, kBlocksPerRecord);
        if (d == previous)
            break;
        previous = d;
    }
    if (d > kMaxField)
        throw DiskFull_t(GLO_HERE);
    return static_cast<std::uint32_t>(d);
}

PartitionParams_t::PartitionParams_t(const std::vector<std::uint32_t>& fileSizes, std::uint8_t exponent)
{
    GLO_VERIFY(exponent <= kLargestExponent);
    std::vector<std::uint32_t> blocks;
    blocks.reserve(fileSizes.size());
    std::uint64_t total = 0;
    for (const std::uint32_t size : fileSizes) {
        blocks.push_back(FileBlocks(size, exponent));
        total += blocks.back();
    }
    const std::uint32_t d = DirectoryBlocks(blocks, exponent);
    total += d;
    if (total > kMaxField)
        throw DiskFull_t(GLO_HERE);
    totalBlocks = static_cast<std::uint16_t>(total);
    directoryBlocks = static_cast<std::uint16_t>(d);
    blockExponent = exponent;
}

namespace {
std::uint8_t ExponentForBlockSize(std::uint32_t blockSize)
{
    if (blockSize < 1024)
        return 0;
    // Rounded down to a power of two: 4096 bytes (8 sectors) give 3, and 3000 bytes (5 sectors)
    // give 2.
    const unsigned e = FloorLog2(blockSize / 512);
    return static_cast<std::uint8_t>(e > kLargestExponent ? kLargestExponent : e);
}
} // namespace

PartitionParams_t::PartitionParams_t(const std::vector<std::uint32_t>& fileSizes, std::uint32_t blockSize)
    : PartitionParams_t(fileSizes, ExponentForBlockSize(blockSize))
{
}

PartitionParams_t::PartitionParams_t(const std::vector<std::uint32_t>& fileSizes)
{
    std::uint64_t sectors = 0;
    for (const std::uint32_t size : fileSizes)
        sectors += CeilDiv(size, 512);
    unsigned eMin = 0;
    // eMin is the least exponent at which the summed file sectors fit 16-bit block counts,
    // ignoring per-file rounding.
    if (sectors > kMaxField) {
        eMin = 1;
        while (CeilDiv(sectors, std::uint64_t{1} << eMin) > kMaxField)
            ++eMin;
    }
    const std::uint64_t perFile = kMaxImageSectors / (std::uint64_t{fileSizes.size()} + 1);
    // So many files that not even one sector each fits the largest image.
    if (perFile == 0)
        throw DiskFull_t(GLO_HERE);
    // eMax leaves one block for each file and the directory in the largest image: 3 files give
    // 0x200000, so 21. With no files it is 23, so each exponent tried passes the constructor's
    // check.
    const unsigned eMax = FloorLog2(perFile);

    PartitionParams_t best(fileSizes, static_cast<std::uint8_t>(eMax));
    // Smaller exponents are tried upward from eMin, and a candidate replaces the best only with
    // strictly fewer sectors. An overflowing candidate is skipped, while a failure at eMax
    // propagates.
    for (unsigned e = eMin; e < eMax; ++e) {
        try {
            const PartitionParams_t candidate(fileSizes, static_cast<std::uint8_t>(e));
            if (candidate.Sectors() < best.Sectors())
                best = candidate;
        } catch (const DiskFull_t&) {
        }
    }
    // A selection larger than the largest image does not fit: the callers decide on DiskFull_t.
    if (best.Sectors() > kMaxImageSectors)
        throw DiskFull_t(GLO_HERE);
    *this = best;
}

} // namespace dsk
