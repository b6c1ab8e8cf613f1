// The map-image container: new and existing images, partitions, shrinking, the checksum byte and
// the explicit close; and every failure point of the medium while an image is built or changed.

#include "bin/BIN_LittleEndian.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_SmartPtr.h"
#include "tests/dsk/DSK_TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using dsk::File_t;
using dsk::test::FailingMedia_t;
using dsk::test::MemoryMedia_t;

// Tests compare GetUnpartitionedSectors against this total, so each partition size below is
// subtracted from 4096.
const dsk::Geometry_t kGeometry(16, 4, 64); // 4096 sectors

// Returns the same bytes for the same size and seed, so a file read back can be compared with a
// fresh call; each byte is the top eight bits of a linear congruential step.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed * 2654435761u + 7;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

// Writes the whole vector in one call and closes the file, so its size on the image is
// data.size().
void WriteFile(dsk::Directory_t& directory, const std::string& name, const std::vector<std::uint8_t>& data)
{
    File_t file(name, directory, File_t::ModeWrite);
    file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    file.Close();
}

// Every file of the directory but the root directory file, by name.
std::map<std::string, std::vector<std::uint8_t>> ReadFiles(dsk::Directory_t& directory)
{
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const File_t& entry : directory) {
        if (entry.IsSystem())
            continue;
        // The iterated entry is used only for its name; each file is reopened by name in read mode
        // and read in full.
        File_t file(entry.GetName(), directory, File_t::ModeRead);
        std::vector<std::uint8_t> data(file.GetSize());
        file.Read(data.data(), file.GetSize());
        // Keyed by name, so the tests index the result by file name and a missing name yields an
        // empty vector.
        files[entry.GetName()] = data;
    }
    return files;
}

// Little-endian readers at a byte offset into a raw image, used to check header fields without
// going through the container.
std::uint16_t U16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bin::GetU16(&bytes[at]); }
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bin::GetU32(&bytes[at]); }

TEST(Disk, ANewImageWithOnePartitionOfTheWholeCapacity)
{
    MemoryMedia_t media;
    {
        // The last constructor argument is what IsDsdImage later reports; the next test passes
        // true and checks it after reopening.
        glo::SmartPtr_t<dsk::Disk_t> disk(new dsk::Disk_t(media, 32, kGeometry, false));
        EXPECT_TRUE(media.bytes.empty()); // nothing is written before a partition exists
        // A count of 4096 with no second argument covers all of kGeometry, so nothing is left
        // unpartitioned.
        dsk::PrivPartition_t& partition = disk->CreatePartition("Whole", dsk::SectorCount_t(4096));
        EXPECT_EQ(disk->GetUnpartitionedSectors(), 0u);
        partition.FormatDefault();
        EXPECT_FALSE(disk->IsUpdateFlagClear());
        EXPECT_EQ(disk->GetMediaName(), "memory");
        // Closed explicitly inside the scope so that media.bytes holds the finished image before
        // it is inspected below.
        disk->Close();
    }
    const auto& b = media.bytes;
    ASSERT_GE(b.size(), 512u);
    EXPECT_EQ(std::string(&b[16], &b[22]), "DSKIMG");
    // Only the low bit of byte 14 is checked here; the same image reopens with the update flag not
    // clear.
    EXPECT_EQ(b[14] & 1, 1);
    EXPECT_EQ(std::string(&b[65], &b[71]), "KORVEL");
    // The first partition-table entry, at 446, starts at sector 0 and counts all 4096 sectors;
    // byte 510 carries the 0xAA55 mark.
    EXPECT_EQ(U32(b, 446 + 8), 0u);
    EXPECT_EQ(U32(b, 446 + 12), 4096u);
    EXPECT_EQ(U16(b, 510), 0xAA55);

    // The two-argument constructor opens an existing image instead of laying out a new one.
    dsk::Disk_t reopened(media, 32);
    EXPECT_EQ(reopened.GetPartitionCount(), 1u);
    EXPECT_FALSE(reopened.IsUpdateFlagClear());
    // Only the first six characters are compared: the stored label is the given name followed by a
    // space.
    EXPECT_EQ(reopened.GetPartition(0).GetLabel().substr(0, 6), "Whole ");
}

