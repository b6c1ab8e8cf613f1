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

// A medium of eight blocks scrambled with 0x5A behind a partition offset (kOffset), ending
// inside block 7.
constexpr std::uint64_t kOffset = 3 * 512;
std::vector<std::uint8_t> ScrambledBehindOffset(const std::vector<std::uint8_t>& plain)
{
    std::vector<std::uint8_t> bytes(kOffset, 0);
    for (std::size_t i = 0; i < 7 * kBlock + 100; ++i)
        bytes.push_back(static_cast<std::uint8_t>(plain[i] ^ 0x5A));
    return bytes;
}

TEST(Cache, RunsOfBlocksReadStraightFromTheMediumAroundCachedOnes)
{
    const std::vector<std::uint8_t> plain = Pattern(5, 8 * kBlock);
    const std::vector<std::uint8_t> bytes = ScrambledBehindOffset(plain);
    MemoryMedia_t media(bytes);
    dsk::Cache_t cache(media, 4, 8, kShift, 0x5A, kOffset);
    const auto dirty = Pattern(200);
    cache.WriteBlock(3, dirty.data()); // not yet on the medium

    std::vector<std::uint8_t> out(6 * kBlock + 1, 0xEE);
    const int before = media.reads;
    cache.ReadBlocks(1, 6, out.data());
    std::vector<std::uint8_t> expected = Slice(plain, kBlock, 6 * kBlock);
    std::copy(dirty.begin(), dirty.end(), expected.begin() + 2 * kBlock);
    EXPECT_EQ(Slice(out, 0, 6 * kBlock), expected);
    EXPECT_EQ(out.back(), 0xEE);
    EXPECT_EQ(media.reads - before, 2); // blocks 1-2 and 4-6, each run in one read
    for (const std::uint32_t b : {1u, 2u, 4u, 5u, 6u})
        EXPECT_FALSE(cache.IsCached(b)) << b;
    EXPECT_TRUE(cache.IsCached(3));

    // A run the medium ends in goes block by block: the missing bytes read as 0xFF.
    std::vector<std::uint8_t> last(2 * kBlock);
    cache.ReadBlocks(6, 2, last.data());
    EXPECT_EQ(Slice(last, 0, kBlock + 100), Slice(plain, 6 * kBlock, kBlock + 100));
    EXPECT_EQ(Slice(last, kBlock + 100, kBlock - 100), std::vector<std::uint8_t>(kBlock - 100, 0xFF));

    // The same reads block by block leave the same medium and checksum sum.
    MemoryMedia_t reference(bytes);
    dsk::Cache_t oneByOne(reference, 4, 8, kShift, 0x5A, kOffset);
    oneByOne.WriteBlock(3, dirty.data());
    for (const std::uint32_t b : {1u, 2u, 3u, 4u, 5u, 6u, 6u, 7u})
        oneByOne.ReadBlock(b, out.data());
    cache.Flush();
    oneByOne.Flush();
    EXPECT_EQ(media.bytes, reference.bytes);
    EXPECT_EQ(cache.GetChecksumAccumulator(), oneByOne.GetChecksumAccumulator());
}

// Whole blocks written in a run read the old bytes (the checksum needs their sums) of the
// blocks not cached in one read per run; the result is that of writing them one by one.
TEST(Cache, RunsOfWholeBlocksWrittenReadTheirOldBytesInOneRead)
{
    const std::vector<std::uint8_t> bytes = ScrambledBehindOffset(Pattern(9, 8 * kBlock));
    const std::vector<std::uint8_t> fresh = Pattern(90, 8 * kBlock);
    std::vector<std::uint8_t> out(kBlock);

    // Capacity 4: blocks are evicted and written back while the run goes in.
    MemoryMedia_t media(bytes);
    dsk::Cache_t cache(media, 4, 8, kShift, 0x5A, kOffset);
    cache.ReadBlock(3, out.data()); // cached: it parts the runs
    const int before = media.reads;
    cache.WriteBlocks(0, 8, fresh.data());
    EXPECT_EQ(media.reads - before, 3); // blocks 0-2, blocks 4-6, and 7 (partly on the medium) alone

    MemoryMedia_t reference(bytes);
    dsk::Cache_t oneByOne(reference, 4, 8, kShift, 0x5A, kOffset);
    oneByOne.ReadBlock(3, out.data());
    for (std::uint32_t b = 0; b < 8; ++b)
        oneByOne.WriteBlock(b, fresh.data() + b * kBlock);
    for (std::uint32_t b = 0; b < 8; ++b) {
        cache.ReadBlock(b, out.data());
        EXPECT_EQ(out, Slice(fresh, b * kBlock, kBlock)) << b;
    }
    cache.Flush();
    oneByOne.Flush();
    EXPECT_EQ(media.bytes, reference.bytes);
    EXPECT_EQ(cache.GetChecksumAccumulator(), oneByOne.GetChecksumAccumulator());
    EXPECT_NE(cache.GetChecksumAccumulator(), 0);
}

