#include "os/OS_RegistryStore.h"
#include "tests/support/HostFiles.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Points the store at a fresh folder and collects what it reports.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().SetReporter([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override { store().SetReporter(nullptr); }
    static os::RegistryStore_t& store() { return os::RegistryStore_t::Instance(); }
    std::string HiveText() const { return registry.Hive(); }
    void WriteHive(const std::string& text) const { test::WriteHostFile(registry.HiveFile(), text); }
    int Set(const std::string& path, const std::string& name, const std::string& text)
    {
        return store().SetValue(os::Hive_t::CurrentUser, path, name, os::RegSz, text.c_str(), text.size() + 1);
    }
    std::string Get(const std::string& path, const std::string& name)
    {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (store().QueryValue(os::Hive_t::CurrentUser, path, name, type, data) != 0 || data.empty())
            return "<none>";
        return std::string(data.begin(), data.end() - 1);
    }

    const test::RegistryFolder registry;
    const fs::path dir = registry.Path();
    std::vector<std::string> reports;
};

TEST_F(Store, HivesLiveWhereTheEnvironmentSays)
{
    EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::CurrentUser), dir.string() + "/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::LocalMachine), dir.string() + "/HKEY_LOCAL_MACHINE.reg");
    ::unsetenv("PICORA_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", "/home/ann/.cfg", 1);
    EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::CurrentUser), "/home/ann/.cfg/Korvel/HKEY_CURRENT_USER.reg");
    EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::LocalMachine), "/etc/Korvel/HKEY_LOCAL_MACHINE.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/bob", 1);
    EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::CurrentUser), "/home/bob/.config/Korvel/HKEY_CURRENT_USER.reg");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

TEST_F(Store, KeysAndValuesAreWrittenToTheFileAndFoundWithoutRegardToCase)
{
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "Software"), ENOENT);
    EXPECT_FALSE(fs::exists(dir / "HKEY_CURRENT_USER.reg")); // reading makes no file
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "Software\\Korvel\\Picora"), 0);
    EXPECT_EQ(Set("software\\KORVEL\\picora", "LastDevice", "Roamer \"Vista\""), 0);
    EXPECT_EQ(Get("SOFTWARE\\korvel\\PICORA", "lastdevice"), "Roamer \"Vista\"");
    EXPECT_EQ(Set("Software\\Nowhere", "x", "y"), ENOENT);
    EXPECT_EQ(Set("Software\\\\Korvel", "x", "y"), EINVAL);
    EXPECT_EQ(Set("Software", "bad\nname", "y"), EINVAL);
    EXPECT_EQ(HiveText(), "REGEDIT4\n"
                          "\n[HKEY_CURRENT_USER\\Software]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\Korvel]\n"
                          "\n[HKEY_CURRENT_USER\\Software\\Korvel\\Picora]\n"
                          "\"LastDevice\"=\"Roamer \\\"Vista\\\"\"\n");
    // No temporary file is left beside the hive.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    os::RegistryKeyInfo_t info;
    ASSERT_EQ(store().QueryInfoKey(os::Hive_t::CurrentUser, "Software\\Korvel", info), 0);
    EXPECT_EQ(info.subkeyCount, 1u);
    EXPECT_EQ(info.maxSubkeyNameLength, 6u);
    std::string name;
    EXPECT_EQ(store().EnumKey(os::Hive_t::CurrentUser, "Software\\Korvel", 0, name), 0);
    EXPECT_EQ(name, "Picora");
    EXPECT_EQ(store().EnumKey(os::Hive_t::CurrentUser, "Software\\Korvel", 1, name), ENOENT);
}

TEST_F(Store, ChangesByAnotherWriterAreSeen)
{
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
    ASSERT_EQ(Set("A", "v", "first"), 0);
    EXPECT_EQ(Get("A", "v"), "first");
    WriteHive("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"edited by hand\"\n\"w\"=\"new\"\n");
    EXPECT_EQ(Get("A", "v"), "edited by hand");
    ASSERT_EQ(Set("A", "x", "mine"), 0);
    EXPECT_EQ(Get("A", "w"), "new");
}