TEST(Disk, PartitionsFollowEachOtherAndKeepTheirFiles)
{
    MemoryMedia_t media;
    {
        dsk::Disk_t disk(media, 4, kGeometry, true);
        // As the later checks show, (1000, 0) covers 1000 sectors and (500, 1) covers 1000 sectors
        // too, so 2000 are used.
        dsk::PrivPartition_t& first = disk.CreatePartition("One", dsk::SectorCount_t(1000, 0));
        first.FormatDefault();
        WriteFile(first.GetRootDirectory(), "A.DAT", Pattern(3000, 1));
        dsk::PrivPartition_t& second = disk.CreatePartition("Two", dsk::SectorCount_t(500, 1));
        second.FormatDefault();
        WriteFile(second.GetRootDirectory(), "B.DAT", Pattern(5000, 2));
        EXPECT_EQ(disk.GetUnpartitionedSectors(), 4096u - 2000u);
        // 4096 - 2000 leaves 2096 sectors, so a request of 2097 is one too many; the failed call
        // adds no partition.
        EXPECT_THROW(disk.CreatePartition("Three", dsk::SectorCount_t(2097, 0)), dsk::DiskFull_t);
        EXPECT_EQ(disk.GetPartitionCount(), 2u);
        disk.Close();
    }
    const auto& b = media.bytes;
    // The second table entry, at 446 + 16, starts right after the first partition at sector 1000
    // and counts 1000 sectors.
    EXPECT_EQ(U32(b, 446 + 16 + 8), 1000u);
    EXPECT_EQ(U32(b, 446 + 16 + 12), 1000u);
    // The second partition's header sector begins at byte 1000 * 512 and carries the same name as
    // the first sector.
    EXPECT_EQ(std::string(&b[1000 * 512 + 65], &b[1000 * 512 + 71]), "KORVEL");
    EXPECT_EQ(b[1000 * 512 + 510], 0); // a later partition's header has no mark

    dsk::Disk_t reopened(media, 4);
    EXPECT_TRUE(reopened.IsDsdImage());
    ASSERT_EQ(reopened.GetPartitionCount(), 2u);
    EXPECT_EQ(ReadFiles(reopened.GetPartition(0).GetRootDirectory())["A.DAT"], Pattern(3000, 1));
    EXPECT_EQ(ReadFiles(reopened.GetPartition(1).GetRootDirectory())["B.DAT"], Pattern(5000, 2));
}

