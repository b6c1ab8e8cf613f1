/*
 * Exercises the win file layer on a POSIX host: opening, reading and writing files, handle
 * duplication and closing, telling files from folders, temporary folders and files, memory
 * mappings, wildcard search, path splitting, library loading, disk space and finding the processes
 * that hold a drive. The file, temporary-folder, mapping and search tests each get a fresh folder
 * under /tmp from the Scratch fixture. Failures are checked by the system code or the recorded
 * source line they carry, through CodeOf and LineOf. Some tests put their own object behind the
 * os::System_t seam to watch or fail its calls. Holder_t starts a sleeping child that keeps a
 * working folder or an open file on the scratch drive, so that ProcessesHoldingVolume can be
 * checked against a known process id.
 */
#include "win/WIN_Disk.h"
#include "win/WIN_Exception.h"
#include "win/WIN_File.h"
#include "win/WIN_FoundFile.h"
#include "win/WIN_Handle.h"
#include "win/WIN_Library.h"
#include "win/WIN_MappedFile.h"
#include "win/WIN_PathParts.h"
#include "win/WIN_SmartTempFile.h"

#include "glo/GLO_Exception.h"
#include "os/OS_System.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// posix_spawn takes the environment explicitly, so the spawned child gets the test's own
// environment through this.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class Scratch : public ::testing::Test {
protected:
    // A test may have taken the owner's rights to the folder away.
    void TearDown() override
    {
        // The error_code overload keeps TearDown from throwing even if the folder is already gone.
        std::error_code ignored;
        // TearDown runs before the members are destroyed, so the owner's rights are back in place
        // before temp removes the folder.
        fs::permissions(root, fs::perms::owner_all, ignored);
    }
    // The name may hold slashes, as in "file/below", which puts the path below an entry of the
    // folder.
    std::string Path(const std::string& name) const { return (root / name).string(); }
    // Writes size bytes of 'x'; a size of 0 makes an empty file.
    void MakeFile(const std::string& name, std::size_t size) const
    {
        test::WriteHostFile(Path(name), std::string(size, 'x'));
    }
    // In /tmp itself: a test points TMPDIR at the folder.
    const test::TempFolder temp{"picora-files", "/tmp"};
    // Members are initialised in declaration order, so temp already exists when root reads its
    // path; putting root first would read an unbuilt object.
    const fs::path root = temp.Path();
};

// Runs f and returns the code of the win::Error_t it throws. Other exception types pass straight
// through. If nothing is thrown, a non-fatal failure is recorded and 0 returned, so the test goes
// on.
template <class F>
std::uint32_t CodeOf(F&& f)
{
    try {
        f();
    } catch (const win::Error_t& e) {
        return e.GetCode();
    }
    ADD_FAILURE() << "no failure";
    return 0;
}

// Like CodeOf, but for any exception type E and returning the source line the exception recorded.
template <class E, class F>
int LineOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.GetLine();
    }
    ADD_FAILURE() << "no failure";
    return 0;
}

using Files = Scratch;

// Each File_t here is a temporary, built only so that its constructor throws.
TEST_F(Files, OpenFailuresCarryTheCode)
{
    // The code is the errno of the failed open: a missing file with OpenExisting gives ENOENT.
    EXPECT_EQ(CodeOf([&] { win::File_t(Path("missing"), win::GenericRead, win::OpenExisting); }), unsigned{ENOENT});
    MakeFile("there", 3);
    // CreateNew on a file that already exists gives EEXIST.
    EXPECT_EQ(CodeOf([&] { win::File_t(Path("there"), win::GenericWrite, win::CreateNew); }), unsigned{EEXIST});
    // FileError_t is a win::Error_t that also records where in the file layer the open failed.
    EXPECT_EQ(LineOf<win::FileError_t>([&] { win::File_t(Path("missing"), win::GenericRead, win::OpenExisting); }), 35);
    // A link is refused where the caller asks for that.
    fs::create_symlink(Path("there"), Path("link"));
    // With FileFlagNoFollow, a path whose last part is a symbolic link fails with ELOOP, the POSIX
    // code for a link that may not be followed.
    EXPECT_EQ(CodeOf([&] { win::File_t(Path("link"), win::GenericRead, win::OpenExisting, win::FileFlagNoFollow); }),
              unsigned{ELOOP});
}