// The folder named by the environment is the system's bytes, whatever they are: the hive, its
// lock and a broken hive kept aside all live in it, and the report names it by those bytes.
TEST_F(Store, HivesInAFolderOfAnyBytesAreKeptThere)
{
    for (const std::string name : {"Caf\xc3\xa9 M\xc3\xbcller", "caf\xe9", "Bu\xc2\x81y"}) {
        SCOPED_TRACE(name);
        const fs::path folder = dir / name;
        ::setenv("PICORA_REGISTRY_DIR", folder.c_str(), 1);
        const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
        EXPECT_EQ(os::RegistryStore_t::HiveFile(os::Hive_t::CurrentUser).native(), hive.native());

        ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
        ASSERT_EQ(Set("A", "v", "kept"), 0);
        EXPECT_NE(test::ReadHostFile(hive).find("\"v\"=\"kept\""), std::string::npos);
        EXPECT_TRUE(fs::exists(folder / "HKEY_CURRENT_USER.reg.lock"));

        test::WriteHostFile(hive, "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unclosed\n");
        reports.clear();
        EXPECT_EQ(Get("A", "v"), "<none>");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].find("the settings file " + hive.native() + " could not be read"), 0u) << reports[0];
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

TEST_F(Store, HiveThatDoesNotParseIsKeptAsideAndReported)
{
    const std::string broken = "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unclosed\n";
    WriteHive(broken);
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "A"), ENOENT);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("line 3"), std::string::npos) << reports[0];

    // The broken file survives under another name, untouched.
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("HKEY_CURRENT_USER.reg.bad-") == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(reports[0].find(aside[0].string()), std::string::npos) << reports[0];
    EXPECT_EQ(test::ReadHostFile(aside[0]), broken);

    // Settings start anew in a fresh file; nothing more is reported.
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
    ASSERT_EQ(Set("A", "v", "default"), 0);
    EXPECT_EQ(Get("A", "v"), "default");
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Store, HiveThatIsNoRegularFileNeitherBlocksNorIsUsed)
{
    const fs::path hive = dir / "HKEY_CURRENT_USER.reg";
    ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
    auto look = std::async(std::launch::async, [] { return store().KeyExists(os::Hive_t::CurrentUser, "A"); });
    if (look.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Free the blocked reader before failing.
        const int writer = ::open(hive.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        FAIL() << "reading a named pipe in the hive's place blocked";
    }
    EXPECT_EQ(look.get(), ENOENT) << "no settings are read from it";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not a regular file"), std::string::npos) << reports[0];
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), EACCES) << "nor written over it";
    EXPECT_TRUE(fs::is_fifo(hive));

    // A link to a device is followed, but a device is no hive either: it is neither read nor
    // replaced by a file of settings.
    fs::remove(hive);
    fs::create_symlink("/dev/null", hive);
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "A"), ENOENT);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("not a regular file"), std::string::npos) << reports[1];
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), EACCES);
    EXPECT_TRUE(fs::is_symlink(hive));
    EXPECT_EQ(fs::read_symlink(hive), "/dev/null");

    // A link to a regular file, as people keep their configuration, is a hive like any other.
    fs::remove(hive);
    const fs::path kept = dir / "dotfiles-hive.reg";
    std::ofstream(kept) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"linked\"\n";
    fs::create_symlink(kept, hive);
    EXPECT_EQ(Get("A", "v"), "linked");
}