TEST(Disk, ShrinkingKeepsEveryUsedBlock)
{
    MemoryMedia_t media;
    std::vector<std::uint16_t> lastBlocks;
    {
        // Partition 0 covers 100 sectors; the shrunk partition asks for 200 with the second
        // argument 1, that is 400 sectors.
        dsk::Disk_t disk(media, 8, kGeometry, false);
        disk.CreatePartition("Zero", dsk::SectorCount_t(100, 0)).FormatDefault();
        dsk::PrivPartition_t& partition = disk.CreatePartition("Shrunk", dsk::SectorCount_t(200, 1));
        partition.FormatDefault();
        dsk::Directory_t& root = partition.GetRootDirectory();
        WriteFile(root, "FIRST", Pattern(20 * 1024, 1));
        WriteFile(root, "MIDDLE", Pattern(30 * 1024, 2));
        WriteFile(root, "LAST", Pattern(10 * 1024, 3));
        // Taken before the hole is made; keep below assumes the last element is the highest block
        // the partition uses.
        lastBlocks = root.FindFile("LAST")->GetBlocks();
        // A hole below the last file: the free blocks are not the last ones.
        File_t middle("MIDDLE", root, File_t::ModeWrite);
        // The truncation goes through the directory entry while the write-mode file is open;
        // closing it leaves MIDDLE empty but present.
        root.FindFile("MIDDLE")->Truncate(0);
        middle.Close();
        ASSERT_GT(partition.GetFreeBytes(), 0u);

        // Blocks 0 to the last block of LAST survive; each block is two sectors, so the partition
        // shrinks to keep * 2 sectors.
        const std::uint32_t keep = lastBlocks.back() + 1u;
        disk.ShrinkLastPartition();
        EXPECT_EQ(partition.GetBlockCount(), keep);
        EXPECT_EQ(disk.GetUnpartitionedSectors(), 4096u - 100u - keep * 2u);
        // After the first cut no free block remains at the end, and a second shrink throws
        // DiskFull_t.
        EXPECT_THROW(disk.ShrinkLastPartition(), dsk::DiskFull_t);
        disk.Close();
    }
    const std::uint32_t keep = lastBlocks.back() + 1u;
    // The table entry of the second partition counts keep * 2 sectors after the close.
    EXPECT_EQ(U32(media.bytes, 446 + 16 + 12), keep * 2u);
    // The block count is also stored in the partition's header at offset 64 + 35; the damage cases
    // below set this field past the entry to make an image refused.
    EXPECT_EQ(U16(media.bytes, 100 * 512 + 64 + 35), keep);
    dsk::Disk_t reopened(media, 8);
    auto files = ReadFiles(reopened.GetPartition(1).GetRootDirectory());
    EXPECT_EQ(files["FIRST"], Pattern(20 * 1024, 1));
    EXPECT_EQ(files["LAST"], Pattern(10 * 1024, 3));
    // MIDDLE survives the shrink as an entry with no bytes.
    EXPECT_TRUE(files["MIDDLE"].empty());
}

// A file cut in the last partition leaves its freed blocks, 0xFF, waiting in the cache; the
// partition is then cut and another added behind it, as the data-card transfer does. Written
// back at the close, the waiting blocks would land in the new partition: counted twice in the
// checksum byte, or over the new partition's blocks where those went out first.
TEST(Disk, BlocksFreedBeforeACutStayOutOfThePartitionAddedBehindIt)
{
    MemoryMedia_t media;
    {
        dsk::Disk_t disk(media, 8, kGeometry, false);
        disk.CreatePartition("Zero", dsk::SectorCount_t(100, 0)).FormatDefault();
        dsk::PrivPartition_t& partition = disk.CreatePartition("Shrunk", dsk::SectorCount_t(200, 1));
        partition.FormatDefault();
        WriteFile(partition.GetRootDirectory(), "KEEP", Pattern(8 * 1024, 1));
        WriteFile(partition.GetRootDirectory(), "CUT", Pattern(40 * 1024, 2));
        disk.Close();
    }
    const std::vector<std::uint8_t> before = media.bytes;
    {
        dsk::Disk_t disk(media, 32);
        dsk::Directory_t& root = disk.GetPartition(1).GetRootDirectory();
        File_t cut("CUT", root, File_t::ModeWrite);
        // Cutting the 40 KiB file to 1000 bytes frees most of its blocks while they are still held
        // in the cache.
        root.FindFile("CUT")->Truncate(1000);
        cut.Close();
        disk.ShrinkLastPartition();
        // Placed directly behind the shrunk partition, over sectors that held the freed blocks
        // before the cut.
        dsk::PrivPartition_t& added = disk.CreatePartition("Added", dsk::SectorCount_t(100, 0));
        added.FormatDefault();
        WriteFile(added.GetRootDirectory(), "NEW", Pattern(6000, 3));
        disk.Close();
    }
    // Byte 15 moves by what the blocks after the first sector held before (0xFF past the old end)
    // minus what they hold now.
    std::uint8_t moved = 0;
    // Byte 15 is checked as a byte sum modulo 256 over everything after the first sector; a
    // position beyond either image's end counts as 0xFF, so a byte going from 0xFF to 0x10 adds
    // 0xEF to moved.
    for (std::size_t i = 512; i < std::max(before.size(), media.bytes.size()); ++i)
        moved = static_cast<std::uint8_t>(moved + (i < before.size() ? before[i] : 0xFF) -
                                          (i < media.bytes.size() ? media.bytes[i] : 0xFF));
    // The checksum byte must move by exactly the old bytes minus the new ones, so no freed block
    // is counted twice.
    EXPECT_EQ(media.bytes[15], static_cast<std::uint8_t>(before[15] + moved));
    dsk::Disk_t reopened(media, 8);
    ASSERT_EQ(reopened.GetPartitionCount(), 3u);
    auto files = ReadFiles(reopened.GetPartition(1).GetRootDirectory());
    const std::vector<std::uint8_t> cutFile = Pattern(40 * 1024, 2);
    EXPECT_EQ(files["KEEP"], Pattern(8 * 1024, 1));
    // CUT keeps exactly the first 1000 bytes of its old contents.
    EXPECT_EQ(files["CUT"], std::vector<std::uint8_t>(cutFile.begin(), cutFile.begin() + 1000));
    EXPECT_EQ(ReadFiles(reopened.GetPartition(2).GetRootDirectory())["NEW"], Pattern(6000, 3));
}

