/*
 * Tests the bitmap reader and writer. WriteBitmapFile stores a 14-byte "BM" header, then an
 * information block, then the pixel bytes. ReadBitmapFile splits a file back into those two
 * vectors using the header's data offset and file size. Header and Filled build the expected bytes
 * independently of the code under test. The fixture gives each test its own temporary folder,
 * whose listing shows that no temporary file stays. Later tests cover replacing whatever stands at
 * the path the way an editor does, and the exact error type, code and line for bad or unreadable
 * input.
 */
#include "win/WIN_Utilities.h"

#include "glo/GLO_Exception.h"
#include "win/WIN_Exception.h"

#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

class BitmapFile : public ::testing::Test {
protected:
    // Only builds the path; nothing is created.
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    std::string Store(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = PathOf(name);
        test::WriteHostFile(path, bytes);
        return path;
    }

    // directory_iterator gives no fixed order, so the tests compare this list only with
    // one-element lists or its size.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Declared before m_dir, which is initialized from its path.
    const test::TempFolder m_folder{"bitmap-test"};
    const fs::path m_dir = m_folder.Path();
};

// A 14-byte file header with the given fields, then the given bytes.
Bytes Header(const char type[2], std::uint32_t fileSize, std::uint32_t dataOffset, Bytes rest = {})
{
    // Layout: two type bytes, then fileSize, four zero bytes and dataOffset, each stored
    // little-endian: 2 + 4 + 4 + 4 = 14 bytes.
    Bytes b = {static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1])};
    for (std::uint32_t v : {fileSize, 0u, dataOffset})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    // rest starts right after the 14 header bytes, where the information block begins.
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Gives the bytes seed, seed + 7, seed + 14 and so on, wrapping at 256. Neighbouring bytes differ,
// so a shift or a swap shows; seed 200 gives 200, 207, 214.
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

    // The file size is 155 = 14 + 104 + 37 and the offset is 118 = 14 + 104, so the pixels follow
    // the information block directly.
    Bytes expected = Header("BM", 14 + 104 + 37, 14 + 104, info);
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(test::ReadHostBytes(path), expected);

    Bytes readInfo, readPixels;
    // The information is bytes 14 to 117 and the pixels are bytes 118 to 154.
    win::ReadBitmapFile(path, readInfo, readPixels);
    EXPECT_EQ(readInfo, info);
    EXPECT_EQ(readPixels, pixels);
    EXPECT_EQ(Entries(), std::vector<std::string>{"image.bmp"}) << "no temporary file is left";
}

TEST_F(BitmapFile, EmptyVectorsGiveTheBareHeader)
{
    const std::string path = PathOf("empty.bmp");
    win::WriteBitmapFile(path, {}, {});
    // With nothing to store, the file size and the data offset are both 14.
    EXPECT_EQ(test::ReadHostBytes(path), Header("BM", 14, 14));
    Bytes info = {1}, pixels = {2};
    // The reader replaces what the vectors held rather than appending to it, so {1} and {2} come
    // back empty.
    win::ReadBitmapFile(path, info, pixels);
    EXPECT_TRUE(info.empty());
    EXPECT_TRUE(pixels.empty());
}

TEST_F(BitmapFile, BytesAfterTheStatedSizeAreIgnored)
{
    // The size is 19 and the offset 16, so the information is bytes 14–15 and the pixels are bytes
    // 16–18. The two 'x' bytes past the stated size are dropped.
    const std::string path = Store("long.bmp", Header("BM", 14 + 2 + 3, 16, {'i', 'i', 'p', 'p', 'p', 'x', 'x'}));
    Bytes info, pixels;
    win::ReadBitmapFile(path, info, pixels);
    EXPECT_EQ(info, (Bytes{'i', 'i'}));
    EXPECT_EQ(pixels, (Bytes{'p', 'p', 'p'}));
}

