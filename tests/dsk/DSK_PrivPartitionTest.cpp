/*
 * Tests of the private partition of a map image on an in-memory medium. CreatePartition builds a
 * new image's first sector and boot record and opens partition 0 from it. Reopen reads a partition
 * back from the medium alone, rebuilding its directory and block bitmap. PutRecord writes raw
 * directory records through ReadBlock/WriteBlock, and FilledImage uses it to lay out a known
 * directory that the damage table then corrupts. Other tests cover refusal of damaged or truncated
 * images, lowest-first allocation, how large the formatted root directory is, how records decode
 * names and count parts, and XOR scrambling of a second partition.
 */
#include "bin/BIN_LittleEndian.h"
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

using dsk::test::MemoryMedia_t;

// Shared geometry and clock, so that a first sector rebuilt inside a test matches byte for byte
// the one CreatePartition wrote.
const dsk::Geometry_t kGeometry(32, 4, 100);
const dsk::DateTime_t kClock{2026, 12, 14, 9, 30, 45};

// Partition 0 of a new image on the medium: the first image sector is its header.
std::unique_ptr<dsk::PrivPartition_t> CreatePartition(dsk::Media_t& media, std::uint8_t exponent, std::uint16_t blocks,
                                                      const std::string& label = "Test maps")
{
    // The partition's size in sectors is blocks << exponent; for example, exponent 4 and 100
    // blocks give 1600 sectors in blocks of 512 << 4 = 8192 bytes.
    auto sector = dsk::FirstImageSector_t::CreateNew(kGeometry, false, kClock);
    sector.AddPartition(std::uint32_t{blocks} << exponent);
    const dsk::BootRecord_t boot(label, kGeometry, exponent, blocks);
    sector.SetBootRecord(boot);
    return std::make_unique<dsk::PrivPartition_t>(media, 32, boot, 0, sector.Bytes().data(), 0);
}

// Opens an existing partition using only what the medium holds; key is the image's XOR byte, and 0
// leaves bytes unchanged.
std::unique_ptr<dsk::PrivPartition_t> Reopen(dsk::Media_t& media, std::uint32_t firstLba = 0, std::uint8_t key = 0)
{
    return std::make_unique<dsk::PrivPartition_t>(media, 32, firstLba, key);
}

// Half-open range [from, to); equal bounds give an empty list.
std::vector<std::uint16_t> Range(std::uint16_t from, std::uint16_t to)
{
    std::vector<std::uint16_t> v;
    for (std::uint16_t b = from; b < to; ++b)
        v.push_back(b);
    return v;
}

// Stores the record of one part of a file in root directory slot `slot` (counted after the header sectors).
void PutRecord(dsk::PrivPartition_t& p, std::uint32_t slot, const dsk::DirectoryEntry_t& file, std::uint32_t part)
{
    // Records come after the two header sectors, 512 bytes each. For example, slot 7 in 512-byte
    // blocks is at byte 4608, block 9, offset 0; slot 1 in 8192-byte blocks is block 0, offset
    // 1536.
    const std::uint32_t position = (2 + slot) * 512;
    const std::uint32_t block = position / p.GetBlockSize();
    std::vector<std::uint8_t> data(p.GetBlockSize());
    // Reads the whole block and writes it back, so the other records sharing the block survive;
    // ReadBlock needs the block to be used, which directory blocks are.
    p.ReadBlock(block, data.data());
    // A fresh record for each call, because Fill refuses a record that is already used.
    dsk::DirectoryRecord_t record;
    record.Fill(part, file);
    std::copy(record.Bytes(), record.Bytes() + 512, data.begin() + position % p.GetBlockSize());
    p.WriteBlock(block, data.data());
}

void ExpectSameEntries(const std::vector<dsk::DirectoryEntry_t>& got, const std::vector<dsk::DirectoryEntry_t>& want)
{
    // Checks the counts first, so the loop below never indexes past either list.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].size, want[i].size);
        EXPECT_EQ(got[i].directory, want[i].directory);
        EXPECT_EQ(got[i].readOnly, want[i].readOnly);
        EXPECT_EQ(got[i].blocks, want[i].blocks);
    }
}

