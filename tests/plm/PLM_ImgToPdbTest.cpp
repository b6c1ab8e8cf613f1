// The map image as a Palm record database, read back with a big-endian reader of the test's
// own: header, record list, record 0 and the image in 32768-byte records, and the failures that
// leave no database behind.

#include "plm/PLM_ImgToPdb.h"
#include "tests/support/HostFiles.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/TempFolder.h"
#include "win/WIN_Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads n bytes from offset at as one big-endian unsigned number, most significant byte first.
// bytes.at throws std::out_of_range past the end, so a database that is too short fails the test
// instead of reading past it. For example, bytes 00 01 at offset 34 give 1.
std::uint64_t Be(const std::string& bytes, std::size_t at, std::size_t n)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// Fills the image with a pattern that depends on position, so a piece written at the wrong offset
// or a dropped byte changes what is compared at the end. The i / 977 term shifts the 256-byte
// cycle of i * 131 every 977 bytes.
std::string Image(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// Takes the Unix seconds of the wall clock and adds a fixed offset, giving the time base the
// header is compared in. Callers mask the result to the 4 bytes the header stores.
std::uint64_t PalmNow()
{
    return static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count()) +
           2082844800u;
}

// One size case: the image's byte count and the record count the database must declare, which is
// record 0 plus one record for each started 32768-byte piece.
struct PdbCase {
    const char* name;
    std::size_t imageSize;
    std::uint32_t records;
};

class ImgToPdb : public testing::TestWithParam<PdbCase> {};

TEST_P(ImgToPdb, HoldsTheImageInRecords)
{
    const PdbCase& c = GetParam();
    test::TempFolder folder;
    const std::string image = Image(c.imageSize);
    std::ofstream(folder / "img", std::ios::binary) << image;
    // The creation time can only be known to lie between these two readings, taken in whole
    // seconds around the conversion, so the header is checked against that interval rather than an
    // exact second.
    const std::uint64_t before = PalmNow() & 0xFFFFFFFF;
    plm::ImgToPdb((folder / "img").string(), (folder / "ZTILESUP.PDB").string());
    const std::uint64_t after = PalmNow() & 0xFFFFFFFF;
    const std::string pdb = test::ReadHostFile(folder / "ZTILESUP.PDB");
    const std::uint32_t n = c.records;

    // The expected size is 78 header bytes, 8 bytes of record list per record, 6 bytes of record
    // 0, then the image, with no gap between the list and record 0. For OneByteMore that is 78 +
    // 24 + 6 + 32769 = 32877.
    ASSERT_EQ(pdb.size(), 78 + 8 * n + 6 + c.imageSize);
    EXPECT_EQ(pdb.substr(0, 32), std::string("ZTILESUP") + std::string(24, '\0'));
    EXPECT_EQ(Be(pdb, 32, 2), 0u);   // attributes
    EXPECT_EQ(Be(pdb, 34, 2), 1u);   // version
    const std::uint64_t created = Be(pdb, 36, 4);
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_EQ(Be(pdb, 40, 4), created);
    // These header fields must all be zero; the message names the offset that is not.
    for (std::size_t zero : {44, 48, 52, 56, 68, 72})
        EXPECT_EQ(Be(pdb, zero, 4), 0u) << "offset " << zero;
    EXPECT_EQ(pdb.substr(60, 4), "data");
    EXPECT_EQ(pdb.substr(64, 4), "KRVL");
    EXPECT_EQ(Be(pdb, 76, 2), n);

    const std::uint64_t first = 78 + 8 * n;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t entry = 78 + 8 * i;
        // Record 0 starts right after the list, and record i from 1 on starts after record 0's 6
        // bytes plus i - 1 full pieces. With 3 records the list ends at 102, so the offsets are
        // 102, 108 and 32876.
        const std::uint64_t offset = i == 0 ? first : first + 6 + std::uint64_t{i - 1} * 32768;
        EXPECT_EQ(Be(pdb, entry, 4), offset) << "record " << i;
        EXPECT_EQ(Be(pdb, entry + 4, 1), 0x40u);
        EXPECT_EQ(Be(pdb, entry + 5, 3), i);
    }
    // Record 0 holds the image size as 4 big-endian bytes, followed by the fixed 2-byte value
    // 0x0F00.
    EXPECT_EQ(Be(pdb, first, 4), c.imageSize);
    EXPECT_EQ(Be(pdb, first + 4, 2), 0x0F00u);
    // Comparing up to the end of the file proves that the pieces lie back to back, in order, with
    // nothing after the last one.
    EXPECT_TRUE(pdb.compare(first + 6, std::string::npos, image) == 0) << "the image follows record 0";
}

// The counts follow 1 + ceil(size / 32768). 0 bytes give only record 0, 1 to 32768 bytes give one
// piece, 32769 give two, and 5 * 32768 + 1000 give six, hence 7.
INSTANTIATE_TEST_SUITE_P(Sizes, ImgToPdb,
                         testing::Values(PdbCase{"Empty", 0, 1}, PdbCase{"OneByte", 1, 2},
                                         PdbCase{"OneRecordLess", 32767, 2}, PdbCase{"OneRecord", 32768, 2},
                                         PdbCase{"OneByteMore", 32769, 3}, PdbCase{"Several", 5 * 32768 + 1000, 7}),
                         [](const testing::TestParamInfo<PdbCase>& info) { return std::string(info.param.name); });

