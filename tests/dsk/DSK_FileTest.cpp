// Files and directories of a partition: names, reads and writes across block edges, positions at
// their limits, truncation, sharing rules, host-file copies and the directory records.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_DirectoryRecord.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_FileBuffer.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "glo/GLO_SmartPtr.h"
#include "tests/dsk/DSK_TestMedia.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dsk::File_t;

const dsk::Geometry_t kGeometry(16, 4, 64); // 4096 sectors
constexpr std::uint32_t B = 2048;            // block exponent 2
constexpr std::uint16_t kBlocks = 400;

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return data;
}

std::vector<std::uint8_t> ReadAll(File_t& file)
{
    std::vector<std::uint8_t> data(file.GetSize());
    file.Seek(0);
    file.Read(data.data(), static_cast<std::uint32_t>(data.size()));
    return data;
}

void WriteFileData(dsk::Directory_t& directory, const std::string& name, const std::string& text)
{
    File_t file(name, directory, File_t::ModeWrite);
    file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    file.Close();
}

// A new image with one formatted partition over a memory medium (optionally pre-filled with
// stale bytes, as a medium that held something else before).
struct Image {
    explicit Image(std::uint8_t stale = 0, std::uint16_t directoryBlocks = 0)
        : media(stale != 0 ? std::vector<std::uint8_t>(std::size_t{kBlocks} * B + B, stale) : std::vector<std::uint8_t>{})
    {
        disk = new dsk::Disk_t(media, 8, kGeometry, false);
        partition = &disk->CreatePartition("Files", dsk::SectorCount_t(kBlocks, 2));
        if (directoryBlocks != 0)
            partition->Format(directoryBlocks);
        else
            partition->FormatDefault();
    }
    dsk::Directory_t& Root() { return partition->GetRootDirectory(); }
    // Closes the image and opens it again from the medium.
    dsk::Directory_t& Reopen()
    {
        disk->Close();
        disk = new dsk::Disk_t(media, 8);
        partition = &disk->GetPartition(0);
        return partition->GetRootDirectory();
    }

    dsk::test::MemoryMedia_t media;
    glo::SmartPtr_t<dsk::Disk_t> disk;
    dsk::PrivPartition_t* partition = nullptr;
};

TEST(FileNames, NormalizeAcceptsEightThreeNamesOnly)
{
    struct Case {
        const char* name;
        const char* expected; // nullptr: dsk::BadFileName_t
    };
    const Case cases[] = {
        {"readme.txt", "README.TXT"}, {"a.b.c", "A.B.C"},   {"MAP00001.IMG", "MAP00001.IMG"},
        {"", ""},                     {"x", "X"},           {"a_b-c~1.$$$", "A_B-C~1.$$$"},
        {"..", nullptr},              {".", nullptr},       {"A/B", nullptr},
        {"A\\B", nullptr},            {"C:X", nullptr},     {"C:X.DAT", nullptr},
        {"MAPS\\X.IMG", nullptr},     {"NINECHARS", nullptr}, {"A.LONG", nullptr},
        {".TXT", nullptr},            {"A..B", nullptr},    {"A B", nullptr},
        {"A\x01", nullptr},           {"A\x7f", nullptr},   {"\xe9t\xe9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected != nullptr) {
            EXPECT_EQ(dsk::NormalizeFileName(c.name), c.expected);
        } else {
            try {
                dsk::NormalizeFileName(c.name);
                ADD_FAILURE() << "accepted";
            } catch (const dsk::BadFileName_t& e) {
                EXPECT_EQ(e.GetFileName(), c.name);
            }
        }
    }
}

