// Every operation of the container driven through every failure point of its medium: the
// medium's own failure reaches the caller unchanged, and the medium then either reopens in a
// consistent state or is refused as damaged.

#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FirstImageSector.h"
#include "dsk/DSK_PrivPartition.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using dsk::test::FailingMedia_t;
using Op = FailingMedia_t::Op_t;
using Mode = FailingMedia_t::Mode_t;

const dsk::Geometry_t kGeometry(32, 4, 100);
constexpr std::uint16_t kBlocks = 100;      // one-sector blocks
constexpr std::uint32_t kCacheCapacity = 4; // small, so that operations evict on the way

struct FaultKind {
    const char* name;
    Op op;
    Mode mode;
    std::uint32_t torn; // bytes of a failing write that still land
};

const FaultKind kFaults[] = {
    {"read once", Op::Read, Mode::Once, 0},
    {"reads from then on", Op::Read, Mode::FromThenOn, 0},
    {"write once", Op::Write, Mode::Once, 0},
    {"writes from then on", Op::Write, Mode::FromThenOn, 0},
    {"torn write once", Op::Write, Mode::Once, 100},
};

std::vector<std::uint8_t> Data(std::uint8_t seed)
{
    std::vector<std::uint8_t> data(512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return data;
}

// A new image with one formatted partition and three data blocks, flushed.
void CreateImage(dsk::Media_t& media)
{
    auto sector = dsk::FirstImageSector_t::CreateNew(kGeometry, false);
    sector.AddPartition(kBlocks);
    const dsk::BootRecord_t boot("Failure points", kGeometry, 0, kBlocks);
    sector.SetBootRecord(boot);
    dsk::PrivPartition_t partition(media, kCacheCapacity, boot, 0, sector.Bytes().data(), 0);
    partition.FormatDefault();
    for (std::uint8_t i = 0; i < 3; ++i) {
        const auto data = Data(i);
        partition.WriteBlock(partition.AllocateBlock(), data.data());
    }
    partition.Flush();
}

// Opens the image and writes into free blocks only: its directory must come through unchanged.
void WriteFreeBlocks(dsk::Media_t& media)
{
    const auto sector = dsk::FirstImageSector_t::Read(media);
    dsk::PrivPartition_t partition(media, kCacheCapacity, sector.GetPartition(0).FirstLba(), sector.GetXorByte());
    for (std::uint8_t i = 0; i < 6; ++i) {
        const auto data = Data(static_cast<std::uint8_t>(i + 10));
        partition.WriteBlock(partition.AllocateBlock(), data.data());
    }
    partition.FreeBlock(12);
    partition.Flush();
}

void Reformat(dsk::Media_t& media)
{
    const auto sector = dsk::FirstImageSector_t::Read(media);
    dsk::PrivPartition_t partition(media, kCacheCapacity, 0, sector.GetXorByte());
    partition.Format(12);
    partition.Flush();
}

// What a reopened medium shows: its root entries, or nothing when it is refused as damaged.
struct Reopened {
    bool refused = false;
    std::vector<dsk::DirectoryEntry_t> entries;
    std::uint64_t usedBytes = 0;
};

Reopened Reopen(dsk::Media_t& media)
{
    Reopened result;
    try {
        const auto sector = dsk::FirstImageSector_t::Read(media);
        const dsk::PrivPartition_t partition(media, kCacheCapacity, 0, sector.GetXorByte());
        result.entries = partition.GetRootEntries();
        result.usedBytes = partition.GetUsedBytes();
    } catch (const dsk::BadStream_t&) {
        result.refused = true;
    }
    return result;
}

bool SameRoot(const Reopened& a, const Reopened& b)
{
    if (a.refused || b.refused || a.entries.size() != b.entries.size() || a.usedBytes != b.usedBytes)
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (a.entries[i].name != b.entries[i].name || a.entries[i].blocks != b.entries[i].blocks ||
            a.entries[i].size != b.entries[i].size)
            return false;
    return true;
}

// Runs the operation once per failure point of the kind, from the first call on until a run
// no longer reaches the failure; returns the number of failure points.
int ForEachFailurePoint(const FaultKind& fault, const std::vector<std::uint8_t>& start,
                        const std::function<void(dsk::Media_t&)>& operation,
                        const std::function<void(FailingMedia_t&, bool failed)>& check)
{
    int points = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        FailingMedia_t media(start);
        media.FailAt(fault.op, n, fault.mode, fault.torn);
        bool failed = false;
        try {
            operation(media);
        } catch (const dsk::test::MediaFault_t&) {
            failed = true;
        }
        media.Disarm();
        EXPECT_EQ(failed, media.triggered); // never swallowed
        check(media, failed);
        if (!media.triggered)
            return points;
        ++points;
    }
}

TEST(FailurePoints, CreatingAnImage)
{
    std::vector<std::uint8_t> complete;
    {
        dsk::test::MemoryMedia_t media;
        CreateImage(media);
        complete = media.bytes;
    }
    dsk::test::MemoryMedia_t reference(complete);
    const Reopened created = Reopen(reference);
    ASSERT_FALSE(created.refused);

    // On an empty medium nothing needs reading: blocks written whole beyond its end are not
    // read first. Written over an old image (a card rewritten), the blocks are read.
    const struct {
        const char* name;
        std::vector<std::uint8_t> start;
        bool reads;
    } kStarts[] = {{"empty medium", {}, false}, {"over an old image", complete, true}};
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.name);
        for (const FaultKind& fault : kFaults) {
            SCOPED_TRACE(fault.name);
            const int points =
                ForEachFailurePoint(fault, start.start, CreateImage, [&](FailingMedia_t& media, bool failed) {
                    const Reopened after = Reopen(media);
                    if (!failed) {
                        EXPECT_TRUE(SameRoot(after, created));
                    } else {
                        EXPECT_TRUE(after.refused || SameRoot(after, created));
                    }
                });
            if (fault.op == Op::Write || start.reads) {
                EXPECT_GT(points, fault.op == Op::Read ? 0 : 2);
            }
        }
    }
}

TEST(FailurePoints, WritingFreeBlocksKeepsTheDirectory)
{
    dsk::test::MemoryMedia_t media;
    CreateImage(media);
    const std::vector<std::uint8_t> start = media.bytes;
    const Reopened before = Reopen(media);
    for (const FaultKind& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        const int points = ForEachFailurePoint(fault, start, WriteFreeBlocks,
                                               [&](FailingMedia_t& m, bool) { EXPECT_TRUE(SameRoot(Reopen(m), before)); });
        EXPECT_GT(points, 1);
    }
}

TEST(FailurePoints, ReformattingIsRefusedOrConsistent)
{
    dsk::test::MemoryMedia_t media;
    CreateImage(media);
    const std::vector<std::uint8_t> start = media.bytes;
    for (const FaultKind& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        const int points = ForEachFailurePoint(fault, start, Reformat, [&](FailingMedia_t& m, bool failed) {
            const Reopened after = Reopen(m);
            if (!failed) {
                ASSERT_FALSE(after.refused);
                EXPECT_EQ(after.usedBytes, 12u * 512);
            }
        });
        EXPECT_GT(points, 1);
    }
}

} // namespace