TEST(PrivPartition, DefaultFormatAndReopen)
{
    MemoryMedia_t media;
    // FormatDefault gives the root directory a tenth of the blocks: 10 of 100 here.
    auto partition = CreatePartition(media, 4, 100); // 100 blocks of 8 KiB
    const std::uint32_t block = 8192;
    partition->FormatDefault();
    const dsk::DirectoryEntry_t root{"", true, true, 10 * block, Range(0, 10)};
    ExpectSameEntries(partition->GetRootEntries(), {root});
    EXPECT_EQ(partition->GetFreeBytes(), 90u * block);
    EXPECT_EQ(partition->GetUsedBytes(), 10u * block);
    // Flush before reset so that every byte is on the medium before it is inspected.
    partition->Flush();
    partition.reset();

    // On the medium: the first sector, a zero sector, the root directory file's record, then 157 unused records.
    ASSERT_EQ(media.bytes.size(), 10u * block);
    const auto first = dsk::FirstImageSector_t::CreateNew(kGeometry, false, kClock);
    // Only the first 64 bytes are compared, because the boot record is written from offset 64.
    EXPECT_TRUE(std::equal(first.Bytes().begin(), first.Bytes().begin() + 64, media.bytes.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(media.bytes.begin() + 512, media.bytes.begin() + 1024),
              std::vector<std::uint8_t>(512, 0));
    // Record layout: byte 0 marks the slot used, bytes 1–11 hold the blank-padded name, 12 the
    // size, 16 the flags, 17 the part, 18–31 are zero, and from 32 come 240 two-byte block numbers
    // padded with 0xFFFF.
    const std::uint8_t* record = &media.bytes[1024];
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 1), 11), std::string(11, ' '));
    EXPECT_EQ(bin::GetU32(record + 12), 10u * block);
    // Flags 3: part 0 of a read-only file has flag 2 (see the DirectoryRecord test), and the root
    // is also a directory.
    EXPECT_EQ(record[16], 3);
    EXPECT_EQ(record[17], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(record + 18, record + 32), std::vector<std::uint8_t>(14, 0));
    for (std::uint16_t i = 0; i < 240; ++i)
        ASSERT_EQ(bin::GetU16(record + 32 + 2 * i), i < 10 ? i : 0xFFFF) << i;
    // 160 sectors of directory, minus the two header sectors and the root's own record, leave 157
    // slots; an unused one is a zero byte followed by 0xFF.
    for (std::size_t slot = 1; slot < 158; ++slot) {
        const std::uint8_t* unused = &media.bytes[1024 + 512 * slot];
        ASSERT_EQ(unused[0], 0) << slot;
        ASSERT_EQ(std::vector<std::uint8_t>(unused + 1, unused + 512), std::vector<std::uint8_t>(511, 0xFF)) << slot;
    }

    const auto reopened = Reopen(media);
    ExpectSameEntries(reopened->GetRootEntries(), {root});
    EXPECT_EQ(reopened->GetFreeBytes(), 90u * block);
    EXPECT_EQ(reopened->GetUsedBytes(), 10u * block);
    // The label is padded with spaces to 50 characters: 9 + 41.
    EXPECT_EQ(reopened->GetLabel(), "Test maps" + std::string(41, ' '));
    EXPECT_TRUE(reopened->IsBlockFree(10));
    EXPECT_FALSE(reopened->IsBlockFree(9));
}

// A formatted partition of 400 one-sector blocks (40 directory blocks) holding three files, whose
// records lie on the medium out of name and part order.
struct FilledImage {
    MemoryMedia_t media;
    // One-sector blocks: the root takes a tenth of 400. BIG.IMG needs 241 blocks, one more than a
    // record holds, so it has two parts. A.TRE's blocks are deliberately out of order, and EMPTY
    // has no blocks but still takes one record.
    dsk::DirectoryEntry_t root{"", true, true, 40 * 512, Range(0, 40)};
    dsk::DirectoryEntry_t big{"BIG.IMG", false, false, 241 * 512 - 10, Range(40, 281)};
    dsk::DirectoryEntry_t tre{"A.TRE", false, true, 1000, {290, 281, 282}};
    dsk::DirectoryEntry_t empty{"EMPTY", false, false, 0, {}};