TEST(Files, ReadBackAcrossBlockEdgesAfterReopening)
{
    const std::uint32_t sizes[] = {0, 1, B - 1, B, B + 1, 3 * B - 512, 3 * B, 5 * B + 7};
    Image image;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        File_t file("F" + std::to_string(i) + ".BIN", image.Root(), File_t::ModeWrite);
        const auto data = Pattern(sizes[i], static_cast<unsigned>(i));
        // Written in odd pieces, so that writes start and end inside blocks.
        for (std::uint32_t at = 0; at < data.size();) {
            const std::uint32_t n = std::min<std::uint32_t>(777, static_cast<std::uint32_t>(data.size()) - at);
            file.Write(data.data() + at, n);
            at += n;
        }
        file.Close();
    }
    dsk::Directory_t& root = image.Reopen();
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        File_t file("F" + std::to_string(i) + ".BIN", root, File_t::ModeRead);
        ASSERT_EQ(file.GetSize(), sizes[i]);
        EXPECT_EQ(ReadAll(file), Pattern(sizes[i], static_cast<unsigned>(i)));
        // Reads split at every block edge come out the same.
        std::vector<std::uint8_t> pieces;
        file.Seek(0);
        for (std::uint32_t at = 0; at < sizes[i];) {
            const std::uint32_t n = std::min(B - at % B + 3, sizes[i] - at);
            std::vector<std::uint8_t> piece(n);
            file.Read(piece.data(), n);
            pieces.insert(pieces.end(), piece.begin(), piece.end());
            at += n;
        }
        EXPECT_EQ(pieces, Pattern(sizes[i], static_cast<unsigned>(i)));
        EXPECT_TRUE(file.IsEof());
    }
}

TEST(Files, PositionsAtTheirLimits)
{
    Image image;
    File_t file("LIMITS.DAT", image.Root(), File_t::ModeWrite);
    const auto data = Pattern(100, 1);
    file.Write(data.data(), 100);

    std::uint8_t buffer[16];
    file.Seek(95);
    try {
        file.Read(buffer, 10);
        ADD_FAILURE();
    } catch (const dsk::BadFilePosition_t& e) {
        EXPECT_EQ(e.GetPosition(), 105u);
    }
    EXPECT_EQ(file.Tell(), 105u);

    file.Seek(100);
    EXPECT_TRUE(file.IsEof());
    EXPECT_THROW(file.Seek(101), dsk::BadFilePosition_t);
    file.Seek(90);
    EXPECT_THROW(file.Skip(11), dsk::BadFilePosition_t);
    file.Skip(10);
    EXPECT_TRUE(file.IsEof());

    // An end that wraps past 32 bits is a position failure, never a short read or a write at 0.
    file.Seek(10);
    EXPECT_THROW(file.Read(buffer, 0xFFFFFFFFu), dsk::BadFilePosition_t);
    EXPECT_EQ(file.Tell(), 0xFFFFFFFFu);
    const std::uint64_t freeBefore = image.partition->GetFreeBytes();
    EXPECT_THROW(file.Write(buffer, 1), dsk::BadFilePosition_t);
    EXPECT_EQ(file.GetSize(), 100u);
    EXPECT_EQ(image.partition->GetFreeBytes(), freeBefore);
    file.Seek(0);
    EXPECT_EQ(ReadAll(file), data);
}

TEST(Files, AWriteBeyondTheSizeFillsTheGapWithFF)
{
    Image image(0x5A); // the medium holds stale bytes where the file's blocks land
    File_t file("GAP.DAT", image.Root(), File_t::ModeWrite);
    file.Write("abc", 3);
    std::uint8_t buffer[B + 20];
    // A failed read leaves the position past the end; the next write starts there.
    file.Seek(0);
    EXPECT_THROW(file.Read(buffer, B + 10), dsk::BadFilePosition_t);
    file.Write("xyz", 3);
    file.Close();

    File_t again("GAP.DAT", image.Reopen(), File_t::ModeRead);
    ASSERT_EQ(again.GetSize(), B + 13);
    const auto all = ReadAll(again);
    EXPECT_EQ(std::string(all.begin(), all.begin() + 3), "abc");
    for (std::uint32_t i = 3; i < B + 10; ++i)
        ASSERT_EQ(all[i], 0xFF) << i;
    EXPECT_EQ(std::string(all.end() - 3, all.end()), "xyz");
}