TEST_F(BitmapFile, WriterReplacesTheOldFileWhole)
{
    // The old file is 5000 bytes and the new one is 16. A writer that only overwrote the start
    // would leave the old tail behind.
    const std::string path = Store("old.bmp", Filled(5000, 1));
    win::WriteBitmapFile(path, {9}, {8});
    // 16 = 14 + 1 + 1, and the pixel byte sits at offset 15.
    EXPECT_EQ(test::ReadHostBytes(path), Header("BM", 16, 15, {9, 8}));
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(BitmapFile, LongestFileNameStillGetsItsTemporary)
{
    const std::string name = std::string(251, 'n') + ".bmp"; // 255, the most a name may hold
    // This passes only if the write succeeds and leaves nothing beside the 255-character name.
    win::WriteBitmapFile(PathOf(name), {1}, {2});
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

TEST_F(BitmapFile, FailedWriteLeavesNeitherPartialNorTemporaryFile)
{
    // Into a folder that does not exist: nothing is created.
    EXPECT_THROW(win::WriteBitmapFile(PathOf("missing/x.bmp"), {1}, {2}), win::FileError_t);

    // Over a folder: refused, and no temporary file stays.
    fs::create_directory(m_dir / "taken.bmp");
    // A folder at the path is refused; the listing then shows that the folder is the only entry.
    EXPECT_THROW(win::WriteBitmapFile(PathOf("taken.bmp"), {1}, {2}), win::FileError_t);
    EXPECT_EQ(Entries(), std::vector<std::string>{"taken.bmp"});
    EXPECT_TRUE(fs::is_directory(m_dir / "taken.bmp"));
}

// What stands at the path of a bitmap being written is treated as an editor treats it: what is
// no file is refused and stays as it was; a link is followed, its target replaced and the link
// kept; a file keeps its permission bits and its owner, and one the user may not write is
// refused (tried as a user without privileges: root may write anything). Where a new file
// renamed into place could not be the file the user has (one with a second name, one in a
// folder the user may not write, one of another user), the file itself is written over.
TEST_F(BitmapFile, WriterTreatsWhatStandsAtThePathAsAnEditorDoes)
{
    // A write's result. The write lambda maps NotARegularFile to NoFile, EACCES to NotAllowed, and
    // any other code to OtherFailure.
    enum Outcome_t { Written, NoFile, NotAllowed, OtherFailure };
    struct Case_t {
        const char* name;
        std::function<void(const fs::path&)> make;
        Outcome_t outcome;
        const char* lands = nullptr; // where a link leads, from the folder
        // The case is made as the test user, the folder is handed over, and the write runs as the
        // unprivileged user.
        bool unprivileged = false;
        // These cases need chown or a node of another owner, so they are skipped unless running as
        // root.
        bool rootOnly = false;
        bool sameFile = false; // written over in place: the file keeps its inode
        // After the folder was given to the user without privileges: the last touches.
        std::function<void(const fs::path& folder)> settle = nullptr;
        // What else must hold after the write.
        std::function<void(const fs::path& folder)> check = nullptr;
    };
    // file(mode) returns a maker that writes "the old file" and sets exactly these permission
    // bits; fs::permissions replaces the bits without applying the umask.
    const auto file = [](mode_t mode) {
        return [mode](const fs::path& path) {
            test::WriteHostFile(path, std::string("the old file"));
            fs::permissions(path, static_cast<fs::perms>(mode));
        };
    };
    // The umask can only be read by setting it, so the old value goes back at once. It gives the
    // mode a newly created file must get.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const std::vector<Case_t> cases = {
        {"character device",
         [](const fs::path& path) {
             // A node of its own as root; elsewhere /dev/null through a link.
             if (test::RunningAsRoot())
                 ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             else
                 test::MakeOutside(test::OutsideKind_t::CharacterDevice, path);
         },
         NoFile},
        {"named pipe", [](const fs::path& path) { test::MakeOutside(test::OutsideKind_t::NamedPipe, path); }, NoFile},
        {"socket", [](const fs::path& path) { test::MakeOutside(test::OutsideKind_t::Socket, path); }, NoFile},
        {"folder", [](const fs::path& path) { fs::create_directory(path); }, NoFile},
        {"link to a file",
         [&](const fs::path& path) {
             // The relative link "real/a.bmp" resolves from the link's folder, so lands holds the
             // same string.
             fs::create_directory(path.parent_path() / "real");
             file(0644)(path.parent_path() / "real" / "a.bmp");
             fs::create_symlink("real/a.bmp", path);
         },
         Written, "real/a.bmp"},
        {"link to a link to a private file",
         [&](const fs::path& path) {
             file(0600)(path.parent_path() / "b.bmp");
             // The path leads through two links, middle and then the absolute link to b.bmp, and
             // the private 0600 mode must survive.
             fs::create_symlink(path.parent_path() / "b.bmp", path.parent_path() / "middle");
             fs::create_symlink("middle", path);
         },
         Written, "b.bmp"},
        {"dangling link", [](const fs::path& path) { fs::create_symlink("new.bmp", path); }, Written, "new.bmp"},
        {"private file", file(0600), Written},
        {"file open to its group", file(0660), Written},
        {"file of another user",
         [&](const fs::path& path) {
             file(0640)(path);
             // The file is owned by the unprivileged id while root writes it, and that owner must
             // stay.
             ASSERT_EQ(::chown(path.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
         },
         Written, nullptr, false, true},
        {"read-only file", file(0444), NotAllowed, nullptr, true},
        {"file with a second name",
         [&](const fs::path& path) {
             file(0644)(path);
             // Only a write in place makes the second name show the new bitmap, hence sameFile and
             // the check.
             fs::create_hard_link(path, path.parent_path() / "second.bmp");
         },
         Written, nullptr, false, false, true, nullptr,
         [&](const fs::path& folder) {
             EXPECT_EQ(test::ReadHostBytes(folder / "second.bmp"), Header("BM", 16, 15, {9, 8}))
                 << "the second name shows the new bitmap";
             EXPECT_TRUE(fs::equivalent(folder / "second.bmp", folder / "image.bmp"));
         }},
        {"writable file in a folder the user may not write", file(0644), Written, nullptr, true, false, true,
         [](const fs::path& folder) { fs::permissions(folder, fs::perms(0555)); },
         [](const fs::path& folder) { fs::permissions(folder, fs::perms(0755)); }},
        {"file of another user, writable by the user", file(0666), Written, nullptr, true, true, true,
         [](const fs::path& folder) { ASSERT_EQ(::chown((folder / "image.bmp").c_str(), 0, 0), 0); }},
    };
    // The expected bytes of every Written case: information {9} and pixel {8}.
    const Bytes written = Header("BM", 16, 15, {9, 8});
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !test::RunningAsRoot())
            continue;
        // A fresh folder per case, so no case sees another's leftovers.
        const test::TempFolder room{"bitmap-target"};
        const fs::path path = room.Path() / "image.bmp";
        c.make(path);
        if (c.unprivileged)
            test::GiveToUnprivileged(room.Path());
        if (c.settle)
            c.settle(room.Path());
        // Where the bytes must land: the link's destination, or the path itself.
        const fs::path target = c.lands != nullptr ? room.Path() / c.lands : path;
        struct stat before {};
        // lstat finds nothing behind a dangling link, so existed is false and a new file's mode is
        // expected.
        const bool existed = ::lstat(target.c_str(), &before) == 0;
        // The link text is saved to check that the write keeps the link.
        const std::string oldLink = c.lands != nullptr ? fs::read_symlink(path).string() : std::string();

        // Returns an int so that the same callable serves RunUnprivileged. Exceptions other than
        // win::FileError_t propagate.
        const auto write = [&]() -> int {
            try {
                win::WriteBitmapFile(path, {9}, {8});
                return Written;
            } catch (const win::FileError_t& e) {
                return e.GetCode() == os::NotARegularFile ? NoFile : e.GetCode() == EACCES ? NotAllowed : OtherFailure;
            }
        };
        EXPECT_EQ(c.unprivileged ? test::RunUnprivileged(write) : write(), c.outcome);

        struct stat after {};
        // If nothing stands at the target, the remaining checks have nothing to look at.
        if (::lstat(target.c_str(), &after) != 0) {
            ADD_FAILURE() << "nothing at " << target;
            continue;
        }
        if (c.lands != nullptr) {
            std::error_code error;
            EXPECT_EQ(fs::read_symlink(path, error).string(), oldLink) << "the link stays";
        }
        if (c.outcome == Written) {
            EXPECT_EQ(test::ReadHostBytes(target), written);
            // An existing file keeps its bits. A new one gets 0666 less the umask, for example
            // 0644 under umask 022.
            EXPECT_EQ(after.st_mode & 07777, existed ? before.st_mode & 07777 : 0666 & ~mask);
            if (existed) {
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
            }
            if (c.sameFile) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
            }
        } else {
            // A refused write leaves the node's type, mode, inode and device numbers as they were.
            EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_rdev, before.st_rdev);
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(test::ReadHostFile(target), "the old file");
            }
        }
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(room.Path()))
            entries += entry.path().filename().string().find(".tmp") == std::string::npos ? 0 : 1;
        EXPECT_EQ(entries, 0u) << "no temporary file stays";
        if (c.check)
            c.check(room.Path());
    }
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
        // These sentinel contents show that a failed read leaves both vectors untouched.
        Bytes info = {0xAA}, pixels = {0xBB};
        try {
            win::ReadBitmapFile(path, info, pixels);
            ADD_FAILURE() << "accepted";
        } catch (const win::FileError_t& e) {
            ADD_FAILURE() << "operating-system failure " << e.what();
        } catch (const glo::FileError_t& e) {
            // Format failures come as glo::FileError_t naming WIN_Utilities, the line, and the
            // path that was read.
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
        // A missing file is a win::FileError_t that carries errno's ENOENT.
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
    // A valid bitmap with one information byte and one pixel; its bytes are placed behind every
    // kind of path.
    win::WriteBitmapFile(good, Bytes{0xAA}, Bytes{0xBB});
    const std::string goodBytes = test::ReadHostFile(good);
    const fs::path path = m_dir / "image.bmp";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, path, goodBytes);
        Bytes info, pixels;
        try {
            win::ReadBitmapFile(path.string(), info, pixels);
            // Only the regular file reads, and it gives the one pixel 0xBB.
            EXPECT_EQ(kind, test::OutsideKind_t::RegularFile);
            EXPECT_EQ(pixels, Bytes{0xBB});
        } catch (const win::FileError_t& e) {
            EXPECT_EQ(e.GetCode(), test::IsRefusedKind(kind) ? std::uint32_t{os::NotARegularFile} : std::uint32_t{ENOENT});
        }
        // A failed read leaves the information vector empty.
        EXPECT_TRUE(info.empty() || kind == test::OutsideKind_t::RegularFile);
    }
}

} // namespace