// A run of whole blocks not cached goes to the medium at once, in one write after one read of
// its old bytes, and leaves the cache as it was: a dirty block cached before stays cached and
// unwritten. The medium and the checksum are those of a plain model; a run the medium fails to
// take leaves the checksum alone.
TEST(Cache, RunsOfWholeBlocksGoStraightToTheMediumAndLeaveTheCacheAlone)
{
    constexpr std::uint8_t kXor = 0x5A;
    std::vector<std::uint8_t> plain = Pattern(9, 8 * kBlock);
    const std::vector<std::uint8_t> fresh = Pattern(90, 6 * kBlock);
    const std::vector<std::uint8_t> mark = Pattern(200);
    FailingMedia_t media(ScrambledBehindOffset(plain));
    dsk::Cache_t cache(media, 4, 8, kShift, kXor, kOffset);
    cache.WriteBlock(7, mark.data());
    std::vector<std::uint8_t> out(kBlock);
    cache.ReadBlock(3, out.data());
    const std::uint8_t before = cache.GetChecksumAccumulator();
    const int reads = media.reads, writes = media.writes;

    cache.WriteBlocks(0, 6, fresh.data()); // blocks 0-2 and 4-5 go straight; 3 is cached
    EXPECT_EQ(media.reads - reads, 2);
    EXPECT_EQ(media.writes - writes, 2);
    for (std::uint32_t b : {0u, 1u, 2u, 4u, 5u})
        EXPECT_FALSE(cache.IsCached(b)) << b;
    EXPECT_TRUE(cache.IsCached(3));
    EXPECT_TRUE(cache.IsCached(7));
    for (std::size_t i = 0; i < 6 * kBlock; ++i) {
        if (i / kBlock != 3) {
            ASSERT_EQ(media.bytes[kOffset + i], fresh[i] ^ kXor) << i;
        }
    }
    std::uint8_t expected = before;
    for (std::uint32_t b : {0u, 1u, 2u, 4u, 5u})
        expected = static_cast<std::uint8_t>(expected + Sum(Slice(plain, b * kBlock, kBlock)) -
                                             Sum(Slice(fresh, b * kBlock, kBlock)));
    EXPECT_EQ(cache.GetChecksumAccumulator(), expected);
    EXPECT_EQ(media.bytes[kOffset + 7 * kBlock], plain[7 * kBlock] ^ kXor); // still only cached

    // The medium refuses the next run: nothing of it counts, and the cache is as it was.
    media.FailAt(FailingMedia_t::Op_t::Write, 1, FailingMedia_t::Mode_t::Once);
    EXPECT_THROW(cache.WriteBlocks(4, 2, Pattern(7, 2 * kBlock).data()), dsk::test::MediaFault_t);
    EXPECT_EQ(cache.GetChecksumAccumulator(), expected);
    EXPECT_FALSE(cache.IsCached(4));
    EXPECT_TRUE(cache.IsCached(7));

    cache.Flush();
    std::copy(fresh.begin(), fresh.end(), plain.begin());
    std::copy(mark.begin(), mark.end(), plain.begin() + 7 * kBlock);
    for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ(media.bytes[kOffset + i], plain[i] ^ kXor) << i;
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

// Blocks patched piece by piece, with and without the rest of the block blanked, against a plain
// model of the blocks: what callers read, what reaches the medium (scrambled) and the checksum
// accumulator agree with it whatever the cache evicts on the way.
TEST(Cache, BlocksPatchedPieceByPieceMatchAPlainModel)
{
    constexpr std::uint8_t kXor = 0x5A;
    constexpr std::uint32_t kStale = 2 * kBlock - 100; // the medium ends inside block 1
    struct Step {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t n; // 0: read the whole block back
        bool data;       // false: 0xFF bytes
        bool whole;
    };
    // Block 1 comes first: once a later block is written back, the gap before it is filled
    // with 0xFF as stored (scrambled, it no longer reads as 0xFF).
    const Step steps[] = {
        {1, 10, 5, false, false},   // 0xFF into stale bytes
        {2, 0, 200, true, true},    // beyond the end, filled from its start
        {0, 100, 50, true, true},   // on the medium, blanked around the piece
        {2, 300, 10, true, false},  // after a gap in a block still being filled
        {0, 20, 30, true, false},   // inside what a block already holds
        {2, 0, 0, false, false},    // read back while being filled
        {3, 0, kBlock, true, true}, // a whole block through the same path
        {2, 150, 100, false, false},
        {4, 500, 12, true, true},
        {1, 0, 0, false, false},
    };
    for (const std::uint32_t capacity : {1u, 2u, 8u}) {
        SCOPED_TRACE(capacity);
        std::vector<std::uint8_t> stale(kStale);
        for (std::size_t i = 0; i < stale.size(); ++i)
            stale[i] = static_cast<std::uint8_t>(i * 13 + 5);
        MemoryMedia_t media(stale);
        std::vector<std::uint8_t> model(5 * kBlock, 0xFF);
        for (std::size_t i = 0; i < stale.size(); ++i)
            model[i] = stale[i] ^ kXor;
        const std::uint8_t sumRead = Sum(model); // blocks 0 and 1 are read before their first change

        dsk::Cache_t cache(media, capacity, 8, kShift, kXor, 0);
        for (const Step& step : steps) {
            std::uint8_t* block = model.data() + step.block * kBlock;
            if (step.n == 0) {
                std::vector<std::uint8_t> out(kBlock);
                cache.ReadBlock(step.block, out.data());
                EXPECT_EQ(out, Slice(model, step.block * kBlock, kBlock)) << step.block;
                continue;
            }
            const auto piece = Pattern(static_cast<std::uint8_t>(step.offset), step.n);
            cache.WriteBytes(step.block, step.offset, step.data ? piece.data() : nullptr, step.n, step.whole);
            if (step.whole)
                std::fill(block, block + kBlock, std::uint8_t{0xFF});
            for (std::uint32_t i = 0; i < step.n; ++i)
                block[step.offset + i] = step.data ? piece[i] : 0xFF;
        }
        cache.Flush();
        ASSERT_EQ(media.bytes.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(media.bytes[i], model[i] ^ kXor) << i;
        EXPECT_EQ(cache.GetChecksumAccumulator(), static_cast<std::uint8_t>(sumRead - Sum(model)));
    }
}

TEST(Cache, AWriteBackTakesTheFollowingDirtyBlocksAlongAndFailsAsAWhole)
{
    FailingMedia_t media;
    dsk::Cache_t cache(media, 5, 8, kShift, 0, 0);
    std::vector<std::vector<std::uint8_t>> data;
    std::vector<std::uint8_t> out(kBlock);
    // Blocks 0 to 2 and 4 written, block 3 only read (beyond the end: it must not be written).
    for (std::uint8_t b = 0; b < 5; ++b) {
        data.push_back(b == 3 ? std::vector<std::uint8_t>(kBlock, 0xFF) : Pattern(static_cast<std::uint8_t>(b * 40)));
        if (b == 3)
            cache.ReadBlock(b, out.data());
        else
            cache.WriteBlock(b, data.back().data());
    }
    const std::uint8_t accumulator = cache.GetChecksumAccumulator();

    // Evicting block 0 writes blocks 0 to 2 in one call; it fails after 700 bytes.
    media.FailAt(FailingMedia_t::Op_t::Write, 1, FailingMedia_t::Mode_t::Once, 700);
    EXPECT_THROW(cache.ReadBlock(6, out.data()), dsk::test::MediaFault_t);
    for (std::uint32_t b = 0; b < 5; ++b)
        EXPECT_TRUE(cache.IsCached(b)) << b;
    EXPECT_FALSE(cache.IsCached(6));
    EXPECT_EQ(cache.GetChecksumAccumulator(), accumulator);
    media.Disarm();

    cache.ReadBlock(6, out.data()); // the retry writes the run again, whole
    EXPECT_EQ(media.writes, 1);
    EXPECT_FALSE(cache.IsCached(0));
    ASSERT_EQ(media.bytes.size(), 3 * kBlock);
    for (std::uint32_t b = 0; b < 3; ++b)
        EXPECT_EQ(Slice(media.bytes, b * kBlock, kBlock), data[b]) << b;

    cache.Flush(); // blocks 1 and 2 are clean now: only block 4 is left to write
    EXPECT_EQ(media.writes, 3); // the gap of block 3, then block 4
    ASSERT_EQ(media.bytes.size(), 5 * kBlock);
    for (std::uint32_t b = 3; b < 5; ++b)
        EXPECT_EQ(Slice(media.bytes, b * kBlock, kBlock), data[b]) << b;
    std::uint8_t written = 0;
    for (std::uint32_t b : {0u, 1u, 2u, 4u})
        written = static_cast<std::uint8_t>(written + Sum(data[b]));
    EXPECT_EQ(cache.GetChecksumAccumulator(), static_cast<std::uint8_t>(-written));
}

// Runs of whole blocks written at once against a model of the medium built block by block as
// loads and write-backs treat it: a block wholly beyond the end reads as 0xFF and counts nothing,
// one across the end counts its stored bytes and the 0xFF after them, one on the medium its
// unscrambled bytes; the medium grows by 0xFF bytes as stored up to each block written past its
// end. Runs wholly beyond the end read nothing from the medium.
TEST(Cache, RunsOfWholeBlocksBeyondTheEndMatchAPlainModel)
{
    struct Case {
        const char* what;
        std::uint8_t key;
        std::uint64_t offset; // of the partition on the medium
        std::uint64_t length; // of the medium before the writes
        std::vector<std::uint32_t> cached; // read first, so the runs part around them
        std::uint32_t first;
        std::uint32_t count;
        int reads; // of the medium by the writes
    };
    constexpr std::uint64_t kPart = 3 * kBlock + 64; // a partition offset off the block grid
    const Case cases[] = {
        {"an empty medium, the gap before the partition filled", 0, kPart, 0, {}, 0, 6, 0},
        {"scrambled, the medium ending on a block edge", 0x5A, kPart, kPart + 3 * kBlock, {}, 1, 6, 1},
        {"scrambled, ending inside a block, a cached block beyond the end", 0xC3, kPart, kPart + 2 * kBlock + 100, {5},
         0, 8, 2},
        {"a gap of blocks never written before the run", 0x5A, kPart, kPart + kBlock, {}, 6, 4, 0},
        {"a single block beyond the end between cached ones", 0, 0, 2 * kBlock, {3, 5}, 2, 4, 0},
        {"a run longer than one write takes", 0x11, kPart, kPart + 10, {}, 0, 1030, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t blocks = c.first + c.count + 2;
        std::vector<std::uint8_t> stored(c.length);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<std::uint8_t>(i * 31 + 7);
        const std::vector<std::uint8_t> fresh = Pattern(41, std::size_t{c.count} * kBlock);

        // The model: what each block of the range adds when loaded, and the medium afterwards.
        std::uint8_t expected = 0;
        std::vector<std::uint8_t> model = stored;
        const std::uint64_t end = c.offset + std::uint64_t{c.first + c.count} * kBlock;
        if (model.size() < end)
            model.resize(end, 0xFF);
        for (std::uint32_t k = 0; k < c.count; ++k) {
            const std::uint64_t at = c.offset + std::uint64_t{c.first + k} * kBlock;
            std::vector<std::uint8_t> loaded(kBlock, 0xFF);
            for (std::uint64_t i = at; i < std::min<std::uint64_t>(stored.size(), at + kBlock); ++i)
                loaded[i - at] = stored[i] ^ c.key;
            if (at < stored.size())
                expected = static_cast<std::uint8_t>(expected + Sum(loaded));
            const auto block = Slice(fresh, std::size_t{k} * kBlock, kBlock);
            expected = static_cast<std::uint8_t>(expected - Sum(block));
            for (std::uint32_t i = 0; i < kBlock; ++i)
                model[at + i] = block[i] ^ c.key;
        }

        MemoryMedia_t media(stored);
        dsk::Cache_t cache(media, 4, blocks, kShift, c.key, c.offset);
        std::vector<std::uint8_t> out(kBlock);
        for (const std::uint32_t b : c.cached)
            cache.ReadBlock(b, out.data());
        const int reads = media.reads;
        cache.WriteBlocks(c.first, c.count, fresh.data());
        EXPECT_EQ(media.reads - reads, c.reads);
        for (std::uint32_t k = 0; k < c.count; ++k) {
            cache.ReadBlock(c.first + k, out.data());
            ASSERT_EQ(out, Slice(fresh, std::size_t{k} * kBlock, kBlock)) << k;
        }
        cache.Flush();
        ASSERT_EQ(media.bytes.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(media.bytes[i], model[i]) << i;
        EXPECT_EQ(cache.GetChecksumAccumulator(), expected);
    }
}

} // namespace