TEST(Disk, ShrinkingTheOnlyPartitionRewritesTheFirstSector)
{
    MemoryMedia_t media;
    {
        dsk::Disk_t disk(media, 8, kGeometry, false);
        dsk::PrivPartition_t& partition = disk.CreatePartition("Only", dsk::SectorCount_t(300, 1));
        partition.FormatDefault();
        WriteFile(partition.GetRootDirectory(), "X.DAT", Pattern(4000, 4));
        disk.ShrinkLastPartition();
        disk.Close();
    }
    dsk::Disk_t reopened(media, 8);
    dsk::PrivPartition_t& partition = reopened.GetPartition(0);
    EXPECT_EQ(partition.GetFreeBytes(), 0u);
    EXPECT_EQ(U32(media.bytes, 446 + 12), partition.GetBlockCount() * 2u);
    EXPECT_EQ(ReadFiles(partition.GetRootDirectory())["X.DAT"], Pattern(4000, 4));
}

// Builds a closed image of one 2000-sector partition holding F0 to F4 of 10, 1510, 3010, 4510 and
// 6010 bytes; a nonzero xorByte then flips every byte of the medium, first sector included.
std::vector<std::uint8_t> BuildImage(std::uint8_t xorByte = 0)
{
    MemoryMedia_t media;
    {
        dsk::Disk_t disk(media, 8, kGeometry, false);
        dsk::PrivPartition_t& partition = disk.CreatePartition("Image", dsk::SectorCount_t(1000, 1));
        partition.FormatDefault();
        for (unsigned i = 0; i < 5; ++i)
            WriteFile(partition.GetRootDirectory(), "F" + std::to_string(i), Pattern(1500 * i + 10, i));
        disk.Close();
    }
    if (xorByte != 0)
        for (auto& b : media.bytes)
            b ^= xorByte;
    return media.bytes;
}

TEST(Disk, OpeningAndReadingLeavesTheMediumUntouched)
{
    // Both the plain and the 0x5A-flipped image must open and read alike; the key is passed as an
    // int so the trace prints a number.
    for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{0x5A}}) {
        SCOPED_TRACE(int{key});
        MemoryMedia_t media(BuildImage(key));
        const std::vector<std::uint8_t> before = media.bytes;
        {
            dsk::Disk_t disk(media, 2);
            EXPECT_EQ(ReadFiles(disk.GetPartition(0).GetRootDirectory()).size(), 5u);
            EXPECT_EQ(ReadFiles(disk.GetPartition(0).GetRootDirectory())["F3"], Pattern(4510, 3));
            disk.Close();
        }
        // Reading and an explicit close make no write at all and leave every byte as it was.
        EXPECT_EQ(media.writes, 0);
        EXPECT_EQ(media.bytes, before);
    }
}