TEST(ImgToPdbFile, AnEmptyImageGivesTheSmallestDatabase)
{
    test::TempFolder folder;
    std::ofstream(folder / "img", std::ios::binary);
    plm::ImgToPdb((folder / "img").string(), (folder / "db").string());
    const std::string pdb = test::ReadHostFile(folder / "db");
    ASSERT_EQ(pdb.size(), 92u);
    // With no image the database is 78 + 8 + 6 bytes. The single list entry points at 86, just
    // past itself, with attributes 0x40 and id 0, and record 0 declares a size of 0.
    EXPECT_EQ(pdb.substr(78), std::string("\x00\x00\x00\x56\x40\x00\x00\x00" "\x00\x00\x00\x00\x0F\x00", 14));
}

TEST(ImgToPdbFile, ALeftoverDatabaseIsReplaced)
{
    test::TempFolder folder;
    std::ofstream(folder / "img", std::ios::binary) << "abc";
    std::ofstream(folder / "ZTILESUP.PDB", std::ios::binary) << std::string(100000, 'o');
    plm::ImgToPdb((folder / "img").string(), (folder / "ZTILESUP.PDB").string());
    // A size of 103 bytes shows the database was written anew; writing into the 100000-byte
    // leftover in place would have kept its tail.
    EXPECT_EQ(fs::file_size(folder / "ZTILESUP.PDB"), 78u + 16 + 6 + 3);
}

// What the folder holds, names sorted.
std::string Listing(const fs::path& folder)
{
    // A std::set sorts the names and each one is followed by a space, so an empty folder lists as
    // an empty string and no comparison depends on directory order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

TEST(ImgToPdbFile, AnImageBeyondTheRecordCountLeavesNoDatabase)
{
    test::TempFolder folder;
    // 65535 records at most: 65534 pieces. A sparse image one byte longer needs one record more.
    fs::path image = folder / "img";
    std::ofstream(image, std::ios::binary);
    // resize_file lengthens the empty file without writing its content, so no real data of that
    // size is needed. 65534 * 32768 + 1 bytes make 65535 pieces, and with record 0 that is 65536
    // records.
    fs::resize_file(image, std::uint64_t{65534} * 32768 + 1);
    std::ofstream(folder / "db", std::ios::binary) << "old";
    EXPECT_THROW(plm::ImgToPdb(image.string(), (folder / "db").string()), glo::OutOfRange_t);
    // The refusal comes before the existing database is touched, and the listing shows that no
    // other file was left behind.
    EXPECT_EQ(test::ReadHostFile(folder / "db"), "old");
    EXPECT_EQ(Listing(folder.Path()), "db img ");
}

TEST(ImgToPdbFile, AMissingImageLeavesNoDatabase)
{
    test::TempFolder folder;
    // A missing image fails with a file error and leaves the folder empty: no database, not even a
    // partial one.
    EXPECT_THROW(plm::ImgToPdb((folder / "none").string(), (folder / "db").string()), win::FileError_t);
    EXPECT_EQ(Listing(folder.Path()), "");
}

// Files the kernel will not copy between go through a buffer with the same result.
TEST(ImgToPdbFile, ACopyTheKernelRefusesGoesThroughABuffer)
{
    test::TempFolder folder;
    // Just over 5 MiB, so the copy spans many pieces and the last piece is 3 bytes.
    const std::string image = Image(5 * 1048576 + 3);
    std::ofstream(folder / "img", std::ios::binary) << image;
    for (const int refusal : {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP}) {
        // A new FailingSystem_t is made for each errno and lives for one iteration. It targets the
        // first CopyFileRange call, and Failed confirms that this call was reached, so the
        // buffered path really ran.
        test::FailingSystem_t fail(test::FailingSystem_t::Call::CopyFileRange, 1, refusal);
        plm::ImgToPdb((folder / "img").string(), (folder / "db").string());
        EXPECT_TRUE(fail.Failed());
        const std::string pdb = test::ReadHostFile(folder / "db");
        // 5242883 bytes make 160 full pieces and one piece of 3 bytes, so there are 162 records
        // counting record 0.
        const std::size_t records = 1 + (image.size() + 32767) / 32768;
        ASSERT_EQ(pdb.size(), 78 + 8 * records + 6 + image.size());
        EXPECT_TRUE(pdb.compare(78 + 8 * records + 6, std::string::npos, image) == 0) << refusal;
    }
}

TEST(ImgToPdbFile, AFailedWriteLeavesTheOldDatabase)
{
    test::TempFolder folder;
    std::ofstream(folder / "img", std::ios::binary) << Image(100000);
    std::ofstream(folder / "db", std::ios::binary) << "old";
    // Each of the four system calls fails once with EIO, in its own iteration. Every failure must
    // surface as win::FileError_t and leave only the untouched old database and the image, so each
    // iteration starts from the same folder.
    for (const auto& [call, nth] : {std::pair{test::FailingSystem_t::Call::Write, 1u},
                                    std::pair{test::FailingSystem_t::Call::CopyFileRange, 1u},
                                    std::pair{test::FailingSystem_t::Call::FSync, 1u},
                                    std::pair{test::FailingSystem_t::Call::Rename, 1u}}) {
        test::FailingSystem_t fail(call, nth, EIO);
        EXPECT_THROW(plm::ImgToPdb((folder / "img").string(), (folder / "db").string()), win::FileError_t);
        EXPECT_TRUE(fail.Failed());
        EXPECT_EQ(test::ReadHostFile(folder / "db"), "old");
        EXPECT_EQ(Listing(folder.Path()), "db img ");
    }
}

} // namespace