TEST(Files, TruncateGivesBackBlocksAndBlanksTheTail)
{
    Image image;
    File_t file("CUT.DAT", image.Root(), File_t::ModeWrite);
    const auto data = Pattern(3 * B, 2);
    file.Write(data.data(), 3 * B);
    const std::uint64_t freeWithThree = image.partition->GetFreeBytes();
    dsk::FileBuffer_t* buffer = image.Root().FindFile("cut.dat");
    ASSERT_NE(buffer, nullptr);
    const std::uint16_t third = buffer->GetBlocks()[2];
    buffer->Truncate(B + 1);
    EXPECT_EQ(buffer->GetBlocks().size(), 2u);
    EXPECT_EQ(image.partition->GetFreeBytes(), freeWithThree + B);
    EXPECT_TRUE(image.partition->IsBlockFree(third));
    file.Close();

    image.disk->Close();
    const std::uint8_t* freed = image.media.bytes.data() + std::uint64_t{third} * B;
    EXPECT_TRUE(std::all_of(freed, freed + B, [](std::uint8_t b) { return b == 0xFF; }));
    dsk::Disk_t reopened(image.media, 8);
    File_t cut("CUT.DAT", reopened.GetPartition(0).GetRootDirectory(), File_t::ModeRead);
    ASSERT_EQ(cut.GetSize(), B + 1);
    std::vector<std::uint8_t> expected(data.begin(), data.begin() + B + 1);
    EXPECT_EQ(ReadAll(cut), expected);
}

TEST(Files, SharingModesAndHandles)
{
    Image image;
    {
        File_t writer("SHARE.DAT", image.Root(), File_t::ModeWrite);
        writer.Write("0123456789", 10);
        EXPECT_THROW(File_t("SHARE.DAT", image.Root(), File_t::ModeRead), dsk::FileIsOpen_t);
    }
    File_t reader1("SHARE.DAT", image.Root(), File_t::ModeRead);
    File_t reader2("SHARE.DAT", image.Root(), File_t::ModeRead);
    EXPECT_THROW(File_t("SHARE.DAT", image.Root(), File_t::ModeWrite), dsk::FileIsOpen_t);
    EXPECT_THROW(reader1.Write("x", 1), dsk::BadFile_t);
    EXPECT_THROW(File_t("MISSING.DAT", image.Root(), File_t::ModeRead), dsk::FileNotFound_t);
    // A copy of an open handle opens too: a second reader.
    File_t copy(reader1);
    EXPECT_TRUE(copy.IsOpen());
    reader1.Close();
    reader2.Close();
    copy.Close();
    EXPECT_THROW(copy.GetName(), dsk::FileNotOpen_t);
    EXPECT_THROW(copy.Tell(), dsk::FileNotOpen_t);

    File_t append("SHARE.DAT", image.Root(), File_t::ModeAppend);
    EXPECT_EQ(append.Tell(), 10u);
    append.Write("AB", 2);
    append.Seek(0);
    EXPECT_EQ(ReadAll(append), std::vector<std::uint8_t>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'}));
    append.Close();

    // The root directory file heads the listing and cannot be written.
    auto first = image.Root().Begin();
    EXPECT_TRUE(first->IsSystem());
    EXPECT_TRUE(first->IsReadOnly());
    EXPECT_EQ(first->GetName(), "");
    File_t root(*first);
    EXPECT_THROW(root.Open(File_t::ModeWrite), dsk::BadFile_t);
}

class HostFiles : public ::testing::Test {
protected:
    const test::TempFolder scratch{"dsk-files"};
    const fs::path folder = scratch.Path();
};

TEST_F(HostFiles, ImportAndCopyEndWhereTheCopyEnds)
{
    Image image;
    File_t file("DATA.BIN", image.Root(), File_t::ModeWrite);
    const auto longer = Pattern(5 * B + 100, 3);
    file.Write(longer.data(), static_cast<std::uint32_t>(longer.size()));
    const auto shorter = Pattern(B + 50, 4);
    test::WriteHostFile(folder / "in.bin", shorter);
    file.ImportFrom((folder / "in.bin").string());
    EXPECT_EQ(file.GetSize(), shorter.size());
    EXPECT_EQ(ReadAll(file), shorter);

    File_t copy("COPY.BIN", image.Root(), File_t::ModeWrite);
    copy.Write(longer.data(), static_cast<std::uint32_t>(longer.size()));
    file.Close();
    File_t source("DATA.BIN", image.Root(), File_t::ModeRead);
    source.Close(); // CopyFrom opens a handle that is not open, and closes it again
    File_t unopened(*image.Root().FindFile("DATA.BIN"));
    copy.CopyFrom(unopened);
    EXPECT_FALSE(unopened.IsOpen());
    EXPECT_EQ(ReadAll(copy), shorter);
    copy.Close();

    File_t readOnly("DATA.BIN", image.Root(), File_t::ModeRead);
    EXPECT_THROW(readOnly.ImportFrom((folder / "in.bin").string()), dsk::BadFile_t);
    readOnly.Close();
    File_t target("NEW.BIN", image.Root(), File_t::ModeWrite);
    try {
        target.ImportFrom((folder / "missing.bin").string());
        ADD_FAILURE();
    } catch (const glo::FileError_t& e) {
        EXPECT_EQ(e.GetFileName(), (folder / "missing.bin").string());
    }
}

TEST_F(HostFiles, OnlyARegularFileIsImported)
{
    // A pipe would hold the import in its open for ever; a device would be copied in.
    Image image;
    File_t file("DATA.BIN", image.Root(), File_t::ModeWrite);
    const auto old = Pattern(B + 7, 5);
    file.Write(old.data(), static_cast<std::uint32_t>(old.size()));
    const auto fresh = Pattern(3 * B + 1, 6);
    const fs::path host = folder / "in.bin";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, host, std::string(fresh.begin(), fresh.end()));
        try {
            file.ImportFrom(host.string());
            EXPECT_EQ(kind, test::OutsideKind_t::RegularFile);
            EXPECT_EQ(ReadAll(file), fresh);
        } catch (const glo::FileError_t& e) {
            EXPECT_EQ(e.GetFileName(), host.string());
            EXPECT_EQ(ReadAll(file), old) << "nothing of the image's file is lost";
        }
    }
}