TEST(Disk, TheChecksumByteFollowsChangedBlocks)
{
    MemoryMedia_t media(BuildImage());
    const std::uint8_t before = media.bytes[15];
    std::uint8_t sumOld = 0;
    std::uint8_t sumNew = 0;
    {
        dsk::Disk_t disk(media, 8);
        dsk::Directory_t& root = disk.GetPartition(0).GetRootDirectory();
        // The test reads the block straight from the medium at block * 1024, so it sums the bytes
        // there before and after the rewrite.
        const std::uint16_t block = root.FindFile("F1")->GetBlocks()[0];
        for (std::size_t i = 0; i < 1024; ++i)
            sumOld = static_cast<std::uint8_t>(sumOld + media.bytes[block * 1024u + i]);
        File_t file("F1", root, File_t::ModeWrite); // same length, other bytes
        const auto data = Pattern(1510, 99);
        file.Write(data.data(), 1000);
        file.Close();
        disk.Close();
        for (std::size_t i = 0; i < 1024; ++i)
            sumNew = static_cast<std::uint8_t>(sumNew + media.bytes[block * 1024u + i]);
    }
    // The checksum byte rises by the old block sum and falls by the new one, modulo 256.
    EXPECT_EQ(media.bytes[15], static_cast<std::uint8_t>(before + sumOld - sumNew));
}

TEST(Disk, CloseReportsFailuresAndCanBeRepeated)
{
    FailingMedia_t media;
    glo::SmartPtr_t<dsk::Disk_t> disk(new dsk::Disk_t(media, 32, kGeometry, false));
    dsk::PrivPartition_t& partition = disk->CreatePartition("Close", dsk::SectorCount_t(1000, 1));
    partition.FormatDefault();
    WriteFile(partition.GetRootDirectory(), "DATA", Pattern(9000, 5));
    // From the first write on every write fails, so the close reaches the caller as MediaFault_t.
    media.FailAt(FailingMedia_t::Op_t::Write, 1, FailingMedia_t::Mode_t::FromThenOn);
    EXPECT_THROW(disk->Close(), dsk::test::MediaFault_t);
    media.Disarm();
    // After Disarm the same disk can be closed again, and that second close writes what the failed
    // one did not.
    disk->Close();
    // Releases the disk before the medium is reopened by a second Disk_t.
    disk = nullptr;
    dsk::Disk_t reopened(media, 8);
    EXPECT_EQ(ReadFiles(reopened.GetPartition(0).GetRootDirectory())["DATA"], Pattern(9000, 5));

    // Without an explicit close, the destructor's failure goes unreported.
    FailingMedia_t failing;
    {
        dsk::Disk_t quiet(failing, 32, kGeometry, false);
        quiet.CreatePartition("Quiet", dsk::SectorCount_t(100, 0)).FormatDefault();
        failing.FailAt(FailingMedia_t::Op_t::Write, 1, FailingMedia_t::Mode_t::FromThenOn);
    }
    // triggered shows the destructor reached a failing write even though no exception left the
    // scope.
    EXPECT_TRUE(failing.triggered);
}

