// The one writer of whole files: the target is replaced only by a complete, flushed file, and a
// failure in any step leaves the old target and no temporary behind.

#include "os/OS_AtomicFile.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(info.st_mode & 0777, 0600u);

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
        test::FailingSystem_t fail(GetParam().call, 1, EIO);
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
                                         Step{"Rename", Call::Rename}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