TEST_F(HostFiles, ExportReplacesTheTargetWholeOrNotAtAll)
{
    Image image;
    const auto data = Pattern(3 * B + 11, 5);
    {
        File_t file("OUT.BIN", image.Root(), File_t::ModeWrite);
        file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    }
    const fs::path target = folder / "out.bin";
    test::WriteHostFile(target, Pattern(10 * B, 6)); // an older, longer file
    File_t file("OUT.BIN", image.Root(), File_t::ModeRead);
    file.ExportTo(target.string());
    EXPECT_EQ(test::ReadHostBytes(target), data);

    File_t empty("EMPTY.BIN", image.Root(), File_t::ModeWrite);
    empty.ExportTo((folder / "empty.bin").string());
    EXPECT_TRUE(fs::exists(folder / "empty.bin"));
    EXPECT_EQ(fs::file_size(folder / "empty.bin"), 0u);

    try {
        file.ExportTo((folder / "no-such-folder" / "x.bin").string());
        ADD_FAILURE();
    } catch (const glo::FileError_t& e) {
        EXPECT_EQ(e.GetFileName(), (folder / "no-such-folder" / "x.bin").string());
    }
    // Nothing but the two exported files: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// An export goes to a path the user names and treats what stands there as an editor does: a
// named pipe is refused and stays; a link is followed, the private file it leads to takes the
// bytes and stays private, and the link stays.
TEST_F(HostFiles, ExportRefusesWhatIsNoFileAndWritesThroughALink)
{
    Image image;
    const auto data = Pattern(B + 7, 8);
    {
        File_t file("OUT.BIN", image.Root(), File_t::ModeWrite);
        file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    }
    File_t file("OUT.BIN", image.Root(), File_t::ModeRead);

    const fs::path pipe = folder / "pipe.bin";
    test::MakeOutside(test::OutsideKind_t::NamedPipe, pipe);
    EXPECT_THROW(file.ExportTo(pipe), glo::FileError_t);
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);

    const fs::path real = folder / "real.bin";
    test::WriteHostFile(real, std::string("old"));
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.bin", folder / "link.bin");
    file.ExportTo(folder / "link.bin");
    EXPECT_TRUE(fs::is_symlink(folder / "link.bin"));
    EXPECT_EQ(test::ReadHostBytes(real), data);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Host files go in and out in large pieces, as runs of whole blocks past the cache: every length
// (inside a block, on a block edge, across edges, past one piece of the copy, into a block after
// it) comes back byte for byte, written beyond the end of a new medium or over stale bytes on it,
// and read from a plain or a scrambled image, after reopening and imported again over itself.
TEST_F(HostFiles, ImportAndExportOfEveryLengthComeBackByteForByte)
{
    constexpr std::uint32_t kPiece = 512 * 1024;
    const std::uint32_t sizes[] = {100, B, 3 * B + 11, 300 * B, kPiece + B + 1000};
    for (const std::uint8_t stale : {std::uint8_t{0}, std::uint8_t{0x33}}) {
        for (const std::uint8_t key : {std::uint8_t{0}, std::uint8_t{0x5A}}) {
            for (const std::uint32_t size : sizes) {
                SCOPED_TRACE(testing::Message() << "stale " << int{stale} << ", key " << int{key} << ", " << size);
                const auto data = Pattern(size, size + key);
                test::WriteHostFile(folder / "in.bin", data);
                Image image(stale);
                {
                    File_t file("DATA.BIN", image.Root(), File_t::ModeWrite);
                    file.ImportFrom((folder / "in.bin").string());
                }
                image.disk->Close();
                // A stored image whose every byte is XORed with a key reads as that image.
                for (auto& b : image.media.bytes)
                    b ^= key;
                image.disk = new dsk::Disk_t(image.media, 8);
                image.partition = &image.disk->GetPartition(0);

                File_t file("DATA.BIN", image.Root(), File_t::ModeRead);
                file.ExportTo(folder / "out.bin");
                ASSERT_EQ(test::ReadHostBytes(folder / "out.bin"), data);
                file.Close();

                const auto again = Pattern(size, size + key + 1);
                test::WriteHostFile(folder / "in.bin", again);
                File_t over("DATA.BIN", image.Root(), File_t::ModeWrite);
                over.ImportFrom((folder / "in.bin").string());
                over.Close();
                File_t reopened("DATA.BIN", image.Reopen(), File_t::ModeRead);
                reopened.ExportTo(folder / "out.bin");
                ASSERT_EQ(test::ReadHostBytes(folder / "out.bin"), again);
            }
        }
    }
}

TEST(Directories, CreateFindAndListInNameOrder)
{
    Image image;
    dsk::Directory_t& root = image.Root();
    ASSERT_EQ(root.GetFileCount(), 1u); // the root directory file alone
    dsk::FileBuffer_t& a = root.CreateFile("zeta.dat", false);
    dsk::FileBuffer_t& b = root.CreateFile("ZETA.DAT", false);
    EXPECT_EQ(&a, &b);
    root.CreateFile("ALPHA", false);
    EXPECT_EQ(root.FindFile("Alpha"), root.FindFile("ALPHA"));
    EXPECT_EQ(root.FindFile("BETA"), nullptr);
    EXPECT_THROW(root.CreateFile("C:X", false), dsk::BadFileName_t);
    EXPECT_THROW(root.CreateFile("..", false), dsk::BadFileName_t);

    std::vector<std::string> names;
    for (const File_t& file : image.Reopen())
        names.push_back(file.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"", "ALPHA", "ZETA.DAT"}));
}

