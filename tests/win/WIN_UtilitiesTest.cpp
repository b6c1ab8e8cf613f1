#include "win/WIN_Utilities.h"

#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"

#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class BitmapFile : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    std::string Store(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = PathOf(name);
        test::WriteHostFile(path, bytes);
        return path;
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    const test::TempFolder m_folder{"bitmap-test"};
    const fs::path m_dir = m_folder.Path();
};

// A 14-byte file header with the given fields, then the given bytes.
Bytes Header(const char type[2], std::uint32_t fileSize, std::uint32_t dataOffset, Bytes rest = {})
{
    Bytes b = {static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1])};
    for (std::uint32_t v : {fileSize, 0u, dataOffset})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes Filled(std::size_t n, unsigned char seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + i * 7);
    return b;
}

TEST_F(BitmapFile, RoundTripIsByteExact)
{
    const Bytes info = Filled(40 + 16 * 4, 3); // information header and a 16-colour palette
    const Bytes pixels = Filled(4 * 9 + 1, 200);
    const std::string path = PathOf("image.bmp");
    win::WriteBitmapFile(path, info, pixels);

    Bytes expected = Header("BM", 14 + 104 + 37, 14 + 104, info);
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(test::ReadHostBytes(path), expected);

    Bytes readInfo, readPixels;
    win::ReadBitmapFile(path, readInfo, readPixels);
    EXPECT_EQ(readInfo, info);
    EXPECT_EQ(readPixels, pixels);
    EXPECT_EQ(Entries(), std::vector<std::string>{"image.bmp"}) << "no temporary file is left";
}

TEST_F(BitmapFile, EmptyVectorsGiveTheBareHeader)
{
    const std::string path = PathOf("empty.bmp");
    win::WriteBitmapFile(path, {}, {});
    EXPECT_EQ(test::ReadHostBytes(path), Header("BM", 14, 14));
    Bytes info = {1}, pixels = {2};
    win::ReadBitmapFile(path, info, pixels);
    EXPECT_TRUE(info.empty());
    EXPECT_TRUE(pixels.empty());
}

TEST_F(BitmapFile, BytesAfterTheStatedSizeAreIgnored)
{
    const std::string path = Store("long.bmp", Header("BM", 14 + 2 + 3, 16, {'i', 'i', 'p', 'p', 'p', 'x', 'x'}));
    Bytes info, pixels;
    win::ReadBitmapFile(path, info, pixels);
    EXPECT_EQ(info, (Bytes{'i', 'i'}));
    EXPECT_EQ(pixels, (Bytes{'p', 'p', 'p'}));
}

TEST_F(BitmapFile, WriterReplacesTheOldFileWhole)
{
    const std::string path = Store("old.bmp", Filled(5000, 1));
    win::WriteBitmapFile(path, {9}, {8});
    EXPECT_EQ(test::ReadHostBytes(path), Header("BM", 16, 15, {9, 8}));
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(BitmapFile, LongestFileNameStillGetsItsTemporary)
{
    const std::string name = std::string(251, 'n') + ".bmp"; // 255, the most a name may hold
    win::WriteBitmapFile(PathOf(name), {1}, {2});
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

TEST_F(BitmapFile, FailedWriteLeavesNeitherPartialNorTemporaryFile)
{
    // Into a folder that does not exist: nothing is created.
    EXPECT_THROW(win::WriteBitmapFile(PathOf("missing/x.bmp"), {1}, {2}), win::FileError_t);

    // Over a folder: the rename fails and the temporary file goes again.
    fs::create_directory(m_dir / "taken.bmp");
    EXPECT_THROW(win::WriteBitmapFile(PathOf("taken.bmp"), {1}, {2}), win::FileError_t);
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.bmp"});
    EXPECT_TRUE(fs::is_directory(m_dir / "taken.bmp"));
}

// Files that are no bitmap or end early: the bitmap failure at its line, the vectors untouched,
// and no allocation for sizes the file does not hold.
TEST_F(BitmapFile, BadFilesAreRefusedAtTheirLine)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int line;
    };
    const Bytes info40 = Filled(40, 0);
    const std::vector<Case> cases = {
        {"empty file", {}, 450},
        {"ten bytes", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}, 450},
        {"thirteen bytes of a header", [] { Bytes b = Header("BM", 14, 14); b.pop_back(); return b; }(), 450},
        {"type MB", Header("MB", 14, 14), 450},
        {"type bm", Header("bm", 14, 14), 450},
        {"data offset below 14", Header("BM", 20, 10, Filled(6, 0)), 461},
        {"data offset 0", Header("BM", 14, 0), 461},
        {"data offset beyond the file", Header("BM", 1078, 1078, info40), 461},
        {"1078 info bytes claimed, 600 there", Header("BM", 1078 + 14, 1078, Filled(600, 0)), 461},
        {"data offset and size at the 32-bit limit", Header("BM", 0xFFFFFFFF, 0xFFFFFFF0, info40), 461},
        {"file size below data offset", Header("BM", 20, 54, info40), 472},
        {"file size larger than the file", Header("BM", 0xFFFFFFFF, 54, info40), 472},
        {"pixels cut short", Header("BM", 54 + 100, 54, Filled(40 + 50, 0)), 472},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Store("bad.bmp", c.bytes);
        Bytes info = {0xAA}, pixels = {0xBB};
        try {
            win::ReadBitmapFile(path, info, pixels);
            ADD_FAILURE() << "accepted";
        } catch (const win::FileError_t& e) {
            ADD_FAILURE() << "operating-system failure " << e.what();
        } catch (const glo::FileError_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "WIN_Utilities");
            EXPECT_EQ(e.GetLine(), c.line);
            EXPECT_EQ(e.GetFileName(), path);
        }
        EXPECT_EQ(info, Bytes{0xAA});
        EXPECT_EQ(pixels, Bytes{0xBB});
    }
}

TEST_F(BitmapFile, FilesThatCannotBeReadAreOperatingSystemFailures)
{
    Bytes info, pixels;
    try {
        win::ReadBitmapFile(PathOf("missing.bmp"), info, pixels);
        FAIL() << "no throw";
    } catch (const win::FileError_t& e) {
        EXPECT_EQ(e.GetCode(), static_cast<std::uint32_t>(ENOENT));
    }
}

TEST_F(BitmapFile, OnlyARegularFileIsRead)
{
    // A named pipe would block a plain open for ever, a device would be read as a bitmap.
    const std::string good = PathOf("good.bmp");
    win::WriteBitmapFile(good, Bytes{0xAA}, Bytes{0xBB});
    const std::string goodBytes = test::ReadHostFile(good);
    const fs::path path = m_dir / "image.bmp";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, goodBytes);
        Bytes info, pixels;
        try {
            win::ReadBitmapFile(path.string(), info, pixels);
            EXPECT_EQ(kind, test::OutsideKind_t::RegularFile);
            EXPECT_EQ(pixels, Bytes{0xBB});
        } catch (const win::FileError_t& e) {
            EXPECT_EQ(e.GetCode(), test::IsRefusedKind(kind) ? std::uint32_t{os::NotARegularFile} : std::uint32_t{ENOENT});
        }
        EXPECT_TRUE(info.empty() || kind == test::OutsideKind_t::RegularFile);
    }
}

} // namespace
