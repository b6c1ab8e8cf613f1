// A file of the program's own that is rewritten whole keeps its owner, group and permission
// bits, as a save at a path the user names does: root's run over a user's settings (sudo -E, or
// PICORA_REGISTRY_DIR naming the user's folder) leaves the user's hive the user's, so the user's
// next run reads and changes it, and a lock file that root's run made beside it is the user's
// to take. A link in the file's place is still replaced, not followed.

#include "os/OS_RegistryStore.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsKey = "Software\\Korvel\\Picora\\Settings";

int SetSetting(const std::string& name, const std::string& text)
{
    os::RegistryStore_t& store = os::RegistryStore_t::Instance();
    if (const int code = store.CreateKey(os::Hive_t::CurrentUser, kSettingsKey))
        return code;
    return store.SetValue(os::Hive_t::CurrentUser, kSettingsKey, name, os::RegSz, text.c_str(), text.size() + 1);
}

// Runs piece in a child process of the test's own user, as a run of the program of its own: it
// starts with nothing of the hive in memory.
int RunAsTheTest(const std::function<int()>& piece)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int result = piece();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Setting(const std::string& name)
{
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (os::RegistryStore_t::Instance().QueryValue(os::Hive_t::CurrentUser, kSettingsKey, name, type, data) != 0 ||
        data.empty())
        return "<none>";
    return std::string(data.begin(), data.end() - 1);
}

TEST(RewrittenFileOwner, RootsChangeLeavesTheUsersSettingsTheUsers)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "a file of another user can only be rewritten as root";
    struct Case_t {
        const char* name;
        mode_t bits;    // the hive's, as the user left it
        bool lockGone; // root's run makes the lock file beside the hive
    };
    for (const Case_t& c : {Case_t{"a private hive", 0600, false},
                            Case_t{"a hive the user opened to its group", 0640, false},
                            Case_t{"a hive whose lock file root makes", 0600, true}}) {
        SCOPED_TRACE(c.name);
        const test::RegistryFolder registry;
        test::GiveToUnprivileged(registry.Path());
        // The user's own run makes the settings.
        ASSERT_EQ(test::RunUnprivileged([&] {
                      if (SetSetting("DefaultDirectory", "/home/ann/pictures") != 0)
                          return 1;
                      fs::permissions(registry.HiveFile(), fs::perms(c.bits));
                      return 0;
                  }),
                  0);
        if (c.lockGone)
            fs::remove(registry.HiveFile().string() + ".lock");

        ASSERT_EQ(RunAsTheTest([] { return SetSetting("LastDevice", "Roamer 2"); }), 0) << "root's change";

        struct stat info {};
        ASSERT_EQ(::stat(registry.HiveFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, test::kUnprivilegedId) << "the hive's owner";
        EXPECT_EQ(info.st_gid, test::kUnprivilegedId) << "the hive's group";
        EXPECT_EQ(info.st_mode & 07777, c.bits) << "the hive's permission bits";
        // The user's next run reads both settings and changes them.
        EXPECT_EQ(test::RunUnprivileged([] {
                      const bool read = Setting("DefaultDirectory") == "/home/ann/pictures" &&
                                        Setting("LastDevice") == "Roamer 2";
                      return !read ? 1 : SetSetting("LastDevice", "Roamer 3") != 0 ? 2 : 0;
                  }),
                  0)
            << "1: the user cannot read the settings, 2: the user cannot change them";
        EXPECT_EQ(Setting("LastDevice"), "Roamer 3");
    }
}

TEST(RewrittenFileOwner, ALinkInTheHivesPlaceIsReplacedNotFollowed)
{
    const test::RegistryFolder registry;
    test::WriteHostFile(registry.Path() / "elsewhere.reg", std::string("REGEDIT4\n\n"));
    fs::permissions(registry.Path() / "elsewhere.reg", fs::perms(0644));
    fs::create_symlink("elsewhere.reg", registry.HiveFile());
    ASSERT_EQ(SetSetting("LastDevice", "Roamer 2"), 0);
    EXPECT_EQ(fs::symlink_status(registry.HiveFile()).type(), fs::file_type::regular);
    EXPECT_EQ(fs::status(registry.HiveFile()).permissions(), fs::perms(0600)) << "the new hive is the user's alone";
    EXPECT_EQ(test::ReadHostFile(registry.Path() / "elsewhere.reg"), "REGEDIT4\n\n") << "the file the link led to";
    EXPECT_EQ(Setting("LastDevice"), "Roamer 2");
}

} // namespace