TEST(Disk, DamagedImagesAreRefused)
{
    const std::vector<std::uint8_t> good = BuildImage();
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // The byte offsets point into the header and the first root entry as BuildImage lays them out;
    // 1001 exceeds its 1000 blocks and block 1000 is one past the last.
    const Case cases[] = {
        {"truncated to the first sector", [](auto& b) { b.resize(512); }},
        {"truncated inside the directory", [](auto& b) { b.resize(1500); }},
        {"partition larger than its entry", [](auto& b) { bin::PutU16(&b[64 + 35], 1001); }},
        {"name with a slash", [](auto& b) { b[1024 + 512 + 1] = '/'; }},
        {"name with a control byte", [](auto& b) { b[1024 + 512 + 2] = 0x01; }},
        {"file block out of range", [](auto& b) { bin::PutU16(&b[1024 + 512 + 32], 1000); }},
        {"file larger than its blocks", [](auto& b) { bin::PutU32(&b[1024 + 512 + 12], 0x7FFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMedia_t media(good, true);
        c.damage(media.bytes);
        // Each damaged image must throw BadStream_t or FileError_t either on opening or while its
        // files are read; reaching ADD_FAILURE means it was taken as valid.
        try {
            dsk::Disk_t disk(media, 8);
            ReadFiles(disk.GetPartition(0).GetRootDirectory());
            ADD_FAILURE() << "accepted";
        } catch (const dsk::BadStream_t&) {
        } catch (const dsk::FileError_t&) {
        }
    }
}

// ---- every failure point of the medium ----

using Op = FailingMedia_t::Op_t;
using Mode = FailingMedia_t::Mode_t;

// One way for the medium to fail; torn is the count of bytes of a failing write that still land.
struct FaultKind {
    const char* name;
    Op op;
    Mode mode;
    std::uint32_t torn;
};

// Once fails only the nth call of the kind; FromThenOn fails it and every later one.
const FaultKind kFaults[] = {
    {"read once", Op::Read, Mode::Once, 0},
    {"write once", Op::Write, Mode::Once, 0},
    {"writes from then on", Op::Write, Mode::FromThenOn, 0},
    {"torn write once", Op::Write, Mode::Once, 300},
};

const unsigned kFileCount = 5;
// Sizes 100, 800, 2900, 6400 and 11300 for i = 0 to 4, so the larger files are written in several
// 2500-byte pieces.
std::vector<std::uint8_t> FileData(unsigned i) { return Pattern(700 * i * i + 100, i + 20); }

// Set once the new image's partition is formatted: from then on the image must reopen.
bool g_formatted = false;

// Creates an image, writes its files (in pieces, so that a failure can fall inside one) and closes it.
void CreateWithFiles(dsk::Disk_t*& disk, dsk::Media_t& media)
{
    g_formatted = false;
    disk = new dsk::Disk_t(media, 4, kGeometry, false);
    dsk::PrivPartition_t& partition = disk->CreatePartition("Points", dsk::SectorCount_t(200, 1));
    partition.FormatDefault();
    g_formatted = true;
    for (unsigned i = 0; i < kFileCount; ++i) {
        File_t file("F" + std::to_string(i), partition.GetRootDirectory(), File_t::ModeWrite);
        const auto data = FileData(i);
        for (std::size_t at = 0; at < data.size(); at += 2500)
            file.Write(data.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(2500, data.size() - at)));
        file.Close();
    }
    disk->Close();
}

// Opens the image, appends to one file, adds another and closes it.
void ChangeFiles(dsk::Disk_t*& disk, dsk::Media_t& media)
{
    // If opening fails, disk stays null and RunFailurePoints checks that the medium is unchanged.
    disk = new dsk::Disk_t(media, 4);
    dsk::Directory_t& root = disk->GetPartition(0).GetRootDirectory();
    {
        File_t file("F2", root, File_t::ModeAppend);
        const auto more = Pattern(3000, 77);
        file.Write(more.data(), 3000);
        file.Close();
    }
    WriteFile(root, "NEW", Pattern(5000, 78));
    disk->Close();
}

enum class Scenario { Create, Change };

// After a create, every file present holds the start of what was written to it. After a change,
// the files left alone are whole, the appended one keeps at least its old bytes and the new
// one holds the start of its bytes.
void ExpectConsistent(dsk::Media_t& media, Scenario scenario, bool complete)
{
    dsk::Disk_t disk(media, 4);
    const auto files = ReadFiles(disk.GetPartition(0).GetRootDirectory());
    std::map<std::string, std::vector<std::uint8_t>> expected;
    for (unsigned i = 0; i < kFileCount; ++i)
        expected["F" + std::to_string(i)] = FileData(i);
    // F2 must keep at least its old 2900 bytes and may hold up to 5900 once the append lands.
    std::size_t least = 0; // of F2
    if (scenario == Scenario::Change) {
        EXPECT_GE(files.size(), kFileCount);
        expected["NEW"] = Pattern(5000, 78);
        least = expected["F2"].size();
        const auto more = Pattern(3000, 77);
        expected["F2"].insert(expected["F2"].end(), more.begin(), more.end());
    }
    if (complete) {
        // Only a run that never failed must show every expected file; after a fault, files may be
        // missing.
        EXPECT_EQ(files.size(), expected.size());
    }
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name);
        ASSERT_EQ(expected.count(name), 1u);
        const auto& want = expected[name];
        // Every file present is a prefix of what was written: never longer, and equal byte by byte
        // up to its own length.
        ASSERT_LE(data.size(), want.size());
        // After a change the files left alone must be whole even if the run failed, because their
        // bytes were already on the image.
        if (complete || (scenario == Scenario::Change && name != "F2" && name != "NEW")) {
            EXPECT_EQ(data.size(), want.size());
        }
        if (name == "F2") {
            EXPECT_GE(data.size(), least);
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), want.begin()));
    }
}

