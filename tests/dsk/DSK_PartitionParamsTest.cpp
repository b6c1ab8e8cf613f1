/*
 * Checks the arithmetic that sizes images and partitions: the disk geometry chosen for a medium
 * size, the 16-bit sector count with a shift, and the block and directory counts of a partition.
 * Each is tested against fixed cases with their expected numbers and against properties over
 * sweeps. Sizes that cannot be represented must throw, and the test also checks which source file
 * threw.
 */
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct GeometryCase {
    const char* name;
    std::uint64_t bytes;
    std::uint8_t spt;
    std::uint16_t heads;
    std::uint16_t cylinders;
};

// The geometry is the largest that fits the medium. For 1025 sectors, one sector per track would
// need more than 1024 cylinders, so sectors per track double to 2 and the cylinders halve to 512.
TEST(ComputeGeometry, LargestGeometryThatFits)
{
    // Fields in order: case name, medium bytes, expected sectors per track, heads, cylinders.
    const GeometryCase cases[] = {
        {"one sector", 512, 1, 1, 1},
        {"two sectors, a byte short of three", 3 * 512 - 1, 1, 1, 2},
        {"1024 sectors", 1024 * 512, 1, 1, 1024},
        {"1025 sectors: one cylinder back after doubling", 1025 * 512, 2, 1, 512},
        {"largest", std::uint64_t{0x800000} * 512, 32, 256, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dsk::Geometry_t g = dsk::ComputeGeometry(c.bytes);
        EXPECT_EQ(g, dsk::Geometry_t(c.spt, c.heads, c.cylinders));
    }
    // Never above the medium, for sizes across every doubling.
    for (std::uint64_t sectors = 1; sectors <= 0x800000; sectors = sectors * 3 + 7) {
        SCOPED_TRACE(sectors);
        // The extra 100 bytes are a partial sector and must not count. The capacity stays at or
        // below the whole sectors, and less than one cylinder short of them.
        const dsk::Geometry_t g = dsk::ComputeGeometry(sectors * 512 + 100);
        EXPECT_LE(g.CapacityInSectors(), sectors);
        EXPECT_GT(g.CapacityInSectors() + g.SectorsPerCylinder(), sectors);
    }
}

TEST(ComputeGeometry, SizesWithoutGeometryAreOutOfRange)
{
    // Below one sector, one sector past 32 × 256 × 1024 sectors, and 2^40 bytes each have no
    // geometry.
    for (const std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{511}, std::uint64_t{0x800000} * 512 + 512,
                                      std::uint64_t{1} << 40}) {
        SCOPED_TRACE(bytes);
        try {
            dsk::ComputeGeometry(bytes);
            ADD_FAILURE() << "a geometry for " << bytes << " bytes";
        } catch (const glo::OutOfRange_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "DSK_Geometry.cpp");
        }
    }
}