TEST(Directories, RecordsInAnyOrderAndSubDirectories)
{
    Image image;
    dsk::Directory_t& root = image.Root();
    WriteFileData(root, "A.DAT", "first");
    WriteFileData(root, "B.DAT", "second");
    // A directory file with one record of its own: an empty file inside it.
    {
        root.CreateFile("SUB", true);
        File_t sub("SUB", root, File_t::ModeWrite);
        dsk::DirectoryEntry_t inner;
        inner.name = "INNER.TXT";
        dsk::DirectoryRecord_t record;
        record.Fill(0, inner);
        sub.Write(record.Bytes(), 512);
    }
    image.disk->Close();
    // The records of A.DAT and B.DAT swapped on the medium (after the root directory file's own).
    const std::size_t first = 2 * 512 + 512;
    std::swap_ranges(image.media.bytes.begin() + first, image.media.bytes.begin() + first + 512,
                     image.media.bytes.begin() + first + 512);
    ASSERT_EQ(image.media.bytes[first + 1], 'B');

    image.disk = new dsk::Disk_t(image.media, 8);
    image.partition = &image.disk->GetPartition(0);
    dsk::Directory_t& reopened = image.Root();
    std::vector<std::string> names;
    for (const File_t& file : reopened)
        names.push_back(file.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"", "A.DAT", "B.DAT", "SUB"}));
    dsk::Directory_t* sub = reopened.FindSubDirectory("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->FindFile("INNER.TXT"), nullptr);
    File_t a("A.DAT", reopened, File_t::ModeRead);
    EXPECT_EQ(ReadAll(a), std::vector<std::uint8_t>({'f', 'i', 'r', 's', 't'}));
    a.Close();
    // The next flush puts them back in name order.
    reopened.CreateFile("C.DAT", false);
    image.disk->Close();
    EXPECT_EQ(image.media.bytes[first + 1], 'A');
    EXPECT_EQ(image.media.bytes[first + 512 + 1], 'B');
    EXPECT_EQ(image.media.bytes[first + 1024 + 1], 'C');
}