void RunFailurePoints(const std::vector<std::uint8_t>& start,
                      const std::function<void(dsk::Disk_t*&, dsk::Media_t&)>& operation, Scenario scenario)
{
    for (const FaultKind& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        int points = 0;
        // n counts calls of the chosen kind; the loop ends at the first n the operation never
        // reaches, so every earlier call has been failed once.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            FailingMedia_t media(start);
            media.FailAt(fault.op, n, fault.mode, fault.torn);
            dsk::Disk_t* raw = nullptr;
            bool failed = false;
            try {
                operation(raw, media);
            } catch (const dsk::test::MediaFault_t&) {
                failed = true;
            }
            // Owns the disk in both outcomes, since the operation may have left it open after
            // throwing.
            glo::SmartPtr_t<dsk::Disk_t> disk(raw);
            media.Disarm();
            // The fault must reach the caller unchanged: a throw of MediaFault_t exactly when the
            // medium triggered.
            EXPECT_EQ(failed, media.triggered);
            if (!media.triggered)
                break;
            ++points;
            if (!disk) {
                // The existing image could not even be opened: it is as it was.
                EXPECT_EQ(media.bytes, start);
                continue;
            }
            // The failure was reported; closing again completes what was done.
            disk->Close();
            disk = nullptr;
            // A failure before FormatDefault finished leaves no image laid out to reopen.
            if (scenario == Scenario::Create && !g_formatted)
                continue; // no image was laid out yet
            ExpectConsistent(media, scenario, false);
        }
        // Each kind of fault must find more than two failure points in the operation.
        EXPECT_GT(points, 2);
    }
}

TEST(DiskFailurePoints, CreatingWritingAndClosing)
{
    // The create runs start from an empty medium; the full run afterwards checks every file whole.
    RunFailurePoints({}, CreateWithFiles, Scenario::Create);
    MemoryMedia_t complete;
    dsk::Disk_t* raw = nullptr;
    CreateWithFiles(raw, complete);
    // CreateWithFiles already closed the disk, so deleting it only releases it.
    delete raw;
    ExpectConsistent(complete, Scenario::Create, true);
}

TEST(DiskFailurePoints, ChangingAnExistingImage)
{
    MemoryMedia_t media;
    dsk::Disk_t* raw = nullptr;
    CreateWithFiles(raw, media);
    delete raw;
    // The change runs start from the image a complete create left.
    RunFailurePoints(media.bytes, ChangeFiles, Scenario::Change);
    MemoryMedia_t changed(media.bytes);
    ChangeFiles(raw, changed);
    delete raw;
    ExpectConsistent(changed, Scenario::Change, true);
}

} // namespace