TEST_F(Files, OnlyARegularFileIsOpenedWhateverTheAccess)
{
    // Writing to a pipe without a reader would wait for one; opening one for reading would too.
    const fs::path path = root / "file";
    // Reading, writing and read-write access paired with each disposition, both those that only
    // open and those that may create.
    const std::pair<std::uint32_t, std::uint32_t> opens[] = {
        {win::GenericRead, win::OpenExisting}, {win::GenericWrite, win::CreateAlways},
        {win::GenericRead | win::GenericWrite, win::OpenAlways}, {win::GenericWrite, win::TruncateExisting}};
    // Each access and disposition pair is tried against each kind of entry the support code can
    // place at the path.
    for (const auto& [access, disposition] : opens) {
        for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
            SCOPED_TRACE(std::string(test::NameOf(kind)) + ", disposition " + std::to_string(disposition));
            // The path is made afresh as this kind on each pass, so one pass's open or create
            // cannot shape the next.
            test::MakeOutside(kind, path, "abc");
            try {
                win::File_t file(path.string(), access, disposition);
                // Opening succeeds only for a regular file, and for a dangling link only where the
                // disposition may create a file.
                EXPECT_TRUE(kind == test::OutsideKind_t::RegularFile ||
                            (kind == test::OutsideKind_t::DanglingLink && disposition != win::OpenExisting &&
                             disposition != win::TruncateExisting))
                    << "opened";
            } catch (const win::FileError_t& e) {
                // Every refusal, whatever its cause, is raised from the same place in the open.
                EXPECT_EQ(e.GetLine(), 35);
                // The kinds IsRefusedKind names carry os::NotARegularFile; the rest, a dangling
                // link under a disposition that must find the file, carry ENOENT.
                EXPECT_EQ(e.GetCode(), test::IsRefusedKind(kind) ? std::uint32_t{os::NotARegularFile} : std::uint32_t{ENOENT});
            }
        }
    }
}

TEST_F(Files, ReadWriteEmptyAndSize)
{
    {
        // The inner scope closes this read-write file before the file is opened again read-only
        // below.
        win::File_t file(Path("data"), win::GenericRead | win::GenericWrite, win::CreateAlways);
        const std::string text(1000, 'a');
        EXPECT_EQ(file.Write(text.data(), 1000), 1000u);
        EXPECT_EQ(file.GetSize(), 1000u);
        // Empty sets the size to 0 and also moves the position back to the start: the three bytes
        // written next leave a file of 3 bytes, where writing at the old position 1000 would have
        // left 1003.
        file.Empty();
        EXPECT_EQ(file.GetSize(), 0u);
        EXPECT_EQ(file.Write("xyz", 3), 3u);
    }
    win::File_t file(Path("data"), win::GenericRead, win::OpenExisting);
    char buffer[8] = {};
    // Read returns the count it actually read: 3 of the 8 asked for.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    // At the end of the file Read returns 0 rather than throwing.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    // Reading-only files refuse writes and flushes before touching the file.
    EXPECT_EQ(LineOf<glo::Assert_t>([&] { file.Write("q", 1); }), 105);
    EXPECT_EQ(LineOf<glo::Assert_t>([&] { file.Flush(); }), 110);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // The file keeps its 3 bytes after Close, since neither the refused write nor the refused
    // flush reached it.
    EXPECT_EQ(fs::file_size(Path("data")), 3u);
}

// A size of 4 GiB plus 5 bytes does not fit in 32 bits; cut down to 32 bits it would read as 5, so
// GetSize must throw instead.
TEST_F(Files, SizeOfFourGibibytesIsAFailureNotAWrap)
{
    {
        win::File_t file(Path("big"), win::GenericWrite, win::CreateAlways);
        // ftruncate sets the size without writing 4 GiB of data.
        ASSERT_EQ(::ftruncate(file.Descriptor(), 0x100000000LL + 5), 0);
    }
    win::File_t file(Path("big"), win::GenericRead, win::OpenExisting);
    EXPECT_EQ(LineOf<win::FileError_t>([&] { file.GetSize(); }), 90);
}