TEST(SectorCount, SixteenBitCountAndShift)
{
    // The count holds at most 0xFFFF, and the shift is the smallest that gets it there. 70000
    // gives 35000 << 1. 0x1FFFF gives 0xFFFF << 1 = 0x1FFFE, rounding down.
    struct {
        std::uint64_t sectors;
        std::uint16_t count;
        std::uint8_t shift;
    } const cases[] = {
        {0, 0, 0}, {0xFFFF, 0xFFFF, 0}, {0x10000, 0x8000, 1}, {70000, 35000, 1},
        {0x20000, 0x8000, 2}, {0x1FFFF, 0xFFFF, 1}, {0xFFFFFFFFull, 0xFFFF, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        const dsk::SectorCount_t count(c.sectors);
        EXPECT_EQ(count.count, c.count);
        EXPECT_EQ(count.shift, c.shift);
    }
}

// sizes are the file sizes in bytes; total and directory are the expected block counts at the
// given exponent.
struct ParamsCase {
    const char* name;
    std::vector<std::uint32_t> sizes;
    std::uint8_t exponent;
    std::uint16_t total;
    std::uint16_t directory;
};

TEST(PartitionParams, GivenExponent)
{
    const ParamsCase cases[] = {
        {"no file", {}, 0, 3, 3},
        {"one byte", {1}, 0, 5, 4},
        {"one byte, two-sector blocks", {1}, 1, 3, 2},
        {"empty files take a record each", {0, 0, 0}, 0, 6, 6},
        // 241 blocks take two records: 2 + 2 + 1 sectors of directory.
        {"a file of two records", {241 * 512}, 0, 241 + 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dsk::PartitionParams_t p(c.sizes, c.exponent);
        EXPECT_EQ(p.totalBlocks, c.total);
        EXPECT_EQ(p.directoryBlocks, c.directory);
        EXPECT_EQ(p.blockExponent, c.exponent);
    }
}

// The exponent is the largest one whose block fits in the given bytes, and 0 below 1024. For
// example, 3072 gives 2, and 0x80000000 / 512 = 2^22 gives 22.
TEST(PartitionParams, BlockSizeInBytesPicksTheExponent)
{
    const struct {
        std::uint32_t bytes;
        std::uint8_t exponent;
    } cases[] = {{0, 0}, {512, 0}, {1023, 0}, {1024, 1}, {2048, 2}, {3072, 2}, {0x80000000u, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(dsk::PartitionParams_t({1}, c.bytes).blockExponent, c.exponent);
    }
}

// Passes only if f throws DiskFull_t raised in DSK_PartitionParams.cpp; if f returns normally, the
// test fails.
template <class F>
void ExpectDiskFull(F&& f)
{
    try {
        f();
        ADD_FAILURE() << "it fitted";
    } catch (const dsk::DiskFull_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "DSK_PartitionParams.cpp");
    }
}

TEST(PartitionParams, SixteenBitLimitsAreDiskFull)
{
    // 0x10000 blocks of one sector for a single file.
    ExpectDiskFull([] { dsk::PartitionParams_t({0x10000 * 512}, std::uint8_t{0}); });
    // Each file fits, together they do not.
    ExpectDiskFull([] { dsk::PartitionParams_t({0xFF00 * 512, 0xFF00 * 512}, std::uint8_t{0}); });
    // Exactly at the limit: 65,259 data blocks (272 records) and 276 directory blocks; one more is over.
    const dsk::PartitionParams_t atLimit({65259u * 512}, std::uint8_t{0});
    // 65259 data blocks plus 276 directory blocks make exactly 65535, the largest 16-bit count.
    EXPECT_EQ(atLimit.totalBlocks, 0xFFFF);
    EXPECT_EQ(atLimit.directoryBlocks, 276);
    ExpectDiskFull([] { dsk::PartitionParams_t({65260u * 512}, std::uint8_t{0}); });
}

TEST(PartitionParams, ChosenExponentGivesFewestSectors)
{
    {
        const dsk::PartitionParams_t p(std::vector<std::uint32_t>{});
        EXPECT_EQ(p.blockExponent, 0);
        EXPECT_EQ(p.totalBlocks, 3);
    }
    // 128 KiB and 100 small files: the result is no larger than any exponent's own layout.
    std::vector<std::uint32_t> sizes(100, 700);
    sizes.push_back(128 * 1024);
    const dsk::PartitionParams_t chosen(sizes);
    for (std::uint8_t e = 0; e < 16; ++e) {
        SCOPED_TRACE(int{e});
        // Exponents whose own layout is DiskFull are skipped by the empty catch, so only layouts
        // that fit are compared.
        try {
            EXPECT_LE(chosen.Sectors(), dsk::PartitionParams_t(sizes, e).Sectors());
        } catch (const dsk::DiskFull_t&) {
        }
    }
    // Every exponent below the largest fails for 70,000 files, and the largest too.
    ExpectDiskFull([] { dsk::PartitionParams_t(std::vector<std::uint32_t>(70000, 1)); });
    // More than the largest image holds is "does not fit", not an assertion.
    ExpectDiskFull([] { dsk::PartitionParams_t({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}); });
}

} // namespace