    FilledImage()
    {
        auto p = CreatePartition(media, 0, 400);
        p->FormatDefault();
        // Marks the files' blocks in the open partition so that its bitmap agrees with the records
        // written below.
        for (const auto* file : {&big, &tre})
            for (const std::uint16_t b : file->blocks)
                p->MarkBlockUsed(b);
        // Part 1 of BIG.IMG goes before its part 0 (slot 7), and slots 3, 4 and 6 stay unused, so
        // reopening must gather parts by name and part number, not by position.
        PutRecord(*p, 1, big, 1);
        PutRecord(*p, 2, tre, 0);
        PutRecord(*p, 5, empty, 0);
        PutRecord(*p, 7, big, 0);
        p->Flush();
    }
};

TEST(PrivPartition, ReopenRebuildsDirectoryAndBitmap)
{
    FilledImage image;
    const auto p = Reopen(image.media);
    // After the root, entries come back sorted by name, whatever order their records have on the
    // medium.
    ExpectSameEntries(p->GetRootEntries(), {image.root, image.tre, image.big, image.empty});
    // 40 directory blocks + 241 + 3 file blocks = 284 used, leaving 116 free.
    EXPECT_EQ(p->GetUsedBytes(), (40u + 241 + 3) * 512);
    EXPECT_EQ(p->GetFreeBytes(), (400u - 284) * 512);
    EXPECT_FALSE(p->IsBlockFree(290));
    // Blocks 283–289 lie in the gap between A.TRE's blocks 282 and 290.
    EXPECT_TRUE(p->IsBlockFree(283));
}

// One corruption: a name for the trace, a change made through an open partition, and the source
// file the resulting BadStream_t must name.
struct Damage {
    const char* name;
    std::function<void(FilledImage&, dsk::PrivPartition_t&)> apply;
    const char* source;
};

// Takes the entry by value, so the fixture's own entries stay unchanged.
dsk::DirectoryEntry_t With(dsk::DirectoryEntry_t e, std::function<void(dsk::DirectoryEntry_t&)> change)
{
    change(e);
    return e;
}