// Copying a Handle_t duplicates its descriptor, so each copy can be closed on its own.
TEST_F(Files, HandleDuplicatesAreIndependent)
{
    MakeFile("f", 1);
    win::File_t file(Path("f"), win::GenericRead, win::OpenExisting);
    // dup gives the Handle_t a descriptor of its own, so the handles here never close the one file
    // holds.
    win::Handle_t original(::dup(file.Descriptor()));
    win::Handle_t copy(original);
    // The copy holds a different descriptor number, not a second owner of the same one.
    EXPECT_NE(copy.Get(), original.Get());
    original.Close();
    EXPECT_FALSE(original.IsValid());
    char c = 0;
    // The copy still reads the file's one 'x' after the original was closed.
    EXPECT_EQ(::read(copy.Get(), &c, 1), 1);
    EXPECT_EQ(CodeOf([] {
                  // 1000000 stands for a descriptor that is not open, so duplicating it fails with
                  // EBADF.
                  win::Handle_t bad(1000000);
                  win::Handle_t target;
                  try {
                      bad.Duplicate(target);
                  } catch (...) {
                      // bad lets go of the number before the exception leaves the scope, so bad's
                      // destructor is not left holding it.
                      bad.Release();
                      throw;
                  }
              }),
              unsigned{EBADF});
}

// A handle's closes reach the system seam once each: a copy closes its own duplicate, a
// moved-from handle closes nothing, the last holder closes the original.
TEST_F(Files, HandleClosesOnceThroughTheSystemSeam)
{
    // Records each descriptor closed through the seam and then closes it as the base class does;
    // m_override is given this object, which is how the handles' closes reach it.
    class Closes_t : public os::System_t {
    public:
        Closes_t() : m_override(*this) {}
        int Close(int descriptor) override
        {
            closed.push_back(descriptor);
            return os::System_t::Close(descriptor);
        }
        std::vector<int> closed;

    private:
        os::SystemOverride_t m_override;
    };
    MakeFile("f", 1);
    // file keeps its descriptor until the test ends, after the last check, so closed holds only
    // the handles' descriptors.
    win::File_t file(Path("f"), win::GenericRead, win::OpenExisting);
    Closes_t system;
    int original = -1;
    int duplicate = -1;
    {
        win::Handle_t first(::dup(file.Descriptor()));
        original = first.Get();
        win::Handle_t copy(first);
        duplicate = copy.Get();
        // Moving hands over the original descriptor; first then holds nothing, so its destruction
        // closes nothing.
        win::Handle_t moved(std::move(first));
        EXPECT_EQ(moved.Get(), original);
        // Assigning an empty handle closes the copy's duplicate at once, before the scope ends.
        copy = win::Handle_t();
        EXPECT_EQ(system.closed, std::vector<int>{duplicate});
    }
    // Leaving the scope closes the original once, through moved; first adds nothing, so the record
    // is the duplicate and then the original.
    EXPECT_EQ(system.closed, (std::vector<int>{duplicate, original}));
}

// IsPlainFile takes the path's own entry, so a link to a file is no plain file; IsFolder follows a
// link to a folder. A pipe, a missing name and a path below a file are neither.
TEST_F(Files, PlainFilesAndFoldersByWhatThePathNames)
{
    MakeFile("file", 3);
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file", root / "link-to-file");
    fs::create_symlink(root / "folder", root / "link-to-folder");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    struct Case_t {
        const char* name;
        bool plainFile, folder;
    };
    const Case_t cases[] = {
        {"file", true, false},           {"folder", false, true},   {"link-to-file", false, false},
        {"link-to-folder", false, true}, {"pipe", false, false},    {"missing", false, false},
        {"file/below", false, false},
    };
    for (const Case_t& c : cases) {
        EXPECT_EQ(win::IsPlainFile(Path(c.name)), c.plainFile) << c.name;
        EXPECT_EQ(win::IsFolder(Path(c.name)), c.folder) << c.name;
    }
    // An overlong name and an empty path both answer false rather than throwing.
    EXPECT_FALSE(win::IsFolder(std::string(5000, 'a')));
    EXPECT_FALSE(win::IsPlainFile(""));
}

using TempFolders = Scratch;

TEST_F(TempFolders, OwnTmpdirIsUsedAsItIs)
{
    // A TMPDIR that names a usable folder is returned as it is, with a slash added, and nothing is
    // made in the fallback folder.
    EXPECT_EQ(win::FindTempFolder(root.c_str(), Path("unused")), root.string() + "/");
    EXPECT_FALSE(fs::exists(Path("unused")));
}

