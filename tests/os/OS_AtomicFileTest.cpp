// The one writer of whole files: the target is replaced only by a complete, flushed file, and a
// failure in any step leaves the old target and no temporary behind.

#include "os/OS_AtomicFile.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Call = test::FailingSystem_t::Call;

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = (folder / "target.bin").string();
    }

    std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {})); }

    const test::TempFolder temp{"os-atomic"};
    const fs::path folder = temp.Path();
    std::string target;
};

TEST_F(AtomicFile, ReplacesTheTargetOnlyWhenCommitted)
{
    { std::ofstream(target) << "old"; }
    fs::permissions(target, fs::perms(0640));
    {
        os::AtomicFile_t file;
        ASSERT_EQ(file.Create(target, 0600), 0);
        EXPECT_EQ(os::FolderOf(file.TemporaryPath()), folder.string()) << "beside the target";
        ASSERT_EQ(file.Write("new bytes", 9), 0);
        EXPECT_EQ(test::ReadHostFile(target), "old") << "nothing is seen before the commit";
        EXPECT_EQ(Entries(), 2u);
        ASSERT_EQ(file.Commit(), 0);
    }
    EXPECT_EQ(test::ReadHostFile(target), "new bytes");
    EXPECT_EQ(Entries(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the old file's bits, not the mode asked for";

    {
        os::AtomicFile_t file;
        ASSERT_EQ(file.Create(target, 0644), 0);
        ASSERT_EQ(file.Write("dropped", 7), 0);
    }
    EXPECT_EQ(test::ReadHostFile(target), "new bytes") << "a writer dropped without a commit changes nothing";
    EXPECT_EQ(Entries(), 1u);

    os::AtomicFile_t file;
    EXPECT_EQ(file.Create((folder / "no-folder" / "x").string(), 0644), ENOENT);
}

TEST_F(AtomicFile, TwoWritersOfOneTargetNeverShareATemporary)
{
    os::AtomicFile_t first, second;
    ASSERT_EQ(first.Create(target, 0644), 0);
    ASSERT_EQ(second.Create(target, 0644), 0);
    EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
    ASSERT_EQ(second.Write("2", 1), 0);
    ASSERT_EQ(first.Write("1", 1), 0);
    ASSERT_EQ(second.Commit(), 0);
    ASSERT_EQ(first.Commit(), 0);
    EXPECT_EQ(test::ReadHostFile(target), "1");
}

struct Step {
    const char* name;
    Call call;
};

class AtomicFileSteps : public AtomicFile, public ::testing::WithParamInterface<Step> {};

TEST_P(AtomicFileSteps, AFailureLeavesTheOldTargetAndNoTemporary)
{
    { std::ofstream(target) << "old"; }
    int result = 0;
    {
        // Every call of the kind fails from the first on: the walk to the target's folder opens
        // and closes descriptors of its own before the temporary's.
        test::FailingSystem_t fail(GetParam().call, 1, EIO, true);
        os::AtomicFile_t file;
        result = file.Create(target, 0644);
        if (result == 0)
            result = file.Write("new", 3);
        if (result == 0)
            result = file.Commit();
        EXPECT_TRUE(fail.Failed());
    }
    EXPECT_EQ(result, EIO);
    EXPECT_EQ(test::ReadHostFile(target), "old");
    EXPECT_EQ(Entries(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AtomicFileSteps,
                         testing::Values(Step{"Create", Call::Open}, Step{"Write", Call::Write},
                                         Step{"Flush", Call::FSync}, Step{"Close", Call::Close},
                                         Step{"Rename", Call::Rename}, Step{"ReadAcl", Call::FGetXattr}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file with a second name is written over in place, so both names show the new bytes; a
// failure on the way is reported, and the file then holds what was written by then.
TEST_F(AtomicFile, AWriteInPlaceReportsEachFailure)
{
    struct Case_t {
        const char* name;
        Call call;
        int result;
        const char* left; // what both names hold afterwards
    };
    const std::vector<Case_t> cases = {
        {"a rename (none is made)", Call::Rename, 0, "new bytes"},
        {"the truncation", Call::FTruncate, ENOSPC, "the old bytes"},
        {"the write", Call::PWrite, ENOSPC, ""},
        {"the flush", Call::FSync, ENOSPC, "new bytes"},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        fs::remove(folder / "second");
        test::WriteHostFile(target, std::string("the old bytes"));
        fs::create_hard_link(target, folder / "second");
        int result = 0;
        {
            test::FailingSystem_t fail(c.call, 1, ENOSPC);
            result = os::AtomicFile_t::SaveForUser(target, 0666, {{"new ", 4}, {"bytes", 5}});
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(test::ReadHostFile(target), c.left);
        EXPECT_TRUE(fs::equivalent(target, folder / "second")) << "one file under both names";
        EXPECT_EQ(Entries(), 2u) << "no temporary";
    }
}

// Sees, through the system seam, the mode each file is created with, and each file's mode as
// bytes are written into it.
class CreationWatch_t : public os::System_t {
public:
    int Open(const char* path, int flags, mode_t mode) override
    {
        Created(flags, mode);
        return os::System_t::Open(path, flags, mode);
    }
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        Created(flags, mode);
        return os::System_t::OpenAt(folder, name, flags, mode);
    }
    ssize_t Write(int descriptor, const void* data, std::size_t n) override
    {
        struct stat info {};
        if (os::System_t::FStat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
            written.push_back(Octal(info.st_mode & 07777));
        return os::System_t::Write(descriptor, data, n);
    }

    static std::string Octal(mode_t mode)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        return text;
    }

    std::vector<std::string> created; // the mode of each open that could create a file
    std::vector<std::string> written; // each written file's mode at the write

private:
    void Created(int flags, mode_t mode)
    {
        if ((flags & O_CREAT) != 0)
            created.push_back(Octal(mode));
    }

    os::SystemOverride_t m_override{*this};
};

// Until it is complete a new file is its writer's alone (0600), whatever the mode asked for, the
// umask and the folder: only then does it get the old file's bits, or the mode less the umask, so
// that nobody opens it meanwhile and keeps it open (here in a folder that gives its group to new
// files, with a umask that opens them to the group).
TEST_F(AtomicFile, ANewFileIsTheWritersAloneUntilItIsComplete)
{
    struct Case_t {
        const char* name;
        mode_t old; // 0: no file stands there
        std::function<int(os::AtomicFile_t&, const std::string&)> begin;
        mode_t final;
    };
    const auto forUser = [](os::AtomicFile_t& file, const std::string& path) { return file.CreateForUser(path, 0666); };
    const auto own = [](os::AtomicFile_t& file, const std::string& path) { return file.Create(path, 0644); };
    const std::vector<Case_t> cases = {
        {"a new file the user names", 0, forUser, 0664},
        {"over a file open to its group", 0660, forUser, 0660},
        {"over a private file", 0600, forUser, 0600},
        {"a new file of the program's own", 0, own, 0644},
    };
    fs::permissions(folder, fs::perms(02775));
    const struct UmaskScope {
        mode_t old = ::umask(002);
        ~UmaskScope() { ::umask(old); }
    } umask;
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.old != 0) {
            test::WriteHostFile(target, std::string("old"));
            fs::permissions(target, static_cast<fs::perms>(c.old));
        }
        CreationWatch_t watch;
        {
            os::AtomicFile_t file;
            ASSERT_EQ(c.begin(file, target), 0);
            ASSERT_EQ(file.Write("new bytes", 9), 0);
            ASSERT_EQ(file.Commit(), 0);
        }
        EXPECT_EQ(watch.created, std::vector<std::string>{"0600"}) << "the modes files were created with";
        EXPECT_EQ(watch.written, std::vector<std::string>{"0600"}) << "the file's mode while it was written";
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(CreationWatch_t::Octal(info.st_mode & 07777), CreationWatch_t::Octal(c.final));
        EXPECT_EQ(test::ReadHostFile(target), "new bytes");
    }
}

} // namespace