const Damage kDirectoryDamages[] = {
    {"cross-linked files",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.blocks[1] = 100; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"a file owning a directory block",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.blocks[0] = 39; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"a block twice in one file",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.blocks[2] = 290; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"block number past the partition",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.blocks[0] = 400; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"block number 0xFFFE",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.blocks[0] = 0xFFFE; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"size past its blocks",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 5, With(i.empty, [](auto& e) { e.size = 1; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"size 0xFFFFFFFF",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 2, With(i.tre, [](auto& e) { e.size = 0xFFFFFFFF; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"continuation without its first part",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 6, With(i.big, [](auto& e) { e.name = "LOST.DAT"; }), 1); },
     "DSK_PrivPartition.cpp"},
    {"a gap between parts",
     [](FilledImage&, dsk::PrivPartition_t& p) {
         // 481 blocks need three records; only parts 0 and 2 are written.
         const dsk::DirectoryEntry_t gap{"GAP.DAT", false, false, 512, std::vector<std::uint16_t>(481, 300)};
         PutRecord(p, 6, gap, 0);
         PutRecord(p, 8, gap, 2);
     },
     "DSK_PrivPartition.cpp"},
    {"root directory file record of part 1 first",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         // Block 2 holds slot 0, the root directory file's record.
         p.ReadBlock(2, data.data());
         data[17] = 1;
         p.WriteBlock(2, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"root directory file not read-only",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(2, data.data());
         // Flags 1 keeps the directory bit and drops read-only (3 becomes 1).
         data[16] = 1;
         p.WriteBlock(2, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"root directory file not from block 0",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(2, data.data());
         // Swaps the first two block numbers, so the list starts 1, 0.
         bin::PutU16(&data[32], 1);
         bin::PutU16(&data[34], 0);
         p.WriteBlock(2, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"root directory size not whole records",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(2, data.data());
         bin::PutU32(&data[12], 40 * 512 - 1);
         p.WriteBlock(2, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"root directory larger than its blocks",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(2, data.data());
         bin::PutU32(&data[12], 41 * 512);
         p.WriteBlock(2, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"a second record with the empty name",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 9, With(i.tre, [](auto& e) { e.name = ""; e.blocks = {}; e.size = 0; }), 0); },
     "DSK_PrivPartition.cpp"},
    {"never formatted",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         // All zeros is neither a used record nor the unused pattern of a zero byte followed by
         // 0xFF.
         std::vector<std::uint8_t> zero(512, 0);
         p.WriteBlock(2, zero.data());
     },
     "DSK_PrivPartition.cpp"},
    {"a directory listing its own block",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         // SUB's single block 300 is written as a record that names block 300 again, so reading
         // the subdirectory leads back to itself.
         p.MarkBlockUsed(300);
         PutRecord(p, 8, dsk::DirectoryEntry_t{"SUB", true, false, 512, {300}}, 0);
         dsk::DirectoryEntry_t loop{"LOOP", false, false, 512, {300}};
         dsk::DirectoryRecord_t record;
         record.Fill(0, loop);
         p.WriteBlock(300, record.Bytes());
     },
     "DSK_PrivPartition.cpp"},
    {"a directory past the end of the medium",
     [](FilledImage& i, dsk::PrivPartition_t& p) { PutRecord(p, 8, dsk::DirectoryEntry_t{"SUB", true, false, 512, {399}}, 0); },
     "DSK_PrivPartition.cpp"},
    {"header sector without the maker's signature",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(0, data.data());
         // Byte 64 is where the boot record starts in the header sector.
         data[64 + 1] = 'k';
         p.WriteBlock(0, data.data());
     },
     "DSK_BootRecord.cpp"},
    {"block larger than the medium",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(0, data.data());
         data[64 + 34] = 15;
         p.WriteBlock(0, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"no blocks",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(0, data.data());
         bin::PutU16(&data[64 + 35], 0);
         p.WriteBlock(0, data.data());
     },
     "DSK_PrivPartition.cpp"},
    {"directory records right after the header",
     [](FilledImage& i, dsk::PrivPartition_t& p) {
         std::vector<std::uint8_t> data(512);
         p.ReadBlock(0, data.data());
         data[64] = 0;
         p.WriteBlock(0, data.data());
     },
     "DSK_PrivPartition.cpp"},
};

TEST(PrivPartition, DamagedDirectoriesAreRefused)
{
    for (const Damage& damage : kDirectoryDamages) {
        SCOPED_TRACE(damage.name);
        FilledImage image;
        {
            auto p = Reopen(image.media);
            damage.apply(image, *p);
            p->Flush();
        }
        // The same damage must be refused whether the medium is writable or read-only.
        for (const bool readOnly : {false, true}) {
            image.media.readOnly = readOnly;
            try {
                Reopen(image.media);
                // Any exception other than BadStream_t propagates and fails the test.
                ADD_FAILURE() << "opened";
            } catch (const dsk::BadStream_t& e) {
                EXPECT_STREQ(e.GetSourceFile(), damage.source);
            }
        }
    }
}

TEST(PrivPartition, TruncatedImagesAreRefused)
{
    FilledImage image;
    const auto whole = image.media.bytes;
    // Cut inside the first sector, inside the directory and just before its last block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{300}, std::size_t{512 * 20}, std::size_t{512 * 40 - 1}}) {
        SCOPED_TRACE(size);
        for (const bool readOnly : {false, true}) {
            // Each pass starts again from the intact bytes, cut to `size`.
            image.media.bytes.assign(whole.begin(), whole.begin() + static_cast<long>(size));
            image.media.readOnly = readOnly;
            EXPECT_THROW(Reopen(image.media), dsk::BadStream_t);
        }
    }
    // A partition whose header lies past the end of the medium.
    image.media.bytes = whole;
    // A header at LBA 5000 lies far past the 40 sectors on the medium.
    EXPECT_THROW(Reopen(image.media, 5000), dsk::BadStream_t);
}

TEST(PrivPartition, AllocationLowestFirstAndFreeing)
{
    MemoryMedia_t media;
    auto p = CreatePartition(media, 0, 50);
    // Format(5) gives the root five blocks, so the first free block is 5.
    p->Format(5);
    EXPECT_EQ(p->AllocateBlock(), 5);
    EXPECT_EQ(p->AllocateBlock(), 6);
    const std::vector<std::uint8_t> data(512, 0x12);
    p->WriteBlock(5, data.data());
    p->FreeBlock(5);
    EXPECT_TRUE(p->IsBlockFree(5));
    std::vector<std::uint8_t> out(512);
    EXPECT_THROW(p->ReadBlock(5, out.data()), glo::Assert_t); // only used blocks are read
    EXPECT_EQ(p->AllocateBlock(), 5);
    p->ReadBlock(5, out.data());
    // The 0x12 written before the block was freed does not come back after the block is allocated
    // again.
    EXPECT_EQ(out, std::vector<std::uint8_t>(512, 0xFF));
    // 50 blocks minus 5 for the directory and 2 already allocated leave 43.
    for (int i = 0; i < 43; ++i)
        p->AllocateBlock();
    EXPECT_EQ(p->GetFreeBytes(), 0u);
    try {
        p->AllocateBlock();
        ADD_FAILURE() << "allocated past the end";
    } catch (const dsk::DiskFull_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "DSK_PrivPartition.cpp");
    }
}