TEST_F(TempFolders, PrivateFolderIsCreatedClosedToOthers)
{
    // The private folder sits in the fallback folder and is named by the effective user id.
    const std::string expected = Path("picora-" + std::to_string(::geteuid())) + "/";
    // An unset TMPDIR, a missing one, a link and a folder that others may write to all lead there.
    EXPECT_EQ(win::FindTempFolder(nullptr, root.string()), expected);
    EXPECT_EQ(win::FindTempFolder(Path("missing").c_str(), root.string()), expected);
    fs::create_directory_symlink(root, Path("link"));
    EXPECT_EQ(win::FindTempFolder(Path("link").c_str(), root.string()), expected);
    fs::create_directory(Path("shared"));
    ::chmod(Path("shared").c_str(), 01777);
    EXPECT_EQ(win::FindTempFolder(Path("shared").c_str(), root.string()), expected);
    struct stat info {};
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    // The private folder is created with rights for its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder of the user's own that was left open is closed again.
    ::chmod(expected.c_str(), 0777);
    // A second call on the existing folder takes the group and other rights away again.
    EXPECT_EQ(win::FindTempFolder(nullptr, root.string()), expected);
    ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A symbolic link in the private folder's place is refused with ELOOP and a message naming the
// place; a plain file there is refused with ENOTDIR.
TEST_F(TempFolders, LinkOrFileInItsPlaceIsRefused)
{
    const std::string place = Path("picora-" + std::to_string(::geteuid()));
    fs::create_directory(Path("elsewhere"));
    fs::create_directory_symlink(Path("elsewhere"), place);
    try {
        win::FindTempFolder(nullptr, root.string());
        FAIL() << "a link was accepted";
    } catch (const win::TempFolderError_t& e) {
        EXPECT_EQ(e.GetCode(), unsigned{ELOOP});
        EXPECT_NE(std::string(e.what()).find(place + ": is a symbolic link"), std::string::npos) << e.what();
    }
    // The link is removed first so that a plain file can take its place under the same name.
    fs::remove(place);
    MakeFile("picora-" + std::to_string(::geteuid()), 0);
    EXPECT_EQ(CodeOf([&] { win::FindTempFolder(nullptr, root.string()); }), unsigned{ENOTDIR});
}

// A private folder owned by another user is refused with EPERM; only root can hand a folder to
// another user, so the test skips otherwise.
TEST_F(TempFolders, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder that another user owns";
    const std::string place = Path("picora-0");
    fs::create_directory(place);
    ASSERT_EQ(::chown(place.c_str(), 65534, 65534), 0);
    try {
        win::FindTempFolder(nullptr, root.string());
        FAIL() << "another user's folder was accepted";
    } catch (const win::TempFolderError_t& e) {
        EXPECT_EQ(e.GetCode(), unsigned{EPERM});
        EXPECT_NE(std::string(e.what()).find("belongs to another user"), std::string::npos) << e.what();
    }
}

TEST_F(TempFolders, ApplicationFolderIsMadeOnceInTheTemporaryFolder)
{
    ::setenv("TMPDIR", root.c_str(), 1); // unless an earlier test fixed the folder already
    const fs::path folder = win::ApplicationTempFolder();
    // The application folder is a fixed subfolder of the temporary folder, with a trailing slash.
    EXPECT_EQ(folder.native(), win::TempFolder().native() + "Picora/");
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ::unsetenv("TMPDIR");
    // With TMPDIR unset, the same path comes back: the folder is worked out once, not on each
    // call.
    EXPECT_EQ(win::ApplicationTempFolder(), folder);
}

TEST_F(TempFolders, SmartTempFileLivesAsLongAsItsObject)
{
    std::string first, second;
    {
        // The prefix is cut to its first 3 characters: "tmpfile" gives "tmp" followed by 4 hex
        // digits and ".tmp", 3 + 4 + 4 = 11 characters.
        win::SmartTempFile_t a(root.string(), "tmpfile", 0);
        // A folder with or without a trailing slash leads to the same parent folder.
        win::SmartTempFile_t b(root.string() + "/", "tmp", 0);
        first = a.GetName();
        second = b.GetName();
        // Two files made in the same folder get different names.
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), root);
        EXPECT_EQ(fs::path(first).filename().string().substr(0, 3), "tmp");
        EXPECT_EQ(fs::path(first).filename().string().size(), 3u + 4u + 4u);
        EXPECT_EQ(fs::file_size(first), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(first.c_str(), &info), 0);
        // The created file has no rights for group or others.
        EXPECT_EQ(info.st_mode & 0077, 0u);
    }
    // The object's destruction deletes its file.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    // A given number only names the file.
    win::SmartTempFile_t named(root.string(), "doc", 0x1a2b);
    // A given number is written as 4 uppercase hex digits: 0x1a2b gives "doc1A2B.tmp", and no file
    // is created.
    EXPECT_EQ(named.GetName(), root.string() + "/doc1A2B.tmp");
    EXPECT_FALSE(fs::exists(named.GetName()));
}

