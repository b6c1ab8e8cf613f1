#include "dsk/DSK_Cache.h"
#include "dsk/DSK_Exception.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using dsk::test::FailingMedia_t;
using dsk::test::MemoryMedia_t;

constexpr std::uint32_t kBlock = 512;
constexpr std::uint8_t kShift = 9;

std::vector<std::uint8_t> Pattern(std::uint8_t seed, std::size_t size = kBlock)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

std::uint8_t Sum(const std::vector<std::uint8_t>& data)
{
    return static_cast<std::uint8_t>(std::accumulate(data.begin(), data.end(), 0u));
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n)
{
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}

TEST(Cache, EvictsLeastRecentlyUsed)
{
    MemoryMedia_t media(std::vector<std::uint8_t>(8 * kBlock, 0x11));
    dsk::Cache_t cache(media, 2, 8, kShift, 0, 0);
    std::vector<std::uint8_t> out(kBlock);
    for (const std::uint32_t b : {0u, 1u, 0u, 2u})
        cache.ReadBlock(b, out.data());
    EXPECT_TRUE(cache.IsCached(0));
    EXPECT_FALSE(cache.IsCached(1));
    EXPECT_TRUE(cache.IsCached(2));
    EXPECT_EQ(media.reads, 3);
    cache.ReadBlock(0, out.data()); // a hit
    EXPECT_EQ(media.reads, 3);
    cache.ReadBlock(1, out.data()); // loaded again; 2 is now the oldest
    EXPECT_EQ(media.reads, 4);
    EXPECT_FALSE(cache.IsCached(2));
}

TEST(Cache, ScramblesOnTheMediumWhileCallersSeePlainData)
{
    // Offset of a second partition: 3 sectors in.
    const std::uint64_t offset = 3 * 512;
    MemoryMedia_t media(std::vector<std::uint8_t>(offset, 0));
    const auto a = Pattern(1);
    const auto b = Pattern(9);
    {
        dsk::Cache_t cache(media, 4, 2, kShift, 0x5A, offset);
        cache.WriteBlock(0, a.data());
        cache.WriteBlock(1, b.data());
        cache.Flush();
        EXPECT_TRUE(cache.IsWritten());
        // Both blocks lay beyond the medium: they subtract their full sums.
        EXPECT_EQ(cache.GetChecksumAccumulator(), static_cast<std::uint8_t>(-(Sum(a) + Sum(b))));
    }
    ASSERT_EQ(media.bytes.size(), offset + 2 * kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        ASSERT_EQ(media.bytes[offset + i], a[i] ^ 0x5A) << i;
        ASSERT_EQ(media.bytes[offset + kBlock + i], b[i] ^ 0x5A) << i;
    }

    dsk::Cache_t again(media, 4, 2, kShift, 0x5A, offset);
    std::vector<std::uint8_t> out(kBlock);
    again.ReadBlock(1, out.data());
    EXPECT_EQ(out, b);
    again.Flush();
    EXPECT_EQ(again.GetChecksumAccumulator(), 0); // read, unchanged: no net change
    EXPECT_FALSE(again.IsWritten());
}