TEST(Directories, AFileOfMoreThan240BlocksTakesTwoRecords)
{
    Image image;
    const auto data = Pattern(241 * std::size_t{B}, 7);
    {
        File_t file("BIG.DAT", image.Root(), File_t::ModeWrite);
        file.Write(data.data(), static_cast<std::uint32_t>(data.size()));
    }
    const std::vector<std::uint16_t> blocks = image.Root().FindFile("BIG.DAT")->GetBlocks();
    ASSERT_EQ(blocks.size(), 241u);
    dsk::Directory_t& root = image.Reopen();
    EXPECT_EQ(root.FindFile("BIG.DAT")->GetBlocks(), blocks);
    File_t file("BIG.DAT", root, File_t::ModeRead);
    EXPECT_EQ(ReadAll(file), data);
}

TEST(Directories, TheRootDirectoryGrowsIntoTheBlocksAfterIt)
{
    Image image(0, 1); // one directory block: the header sectors and two records
    dsk::Directory_t& root = image.Root();
    for (int i = 0; i < 6; ++i)
        root.CreateFile("F" + std::to_string(i), false);
    dsk::FileBuffer_t* rootFile = root.FindFile("");
    ASSERT_NE(rootFile, nullptr);
    EXPECT_EQ(rootFile->GetBlocks(), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(rootFile->GetSize(), 3 * B);
    EXPECT_EQ(image.Reopen().GetFileCount(), 7u);
}

TEST(Directories, AFullRootDirectoryChangesNothing)
{
    Image image(0, 1);
    dsk::Directory_t& root = image.Root();
    root.CreateFile("F0", false);
    // A data block right after the root directory file stops it from growing.
    {
        File_t file("F0", root, File_t::ModeWrite);
        file.Write("data", 4);
    }
    ASSERT_EQ(root.FindFile("F0")->GetBlocks(), std::vector<std::uint16_t>{1});
    // Block 0 holds the header sectors and two records, both taken.
    const std::uint64_t freeBefore = image.partition->GetFreeBytes();
    EXPECT_THROW(root.CreateFile("F1", false), dsk::RootDirFull_t);
    EXPECT_EQ(root.FindFile("F1"), nullptr);
    EXPECT_EQ(image.partition->GetFreeBytes(), freeBefore);
    EXPECT_THROW(File_t("F2", root, File_t::ModeWrite), dsk::RootDirFull_t);
    EXPECT_EQ(root.GetFileCount(), 2u);
    dsk::Directory_t& reopened = image.Reopen();
    EXPECT_EQ(reopened.GetFileCount(), 2u);
    File_t f0("F0", reopened, File_t::ModeRead);
    EXPECT_EQ(ReadAll(f0), std::vector<std::uint8_t>({'d', 'a', 't', 'a'}));
}

TEST(Directories, AFullPartitionLeavesTheFileWithTheBlocksItHad)
{
    Image image;
    File_t file("FILL.DAT", image.Root(), File_t::ModeWrite);
    const std::uint64_t room = image.partition->GetFreeBytes();
    const auto data = Pattern(static_cast<std::size_t>(room) + 1, 8);
    EXPECT_THROW(file.Write(data.data(), static_cast<std::uint32_t>(data.size())), dsk::DiskFull_t);
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(image.partition->GetFreeBytes(), 0u);
    // What fits still goes in.
    file.Seek(0);
    file.Write(data.data(), static_cast<std::uint32_t>(room));
    file.Close();
    File_t again("FILL.DAT", image.Reopen(), File_t::ModeRead);
    EXPECT_EQ(again.GetSize(), room);
}

} // namespace