TEST_F(TempFolders, SmartTempFileInAMissingFolderTellsTheFolder)
{
    try {
        win::SmartTempFile_t file(Path("nowhere"), "tmp", 0);
        FAIL();
    } catch (const win::Error_t& e) {
        EXPECT_EQ(e.GetLine(), 36);
        EXPECT_EQ(e.GetCode(), unsigned{ENOENT});
        // The message carries the folder's path on a line of its own.
        EXPECT_NE(std::string(e.what()).find("\n" + Path("nowhere")), std::string::npos) << e.what();
    }
}

using Mapping = Scratch;

TEST_F(Mapping, ReadViewOfTheWholeFileAndBounds)
{
    std::ofstream(Path("m"), std::ios::binary) << "hello, map";
    win::File_t file(Path("m"), win::GenericRead, win::OpenExisting);
    // A maximum size of 0 maps the whole file, here all 10 bytes.
    win::MappedFile_t mapping(file, win::PageReadOnly, 0, 0);
    win::MappedFileView_t view;
    // The last argument is the byte count; 0 maps the whole mapping.
    view.Map(mapping, win::FileMapRead, 0, 0, 0);
    ASSERT_EQ(view.GetSize(), 10u);
    EXPECT_EQ(std::memcmp(view.GetBase(), "hello, map", 10), 0);
    // Mapping a view that is already mapped is an assertion, not a second mapping.
    EXPECT_EQ(LineOf<glo::Assert_t>([&] { view.Map(mapping, win::FileMapRead, 0, 0, 0); }), 74);
    view.Unmap();
    EXPECT_EQ(view.GetBase(), nullptr);
    // Past the end of the mapping, or writing through a read-only one: refused, not a fault later.
    EXPECT_EQ(LineOf<win::Error_t>([&] { view.Map(mapping, win::FileMapRead, 0, 0, 11); }), 82);
    // A writing view of a read-only mapping is refused in the same place.
    EXPECT_EQ(LineOf<win::Error_t>([&] { view.Map(mapping, win::FileMapWrite, 0, 0, 0); }), 82);
    // A read-only mapping of 11 bytes cannot grow a 10-byte file and is refused when the mapping
    // is made.
    EXPECT_EQ(LineOf<win::Error_t>([&] { win::MappedFile_t(file, win::PageReadOnly, 0, 11); }), 77);
}

