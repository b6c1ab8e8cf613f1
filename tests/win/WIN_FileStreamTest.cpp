/*
 * Tests win::FileInputStream_t on files written by the host. It checks that raw bytes read back
 * whole and after random seeks, that anything but a regular file is refused at open with the
 * reason in OpenError, that a failed read gives the bad state, and that the stream can be reopened
 * and closed. Each fixture owns a temporary folder, and Write puts bytes into it and returns the
 * path.
 */
#include "win/WIN_FileStream.h"

#include "os/OS_System.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>

namespace {

// Bytes that differ at every offset for a long way, so a read from the wrong place shows.
std::string Pattern(std::size_t size)
{
    // Byte i is (7i + i/251) mod 256; the i/251 term shifts the sequence every 251 bytes so it
    // does not repeat every 256. For i = 300: 2100 + 1 = 2101, and 2101 mod 256 = 53.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class FileStream : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        test::WriteHostFile(path, bytes);
        return path;
    }
    test::TempFolder folder{"picora-filestream"};
};

TEST_F(FileStream, ReadsRawBytesAcrossItsBufferAndSeeks)
{
    // Longer than two of the stream's buffers, with a text-mode trap at the start.
    const std::string bytes = "\r\n\x1A" + Pattern(150 * 1024);
    win::FileInputStream_t in(Write("data.bin", bytes));
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(in.OpenError(), 0);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bytes);

    // Random seeks from every direction, each followed by a read of random length, checked
    // against the bytes themselves (seeded, so a failure repeats).
    std::mt19937 random(42);
    for (int round = 0; round < 300; ++round) {
        // A read that reached the end leaves eof and fail set; clearing them first lets seekg and
        // tellg work again.
        in.clear();
        const std::size_t at = random() % bytes.size();
        switch (round % 3) {
        case 0:
            in.seekg(static_cast<std::streamoff>(at));
            break;
        case 1:
            in.seekg(static_cast<std::streamoff>(at) - static_cast<std::streamoff>(bytes.size()), std::ios::end);
            break;
        default:
            // Seeking from the current position uses wherever the last read stopped, so the offset
            // is the target minus tellg.
            in.seekg(static_cast<std::streamoff>(at) - static_cast<std::streamoff>(in.tellg()), std::ios::cur);
            break;
        }
        ASSERT_EQ(static_cast<std::size_t>(in.tellg()), at) << "round " << round;
        // want may run past the end; the expected bytes are then cut at the end, and gcount tells
        // how many actually came.
        const std::size_t want = random() % 100000;
        std::string got(want, '\0');
        in.read(got.data(), static_cast<std::streamsize>(want));
        got.resize(static_cast<std::size_t>(in.gcount()));
        ASSERT_EQ(got, bytes.substr(at, std::min(want, bytes.size() - at))) << "round " << round;
    }
    in.clear();
    // -1 from the start lies before byte 0, so the seek has to fail.
    EXPECT_EQ(in.seekg(-1).fail(), true) << "no position before the start";
}

TEST_F(FileStream, RefusesWhatIsNoRegularFileAtOnce)
{
    const auto path = folder / "file";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, "abc");
        win::FileInputStream_t in(path.string());
        if (kind == test::OutsideKind_t::RegularFile) {
            EXPECT_TRUE(in.is_open());
            char bytes[3] = {};
            EXPECT_TRUE(in.read(bytes, 3));
            continue;
        }
        EXPECT_FALSE(in.is_open());
        EXPECT_TRUE(in.fail());
        // A kind the stream refuses reports os::NotARegularFile; the other kinds that are not
        // regular files report ENOENT.
        EXPECT_EQ(in.OpenError(), test::IsRefusedKind(kind) ? os::NotARegularFile : ENOENT);
    }
}

TEST_F(FileStream, AFailedReadIsTheBadStateNotAnEnd)
{
    const std::string path = Write("data.bin", Pattern(100));
    // pread is set to fail with EIO, so the stream's read must end in the bad state rather than at
    // end-of-file.
    test::FailingSystem_t failing(test::FailingSystem_t::Call::PRead, 1, EIO);
    win::FileInputStream_t in(path);
    ASSERT_TRUE(in.is_open());
    char byte = 0;
    in.read(&byte, 1);
    EXPECT_TRUE(in.bad());
    EXPECT_TRUE(failing.Failed());
}

TEST_F(FileStream, ReopensAndCloses)
{
    win::FileInputStream_t in;
    EXPECT_FALSE(in.is_open());
    // A failed open leaves its errno in OpenError, and the same stream can then be opened on
    // another file.
    in.open((folder / "missing").string());
    EXPECT_EQ(in.OpenError(), ENOENT);
    in.open(Write("a", "A"));
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), 'A');
    in.close();
    EXPECT_FALSE(in.is_open());
}

} // namespace