TEST(PrivPartition, FormatSizes)
{
    MemoryMedia_t media;
    auto p = CreatePartition(media, 0, 15);
    EXPECT_THROW(p->GetFreeBytes(), glo::Assert_t); // not formatted yet
    // A directory of 16 blocks is more than the 15 blocks the partition has.
    EXPECT_THROW(p->Format(16), dsk::DiskFull_t);
    EXPECT_THROW(p->Format(0), glo::Assert_t);
    EXPECT_THROW(p->Format(2), dsk::DiskFull_t); // two sectors hold the header, not the record

    // A tenth of 15 one-sector blocks is one block, too small for the header sectors and the
    // directory file's record: the default takes the three blocks that hold them.
    p->FormatDefault();
    EXPECT_EQ(p->GetRootDirectoryFile().blocks, Range(0, 3));
    const auto block = p->AllocateBlock();
    EXPECT_EQ(block, 3);
    // The root grows to 4 blocks: the minimum of 3 plus one more for the file's record.
    p->FormatForFiles({1}); // one file of one byte: 4 directory blocks; formatting drops every file
    EXPECT_EQ(p->GetRootDirectoryFile().size, 4u * 512);
    EXPECT_EQ(p->GetUsedBytes(), 4u * 512);
    p->Flush();
    p.reset();
    // The reopened partition rebuilds the same size from the medium.
    EXPECT_EQ(Reopen(media)->GetUsedBytes(), 4u * 512);

    // Fewer than ten blocks: no tenth to spare, the least directory that holds its header and
    // record, or full when not even that fits.
    struct Case_t {
        std::uint8_t exponent;
        std::uint16_t blocks;
        std::uint16_t directoryBlocks; // 0: full
    };
    // With 4096-byte blocks (exponent 3), a single block holds the two header sectors and the
    // record; with one-sector blocks three are needed, and a partition of two cannot be formatted.
    for (const Case_t& c : {Case_t{0, 9, 3}, Case_t{0, 3, 3}, Case_t{0, 2, 0}, Case_t{3, 9, 1}, Case_t{3, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << int{c.exponent} << " " << c.blocks);
        MemoryMedia_t small;
        auto tiny = CreatePartition(small, c.exponent, c.blocks);
        if (c.directoryBlocks == 0) {
            EXPECT_THROW(tiny->FormatDefault(), dsk::DiskFull_t);
            continue;
        }
        tiny->FormatDefault();
        EXPECT_EQ(tiny->GetRootDirectoryFile().blocks, Range(0, c.directoryBlocks));
        // For example, Case {3, 9, 1} gives 8 free blocks × 4096 = 32768 bytes.
        EXPECT_EQ(tiny->GetFreeBytes(), static_cast<std::uint64_t>(c.blocks - c.directoryBlocks) * (512u << c.exponent));
    }
}

TEST(DirectoryRecord, NamesPartsAndRecordCounts)
{
    const struct {
        const char* stored;
        const char* name;
    } names[] = {{"README  TXT", "README.TXT"}, {"A       B C", "A.B"}, {"MAP 1   X  ", "MAP.X"},
                 {"NOEXT    DE", "NOEXT"}, {"           ", ""}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.stored);
        std::vector<std::uint8_t> bytes(512, 0);
        bytes[0] = 1;
        std::copy(n.stored, n.stored + 11, bytes.begin() + 1);
        EXPECT_EQ(dsk::DirectoryRecord_t::FromBytes(bytes.data()).GetName(), n.name);
    }

    // The count of 240-block records rounds up but is never below one; 255 records (61200 blocks)
    // is the most allowed.
    EXPECT_EQ(dsk::DirectoryRecord_t::RecordCount(0), 1u);
    EXPECT_EQ(dsk::DirectoryRecord_t::RecordCount(240), 1u);
    EXPECT_EQ(dsk::DirectoryRecord_t::RecordCount(241), 2u);
    EXPECT_EQ(dsk::DirectoryRecord_t::RecordCount(61200), 255u);
    EXPECT_THROW(dsk::DirectoryRecord_t::RecordCount(61201), glo::OutOfRange_t);

    // Part 1 of a file of 241 blocks: one block number, then 0xFFFF; no flags after part 0.
    const dsk::DirectoryEntry_t file{"BIG.IMG", false, true, 241 * 512, Range(100, 341)};
    dsk::DirectoryRecord_t second;
    second.Fill(1, file);
    EXPECT_EQ(second.GetName(), "BIG.IMG");
    EXPECT_EQ(second.GetPart(), 1);
    EXPECT_EQ(second.GetFlags(), 0);
    EXPECT_EQ(second.GetSize(), 241u * 512);
    std::vector<std::uint16_t> blocks;
    second.AppendBlocks(blocks);
    // Part 1 starts at index 240 of the list, which is block 340.
    EXPECT_EQ(blocks, std::vector<std::uint16_t>{340});
    dsk::DirectoryRecord_t first;
    first.Fill(0, file);
    EXPECT_EQ(first.GetFlags(), 2);
    EXPECT_THROW(first.Fill(0, file), glo::Assert_t); // a used slot is not filled again
}