TEST(Cache, WritingPastTheEndFillsTheGapWith0xFF)
{
    MemoryMedia_t media(std::vector<std::uint8_t>(2 * kBlock + 100, 0x33)); // ends inside block 2
    const auto data = Pattern(4);
    dsk::Cache_t cache(media, 4, 8, kShift, 0x5A, 0);
    cache.WriteBlock(5, data.data());
    cache.Flush();
    ASSERT_EQ(media.bytes.size(), 6 * kBlock);
    EXPECT_EQ(Slice(media.bytes, 2 * kBlock + 100, 3 * kBlock - 100),
              std::vector<std::uint8_t>(3 * kBlock - 100, 0xFF));
    EXPECT_EQ(media.bytes[2 * kBlock + 99], 0x33);
    for (std::size_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(media.bytes[5 * kBlock + i], data[i] ^ 0x5A);
}

TEST(Cache, ChecksumAccumulatorFollowsEveryLoadAndWriteBack)
{
    // Block 0 whole, block 1 partly on the medium (the rest reads as 0xFF), block 2 beyond it.
    auto stored = Pattern(3, kBlock + 200);
    MemoryMedia_t media(stored);
    dsk::Cache_t cache(media, 1, 4, kShift, 0, 0); // capacity 1: every access evicts
    std::vector<std::uint8_t> out(kBlock);

    cache.ReadBlock(2, out.data());
    EXPECT_EQ(out, std::vector<std::uint8_t>(kBlock, 0xFF));
    EXPECT_EQ(cache.GetChecksumAccumulator(), 0); // beyond the end: nothing counted

    cache.ReadBlock(1, out.data());
    auto partly = Slice(stored, kBlock, 200);
    partly.resize(kBlock, 0xFF);
    EXPECT_EQ(out, partly);
    EXPECT_EQ(cache.GetChecksumAccumulator(), Sum(partly)); // filler counted too

    const auto before = Slice(stored, 0, kBlock);
    const auto after = Pattern(77);
    cache.WriteBlock(0, after.data()); // evicts block 1 unchanged: its sum comes off again
    cache.Flush();
    EXPECT_EQ(cache.GetChecksumAccumulator(), static_cast<std::uint8_t>(Sum(before) - Sum(after)));
    EXPECT_EQ(Slice(media.bytes, 0, kBlock), after);
}

TEST(Cache, ReadOnlyMedium)
{
    MemoryMedia_t media(std::vector<std::uint8_t>(2 * kBlock, 0x44), true);
    dsk::Cache_t cache(media, 4, 4, kShift, 0, 0);
    const auto data = Pattern(1);
    try {
        cache.WriteBlock(0, data.data());
        ADD_FAILURE() << "written";
    } catch (const dsk::BadFile_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "DSK_Cache.cpp");
        EXPECT_EQ(e.GetFileName(), "");
    }
    EXPECT_EQ(media.reads, 0);
    EXPECT_FALSE(cache.IsWritten());

    std::vector<std::uint8_t> out(kBlock);
    EXPECT_THROW(cache.ReadBlock(4, out.data()), dsk::BadFile_t); // just past the last block
    EXPECT_THROW(cache.ReadBlock(5, out.data()), glo::Assert_t);
    // Beyond the end of the medium: a damaged image, not filler.
    EXPECT_THROW(cache.ReadBlock(3, out.data()), dsk::BadStream_t);
    EXPECT_FALSE(cache.IsCached(3));
    cache.ReadBlock(1, out.data());
    EXPECT_EQ(out, std::vector<std::uint8_t>(kBlock, 0x44));
}

TEST(Cache, FailedEvictionKeepsTheBlockDirty)
{
    FailingMedia_t media(std::vector<std::uint8_t>(4 * kBlock, 0));
    dsk::Cache_t cache(media, 1, 4, kShift, 0, 0);
    const auto data = Pattern(5);
    cache.WriteBlock(0, data.data());
    const std::uint8_t accumulator = cache.GetChecksumAccumulator();

    media.FailAt(FailingMedia_t::Op_t::Write, 1, FailingMedia_t::Mode_t::Once);
    std::vector<std::uint8_t> out(kBlock);
    EXPECT_THROW(cache.ReadBlock(1, out.data()), dsk::test::MediaFault_t);
    EXPECT_TRUE(cache.IsCached(0));
    EXPECT_FALSE(cache.IsCached(1));
    EXPECT_TRUE(cache.HasDirtyBlocks());
    EXPECT_EQ(cache.GetChecksumAccumulator(), accumulator);

    cache.ReadBlock(1, out.data()); // the retry writes block 0 back
    EXPECT_EQ(Slice(media.bytes, 0, kBlock), data);
    EXPECT_FALSE(cache.HasDirtyBlocks());
}

TEST(Cache, FailedFlushKeepsWhatIsNotWrittenAndDestructionWritesNothing)
{
    FailingMedia_t media(std::vector<std::uint8_t>(4 * kBlock, 0));
    const auto a = Pattern(1);
    const auto b = Pattern(2);
    {
        dsk::Cache_t cache(media, 4, 4, kShift, 0, 0);
        cache.WriteBlock(0, a.data());
        cache.WriteBlock(1, b.data());
        media.FailAt(FailingMedia_t::Op_t::Write, 2, FailingMedia_t::Mode_t::Once);
        EXPECT_THROW(cache.Flush(), dsk::test::MediaFault_t);
        // Newest first: block 1 is written, block 0 still waits.
        EXPECT_EQ(Slice(media.bytes, kBlock, kBlock), b);
        EXPECT_TRUE(cache.IsCached(0));
        EXPECT_FALSE(cache.IsCached(1));
        cache.Flush();
        EXPECT_EQ(Slice(media.bytes, 0, kBlock), a);
    }
    const auto before = media.bytes;
    {
        dsk::Cache_t cache(media, 4, 4, kShift, 0, 0);
        const auto c = Pattern(3);
        cache.WriteBlock(2, c.data());
    }
    EXPECT_EQ(media.bytes, before);
}

} // namespace