TEST_F(Store, EveryKindOfHiveThatIsNoFileIsToldAndLeftAlone)
{
    const fs::path hive = dir / "HKEY_CURRENT_USER.reg";
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        test::MakeOutside(kind, hive, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n");
        reports.clear();
        if (kind == test::OutsideKind_t::RegularFile) {
            EXPECT_EQ(Get("A", "v"), "x");
        } else {
            EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "A"), ENOENT);
        }
        if (test::IsRefusedKind(kind)) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find("not a regular file"), std::string::npos) << reports[0];
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST_F(Store, HiveInAPlaceThatCannotHoldOneIsAFailureNotACrash)
{
    // The folder of the hive is a file.
    const fs::path blocker = dir / "blocker";
    std::ofstream(blocker) << "x";
    ::setenv("PICORA_REGISTRY_DIR", blocker.c_str(), 1);
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), ENOTDIR);
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "A"), ENOTDIR);
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// Settings folders a user may not write, as a user meets them: no home (the system gives the
// user nobody /nonexistent), a read-only folder of the user's own, a folder another user made.
// The user's hive takes every change for the rest of the run, what the file holds is read, that
// is said once with the folder, and nothing is written there.
TEST_F(Store, AUserWhoMayNotWriteTheSettingsFolderKeepsThemForTheRun)
{
    // In /tmp, which every user may pass through whatever TMPDIR the run was given.
    const test::TempFolder outside("picora-unkept", "/tmp");
    fs::permissions(outside.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string stored = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"stored\"\n";
    // A folder holding the hive, that the unprivileged user may read but not write.
    const auto readOnly = [&](const fs::path& folder, bool own) {
        fs::create_directories(folder);
        test::WriteHostFile(folder / "HKEY_CURRENT_USER.reg", stored);
        fs::permissions(folder / "HKEY_CURRENT_USER.reg", fs::perms::owner_read | fs::perms::owner_write |
                                                              fs::perms::group_read | fs::perms::others_read);
        if (own)
            test::GiveToUnprivileged(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    };
    readOnly(outside / "config" / "Korvel", true);
    readOnly(outside / "theirs", false);

    struct Case_t {
        const char* name;
        std::optional<std::string> home, config, registryDir;
        fs::path folder;
        const char* before; // what v holds before the change
    };
    const Case_t cases[] = {
        {"no home", "/nonexistent", std::nullopt, std::nullopt, "/nonexistent/.config/Korvel", "<none>"},
        {"a read-only folder", "/nonexistent", (outside / "config").string(), std::nullopt, outside / "config" / "Korvel",
         "stored"},
        {"another user's folder", std::nullopt, std::nullopt, (outside / "theirs").string(), outside / "theirs", "stored"},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string hiveBefore = test::ReadHostFile(c.folder / "HKEY_CURRENT_USER.reg");
        const int result = test::RunUnprivileged([&] {
            const auto set = [](const char* name, const std::optional<std::string>& value) {
                if (value)
                    ::setenv(name, value->c_str(), 1);
                else
                    ::unsetenv(name);
            };
            set("HOME", c.home);
            set("XDG_CONFIG_HOME", c.config);
            set("PICORA_REGISTRY_DIR", c.registryDir);
            std::vector<std::pair<fs::path, int>> told;
            store().SetUnkeptListener([&](const fs::path& folder, int code) { told.emplace_back(folder, code); });
            EXPECT_EQ(Get("A", "v"), c.before);
            EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "Software\\Korvel\\Picora\\Settings"), 0);
            EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
            EXPECT_EQ(Set("Software\\Korvel\\Picora\\Settings", "XferDirection", "changed"), 0);
            EXPECT_EQ(Set("A", "v", "changed"), 0);
            EXPECT_EQ(Get("Software\\Korvel\\Picora\\Settings", "XferDirection"), "changed");
            EXPECT_EQ(Get("A", "v"), "changed");
            EXPECT_EQ(told, (std::vector<std::pair<fs::path, int>>{{c.folder, EACCES}})) << "said once";
            EXPECT_EQ(reports, std::vector<std::string>{"the settings cannot be written in the folder " + c.folder.string() +
                                                        " (Permission denied); they are used until the program ends but not kept"});
            store().SetUnkeptListener(nullptr);
            return testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(test::ReadHostFile(c.folder / "HKEY_CURRENT_USER.reg"), hiveBefore) << "nothing is written there";
        EXPECT_FALSE(fs::exists(c.folder / "HKEY_CURRENT_USER.reg.lock"));
    }
    EXPECT_FALSE(fs::exists("/nonexistent"));
    // Made writable again, so that the folder can be removed.
    for (const fs::path& folder : {outside / "config" / "Korvel", outside / "theirs"})
        fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(Store, TwoProcessesWritingOneHiveBothKeepTheirValues)
{
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "Shared"), 0);
    constexpr int count = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const std::string who = child == 0 ? "child" : "parent";
    bool allSet = true;
    for (int i = 0; i < count; ++i)
        allSet = Set("Shared", who + std::to_string(i), who) == 0 && allSet;
    if (child == 0)
        ::_exit(allSet ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(allSet);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Get("Shared", "child" + std::to_string(i)), "child") << i;
        EXPECT_EQ(Get("Shared", "parent" + std::to_string(i)), "parent") << i;
    }
    EXPECT_TRUE(reports.empty());
}

} // namespace