TEST(PrivPartition, ScrambledSecondPartition)
{
    // Partition 1 starts at sector 64 with a header sector of its own; the image's XOR byte is 0x5A.
    MemoryMedia_t media(std::vector<std::uint8_t>(64 * 512, 0));
    const dsk::BootRecord_t boot("Second", kGeometry, 1, 60);
    std::vector<std::uint8_t> header(512, 0);
    std::copy(boot.Bytes(), boot.Bytes() + dsk::kBootRecordSize, header.begin() + 64);
    {
        dsk::PrivPartition_t p(media, 4, boot, 64, header.data(), 0x5A);
        p.FormatDefault();
        p.Flush();
    }
    // Byte 64 of the partition's header sector is the first byte of the boot record, stored XORed
    // with the key.
    EXPECT_EQ(media.bytes[64 * 512 + 64], 2 ^ 0x5A);
    // The record sits two sectors past the header, and its used marker is also stored XORed.
    EXPECT_EQ(media.bytes[64 * 512 + 1024], 1 ^ 0x5A); // the root directory file's record
    const auto reopened = Reopen(media, 64, 0x5A);
    EXPECT_EQ(reopened->GetLabel().substr(0, 6), "Second");
    // 60 blocks of 1024 bytes (exponent 1): the root takes a tenth, 6 blocks.
    EXPECT_EQ(reopened->GetUsedBytes(), 6u * 1024);
    // Read with the wrong key, the header does not decode, so the partition is refused.
    EXPECT_THROW(Reopen(media, 64, 0), dsk::BadStream_t);
}

} // namespace