TEST_F(Mapping, WritableMappingGrowsTheFile)
{
    {
        win::File_t file(Path("w"), win::GenericRead | win::GenericWrite, win::CreateAlways);
        // A read-write mapping of 4096 bytes grows the empty new file to that size.
        win::MappedFile_t mapping(file, win::PageReadWrite, 0, 4096);
        win::MappedFileView_t view;
        view.Map(mapping, win::FileMapWrite, 0, 0, 0);
        // Bytes written through the view reach the file by the time the scope has closed the view,
        // the mapping and the file.
        std::memcpy(view.GetBase(), "abc", 3);
    }
    EXPECT_EQ(fs::file_size(Path("w")), 4096u);
    std::ifstream in(Path("w"), std::ios::binary);
    char got[3];
    in.read(got, 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    // An empty file has nothing to map.
    win::File_t empty(Path("e"), win::GenericRead, win::CreateAlways);
    // A maximum size of 0 on an empty file leaves nothing to map, and MappedFileError_t is thrown.
    EXPECT_THROW(win::MappedFile_t(empty, win::PageReadOnly, 0, 0), win::MappedFileError_t);
}

using Search = Scratch;

TEST_F(Search, FindsByNameOrPatternAndIsQuietWhenNothingMatches)
{
    MakeFile("Image 1.bmp", 12);
    win::FoundFile_t found;
    // An exact name finds the file and fills in its name and size.
    found.Find(Path("Image 1.bmp"));
    ASSERT_FALSE(found.IsEmpty());
    EXPECT_EQ(found.GetData().fileName, "Image 1.bmp");
    EXPECT_EQ(found.GetData().size, 12u);
    found.Find(Path("*.bmp"));
    // found converts to true when something matched.
    EXPECT_TRUE(found);
    // "*.*" needs a dot in the name, and "Image 1.bmp" has one.
    found.Find(Path("*.*"));
    EXPECT_TRUE(found);
    found.Find(Path("*.img"));
    EXPECT_TRUE(found.IsEmpty());
    found.Find(Path("Image 2.bmp"));
    EXPECT_TRUE(found.IsEmpty());
    // A missing folder, and a path that runs below a file, find nothing quietly rather than
    // throwing.
    found.Find(Path("nowhere/*.bmp"));
    EXPECT_TRUE(found.IsEmpty());
    found.Find(Path("Image 1.bmp/x"));
    EXPECT_TRUE(found.IsEmpty());
}

// A listing that cannot be opened or read is a failure with the system's code; only a folder
// that is not there is quietly nothing found.
TEST_F(Search, AFolderThatCannotBeListedRaisesWithTheSystemsCode)
{
    MakeFile("Image 1.bmp", 12);
    using Call = test::FailingSystem_t::Call;
    // Each case fails one folder call with an errno and says whether Find must throw or quietly
    // find nothing.
    struct Case {
        const char* name;
        Call call;
        int error;
        bool raises;
    } const cases[] = {
        {"open refused", Call::OpenFolder, EACCES, true},
        {"read fails", Call::ReadFolder, EIO, true},
        {"folder gone while opened", Call::OpenFolder, ENOENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the chosen folder call fail with c.error for the life of fail.
        test::FailingSystem_t fail(c.call, 1, c.error, true);
        win::FoundFile_t found;
        if (c.raises) {
            // A refused open and a failed read each throw with the injected errno as their code.
            EXPECT_EQ(CodeOf([&] { found.Find(Path("*.bmp")); }), static_cast<std::uint32_t>(c.error));
            EXPECT_EQ(LineOf<win::Error_t>([&] { found.Find(Path("*.bmp")); }), 81);
        } else {
            found.Find(Path("*.bmp"));
            // ENOENT on open is taken as the folder having gone, so nothing is found and nothing
            // is thrown.
            EXPECT_TRUE(found.IsEmpty());
        }
        // Confirms the failure was really injected, so a passing case cannot come from a call that
        // was never made.
        EXPECT_TRUE(fail.Failed());
    }
}

TEST(PathParts, Splits)
{
    // Directory keeps its trailing slash, the extension runs from the last dot, and a name that is
    // only a dot and text is all extension: ".hidden" gives an empty name.
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    } const cases[] = {
        {"/home/ann/Pictures/Image 1.bmp", "/home/ann/Pictures/", "Image 1", ".bmp"},
        {"archive.tar.gz", "", "archive.tar", ".gz"},
        {"/a.b/noext", "/a.b/", "noext", ""},
        {"/folder/", "/folder/", "", ""},
        {".hidden", "", "", ".hidden"},
        // The parts are the path's bytes, whatever they are.
        {"/home/ann/Caf\xc3\xa9.d/M\xc3\xbcller \xe9.bmp", "/home/ann/Caf\xc3\xa9.d/", "M\xc3\xbcller \xe9", ".bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        win::PathParts_t parts(c.path);
        // No path on this host has a drive part.
        EXPECT_EQ(parts.Drive(), "");
        EXPECT_EQ(parts.Directory(), c.directory);
        EXPECT_EQ(parts.FileName(), c.name);
        EXPECT_EQ(parts.Extension(), c.extension);
    }
}

TEST(Library, LoadsWhatExistsAndSaysNoOtherwise)
{
    EXPECT_TRUE(win::CanLoadLibrary("libc.so.6"));
    // A library that cannot be found gives false rather than throwing.
    EXPECT_FALSE(win::CanLoadLibrary("rapi.dll"));
    // Constructing a Library_t from a missing file throws with ENOENT as its code.
    EXPECT_EQ(CodeOf([] { win::Library_t("/nonexistent/lib.so"); }), unsigned{ENOENT});
    win::Library_t libc("libc.so.6");
    EXPECT_NE(libc.GetProcAddress("strlen"), nullptr);
    // An unknown symbol gives a null address, not an exception.
    EXPECT_EQ(libc.GetProcAddress("NoSuchFunction"), nullptr);
}

TEST(Disk, SpaceOfAFolderAndTheLockTestOnAFixedDisk)
{
    const win::DiskSpace_t space = win::GetDiskSpace("/tmp");
    EXPECT_GT(space.totalBytes, 0u);
    // The space a user may take never exceeds the whole disk.
    EXPECT_LE(space.availableToUser, space.totalBytes);
    // GetFreeDiskSpace is non-zero exactly when availableToUser is.
    EXPECT_EQ(win::GetFreeDiskSpace("/tmp") > 0, space.availableToUser > 0);
    // A folder that does not exist throws from the disk-space query.
    EXPECT_EQ(LineOf<win::Error_t>([] { win::GetDiskSpace("/nonexistent/folder"); }), 47);
    EXPECT_NO_THROW(win::TestVolumeLock("/tmp"));
}

// A program that holds the drive by a working folder there, or by an open file there.
class Holder_t {
public:
    // Starts /bin/sleep for 60 seconds with either descriptor 3 opened on folder/held or its
    // working folder changed to folder; m_ok records whether the spawn succeeded.
    Holder_t(const std::string& folder, bool byOpenFile)
    {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (byOpenFile)
            ::posix_spawn_file_actions_addopen(&actions, 3, (folder + "/held").c_str(), O_RDWR | O_CREAT, 0600);
        else
            ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* arguments[] = {program, seconds, nullptr};
        // The file actions run in the child before sleep starts, so once the spawn succeeds the
        // child already holds the drive.
        m_ok = ::posix_spawn(&m_pid, program, &actions, nullptr, arguments, environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Holder_t() { Stop(); }
    // Kills and reaps the child; waitpid makes it gone before Stop returns, and the -1 makes a
    // second Stop, such as the destructor's, do nothing.
    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool Ok() const { return m_ok; }
    int Pid() const { return static_cast<int>(m_pid); }

private:
    pid_t m_pid = -1;
    bool m_ok = false;
};

// Tells whether pid is among the processes ProcessesHoldingVolume reports for folder.
bool Holds(const std::string& folder, int pid)
{
    const std::vector<int> holders = win::ProcessesHoldingVolume(folder);
    return std::find(holders.begin(), holders.end(), pid) != holders.end();
}

TEST_F(Files, AProgramHoldsTheDriveByItsWorkingFolderOrAnOpenFile)
{
    // The spawned program is on the drive's file system once its start has done the change of
    // folder or the open, before it runs: both are done by the time posix_spawn returns.
    for (const bool byOpenFile : {false, true}) {
        SCOPED_TRACE(byOpenFile ? "open file" : "working folder");
        Holder_t holder(root.string(), byOpenFile);
        ASSERT_TRUE(holder.Ok());
        EXPECT_TRUE(Holds(root.string(), holder.Pid()));
        const std::vector<int> holders = win::ProcessesHoldingVolume(root.string());
        // The calling process is never in its own list.
        EXPECT_EQ(std::count(holders.begin(), holders.end(), static_cast<int>(::getpid())), 0) << "never itself";
        const int pid = holder.Pid();
        holder.Stop();
        // Once the child is reaped it no longer holds the drive.
        EXPECT_FALSE(Holds(root.string(), pid));
    }
    // Nothing on another file system counts: /proc is one of its own.
    Holder_t elsewhere(root.string(), false);
    ASSERT_TRUE(elsewhere.Ok());
    // /proc is a file system of its own, so a child whose working folder is the scratch folder
    // does not count as holding it.
    EXPECT_FALSE(Holds("/proc", elsewhere.Pid()));
}

} // namespace
