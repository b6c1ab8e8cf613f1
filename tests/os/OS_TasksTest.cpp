// The tasks the modules above the platform layer call (removing a file or an empty folder,
// renaming without replacing) do what they say on a real folder, and reach the system through
// the seam, so that a double installed there fails them as it fails the platform layer's calls.

#include "os/OS_Tasks.h"
#include "tests/support/FailingSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using Call = test::FailingSystem_t::Call;

void Touch(const fs::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Tasks, RemoveAndRenameOnARealFolderAndFailThroughTheSeam)
{
    struct Case {
        const char* name;
        Call call;
        // Lays out what it works on in the folder and runs the task.
        std::function<int(const fs::path&)> task;
        // What the folder shows after the task, done or failed.
        std::function<bool(const fs::path&)> done;
        std::function<bool(const fs::path&)> untouched;
    };
    const Case cases[] = {
        {"remove a file", Call::Unlink,
         [](const fs::path& f) { Touch(f / "a", "a"); return os::RemoveFile(f / "a"); },
         [](const fs::path& f) { return !fs::exists(f / "a"); },
         [](const fs::path& f) { return Bytes(f / "a") == "a"; }},
        {"remove an empty folder", Call::RemoveFolder,
         [](const fs::path& f) { fs::create_directory(f / "d"); return os::RemoveEmptyFolder(f / "d"); },
         [](const fs::path& f) { return !fs::exists(f / "d"); },
         [](const fs::path& f) { return fs::is_directory(f / "d"); }},
        {"rename to a free name", Call::RenameNoReplace,
         [](const fs::path& f) { Touch(f / "a", "a"); return os::RenameNoReplace(f / "a", f / "b"); },
         [](const fs::path& f) { return !fs::exists(f / "a") && Bytes(f / "b") == "a"; },
         [](const fs::path& f) { return Bytes(f / "a") == "a" && !fs::exists(f / "b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const test::TempFolder temp{"os-tasks"};
            EXPECT_EQ(c.task(temp.Path()), 0);
            EXPECT_TRUE(c.done(temp.Path()));
        }
        {
            const test::TempFolder temp{"os-tasks"};
            test::FailingSystem_t fail(c.call, 1, EIO);
            errno = 0;
            EXPECT_EQ(c.task(temp.Path()), -1);
            EXPECT_EQ(errno, EIO);
            EXPECT_EQ(fail.Count(), 1u);
            EXPECT_TRUE(c.untouched(temp.Path()));
        }
    }
}

TEST(Tasks, RenameNeverReplacesNorRemovesWhatIsNotAFile)
{
    const test::TempFolder temp{"os-tasks"};
    const fs::path& f = temp.Path();
    Touch(f / "a", "a");
    Touch(f / "b", "b");
    errno = 0;
    EXPECT_EQ(os::RenameNoReplace(f / "a", f / "b"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Bytes(f / "a"), "a");
    EXPECT_EQ(Bytes(f / "b"), "b");

    // A file is not removed as a folder, nor a folder with something in it.
    EXPECT_EQ(os::RemoveEmptyFolder(f / "a"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    fs::create_directory(f / "d");
    Touch(f / "d" / "x", "x");
    EXPECT_EQ(os::RemoveEmptyFolder(f / "d"), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_EQ(os::RemoveFile(f / "d"), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(Bytes(f / "d" / "x"), "x");
}

} // namespace
