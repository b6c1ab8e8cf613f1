#include "os/OS_RegistryStore.h"
#include "os/OS_System.h"
#include "tests/support/HostFiles.h"
#include "tests/support/LockHolder.h"
#include "tests/support/OutsidePaths.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the listener of unkept settings was told, once per call.
struct Told_t {
    os::Unkept_t why;
    fs::path place;
    int code;
    bool operator==(const Told_t&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told_t& told)
{
    return out << "{" << static_cast<int>(told.why) << ", " << told.place << ", " << told.code << "}";
}

// Points the store at a fresh folder and collects what it reports.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().SetReporter([this](const std::string& text) { reports.push_back(text); });
    }
    void TearDown() override
    {
        store().SetReporter(nullptr);
        store().SetUnkeptListener(nullptr);
    }
    static os::RegistryStore_t& store() { return os::RegistryStore_t::Instance(); }
    std::string HiveText() const { return registry.Hive(); }
    void WriteHive(const std::string& text) const { test::WriteHostFile(registry.HiveFile(), text); }
    fs::path LockFile() const { return registry.HiveFile().string() + ".lock"; }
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
    // A hive file with one value, "v" of key A.
    static std::string OneValueHive(os::Hive_t hive, const std::string& value)
    {
        return "REGEDIT4\n\n[" + std::string(os::HiveName(hive)) + "\\A]\n\"v\"=\"" + value + "\"\n";
    }
    // That value as the store reads it from a hive.
    static std::string ValueV(os::Hive_t hive)
    {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (store().QueryValue(hive, "A", "v", type, data) != 0 || data.empty())
            return "<none>";
        return std::string(data.begin(), data.end() - 1);
    }
    // A change of a hive, as the program makes one: the key of its settings, then a value in it.
    static int ChangeSettings(os::Hive_t hive, const std::string& text)
    {
        const std::string settings = "Software\\Korvel\\Picora\\Settings";
        const int made = store().CreateKey(hive, settings);
        const int value = store().SetValue(hive, settings, "LastDevice", os::RegSz, text.c_str(), text.size() + 1);
        return made != 0 ? made : value;
    }
    // A hive the store reads and changes through its file: `value` is read, the change is made,
    // and nothing is said.
    void ExpectUsed(os::Hive_t hive, const std::string& value)
    {
        reports.clear();
        std::vector<Told_t> told;
        store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
        EXPECT_EQ(ValueV(hive), value);
        EXPECT_EQ(ChangeSettings(hive, "Trail Unit"), 0);
        EXPECT_TRUE(told.empty()) << told.front();
        EXPECT_TRUE(reports.empty()) << reports.front();
        store().SetUnkeptListener(nullptr);
    }
    // A hive whose file the store does not use, `unusable` saying why as the reports do: nothing of
    // it is read; the user's hive keeps its changes for the run and says so once (as `why`, with
    // EACCES), the machine's refuses them and is reported once.
    void ExpectNotUsed(os::Hive_t hive, const fs::path& file, os::Unkept_t why, const std::string& unusable)
    {
        reports.clear();
        std::vector<Told_t> told;
        store().SetUnkeptListener(
            [&](os::Unkept_t reason, const fs::path& place, int code) { told.push_back({reason, place, code}); });
        EXPECT_EQ(ValueV(hive), "<none>") << "what the file holds is not read";
        const bool user = hive == os::Hive_t::CurrentUser;
        EXPECT_EQ(ChangeSettings(hive, "Trail Unit"), user ? 0 : EACCES);
        EXPECT_EQ(ChangeSettings(hive, "Trail Unit 2"), user ? 0 : EACCES);
        EXPECT_EQ(ValueV(hive), "<none>");
        const std::string said = "the settings file " + file.string() + unusable + "; ";
        if (user) {
            EXPECT_EQ(told, (std::vector<Told_t>{{why, file, EACCES}})) << "said once";
            EXPECT_EQ(reports, std::vector<std::string>{said + "the defaults are used until the program ends, not "
                                                               "kept, and it is left as it is"});
        } else {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(reports, std::vector<std::string>{said + "its settings are not used and will not be changed"});
        }
        store().SetUnkeptListener(nullptr);
    }

    // A hive whose file lies behind a link in a shared folder: used where the link is the run's own
    // (`followed`, the file holding "the run's own"), else not used as another user's link.
    void ExpectLinkJudged(os::Hive_t hive, const fs::path& file, bool followed)
    {
        if (followed)
            ExpectUsed(hive, "the run's own");
        else
            ExpectNotUsed(hive, file, os::Unkept_t::AnotherUsersLink,
                          " is, or leads through, a link that another user made in a folder that every user may write");
    }

    const test::RegistryFolder registry;
    const fs::path dir = registry.Path();
    std::vector<std::string> reports;
};

// Counts how the store meets a hive's lock: every try to take it, and every wait for it (a lock
// found busy and tried again later). Counted, not timed: how long a wait lasts is the bound's.
class LockWatch_t : public os::System_t {
public:
    LockWatch_t() : m_override(*this) {}
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        if (std::string_view(name).ends_with(".reg.lock"))
            m_waitedForThis = false;
        return os::System_t::OpenAt(folder, name, flags, mode);
    }
    int Flock(int descriptor, int operation) override
    {
        ++tries;
        return os::System_t::Flock(descriptor, operation);
    }
    int Poll(pollfd* descriptors, nfds_t count, int timeout) override
    {
        if (count == 0 && !m_waitedForThis) {
            ++waits;
            m_waitedForThis = true;
        }
        return os::System_t::Poll(descriptors, count, timeout);
    }

    int tries = 0;
    int waits = 0;

private:
    bool m_waitedForThis = false;
    os::SystemOverride_t m_override;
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
    // The keys above Picora are made by its path.
    EXPECT_EQ(HiveText(), "REGEDIT4\n"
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

// Something other than a regular file in the user's hive's place (a named pipe without a writer,
// a link to a device) is never opened to be read: the settings are those that cannot be written,
// the defaults, said once, and every change is kept for the run; the thing itself is left alone.
// The machine's hive there refuses changes.
TEST_F(Store, AUserHiveThatIsNoRegularFileIsNeverReadAndItsChangesAreKeptForTheRun)
{
    struct Case_t {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> stays;
    };
    const Case_t cases[] = {
        {"a named pipe", [](const fs::path& hive) { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); },
         [](const fs::path& hive) { return fs::is_fifo(fs::symlink_status(hive)); }},
        {"a link to a device", [](const fs::path& hive) { fs::create_symlink("/dev/null", hive); },
         [](const fs::path& hive) { return fs::is_symlink(hive) && fs::read_symlink(hive) == "/dev/null"; }},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RegistryFolder own;
        const fs::path hive = own.HiveFile();
        c.make(hive);
        reports.clear();
        std::vector<Told_t> told;
        store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
        auto look = std::async(std::launch::async, [] { return store().KeyExists(os::Hive_t::CurrentUser, "A"); });
        if (look.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free the blocked reader before failing.
            const int writer = ::open(hive.c_str(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
            FAIL() << "reading the hive's place blocked";
        }
        EXPECT_EQ(look.get(), ENOENT) << "no settings are read from it";
        EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
        EXPECT_EQ(Set("A", "v", "chosen"), 0);
        EXPECT_EQ(Get("A", "v"), "chosen") << "kept for the run";
        EXPECT_EQ(told, (std::vector<Told_t>{{os::Unkept_t::NotAFile, hive, os::NotARegularFile}})) << "said once";
        EXPECT_EQ(reports, std::vector<std::string>{"the settings file " + hive.string() +
                                                    " is not a regular file; the defaults are used until the program "
                                                    "ends, not kept, and it is left as it is"});
        EXPECT_TRUE(c.stays(hive)) << "nor written over it";
        store().SetUnkeptListener(nullptr);
    }

    const fs::path machine = registry.HiveFile("HKEY_LOCAL_MACHINE");
    ASSERT_EQ(::mkfifo(machine.c_str(), 0600), 0);
    EXPECT_EQ(store().CreateKey(os::Hive_t::LocalMachine, "A"), EACCES);
    EXPECT_TRUE(fs::is_fifo(machine));

    // A link to a regular file, as people keep their configuration, is a hive like any other.
    const fs::path kept = dir / "dotfiles-hive.reg";
    std::ofstream(kept) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"linked\"\n";
    fs::create_symlink(kept, registry.HiveFile());
    EXPECT_EQ(Get("A", "v"), "linked");
}

TEST_F(Store, EveryKindOfHiveThatIsNoFileIsToldAndLeftAlone)
{
    for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
        SCOPED_TRACE(test::NameOf(kind));
        // A folder of its own: a hive that is no file stays in memory for the run.
        const test::RegistryFolder own;
        test::MakeOutside(kind, own.HiveFile(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\"\n");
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
            store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& folder, int code) {
                EXPECT_EQ(why, os::Unkept_t::FolderNotWritable);
                told.emplace_back(folder, code);
            });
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

// Another process holds the hive's lock (a second Picora stopped in a debugger): a change that
// changes nothing, such as a setting written back as it was read, writes nothing, so it neither
// waits for the lock nor fails.
TEST_F(Store, AChangeThatChangesNothingTakesNoLock)
{
    WriteHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"same\"\n\"n\"=hex:01,02\n");
    ASSERT_EQ(Get("A", "v"), "same");
    const std::string before = HiveText();
    const test::LockHolder other(LockFile());
    LockWatch_t watch;
    const std::uint8_t bytes[] = {1, 2};
    struct Case_t {
        const char* name;
        std::function<int()> change;
    };
    const Case_t cases[] = {
        {"the same text", [&] { return Set("A", "v", "same"); }},
        {"the same text under names of another case", [&] { return Set("a", "V", "same"); }},
        {"the same bytes", [&] { return store().SetValue(os::Hive_t::CurrentUser, "A", "n", os::RegBinary, bytes, 2); }},
        {"a key that is there", [] { return store().CreateKey(os::Hive_t::CurrentUser, "A"); }},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.change(), 0);
        EXPECT_EQ(watch.tries, 0) << "the lock was taken";
    }
    EXPECT_EQ(HiveText(), before);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// A real change while another process holds the lock past the bound: a process that can tell its
// user (the wizard, which listens for unkept settings) keeps that change, and every later one,
// for the run, and the listener hears once that the file is in use; a process that cannot (no
// listener: the command line) gets the failure, as ever. The file stays as it was either way.
TEST_F(Store, ARealChangeToAFileInUseIsKeptForTheRunWhereTheUserIsTold)
{
    struct Case_t {
        const char* name;
        bool listening;
    };
    for (const Case_t c : {Case_t{"no listener", false}, Case_t{"a listener", true}}) {
        SCOPED_TRACE(c.name);
        const test::RegistryFolder own;
        test::WriteHostFile(own.HiveFile(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"stored\"\n");
        const std::string before = own.Hive();
        std::vector<Told_t> told;
        if (c.listening)
            store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
        reports.clear();
        {
            const test::LockHolder other(own.HiveFile().string() + ".lock");
            LockWatch_t watch;
            if (c.listening) {
                EXPECT_EQ(Set("A", "v", "first"), 0);
                EXPECT_EQ(Set("A", "w", "second"), 0);
                EXPECT_EQ(Get("A", "v"), "first");
                EXPECT_EQ(Get("A", "w"), "second");
                EXPECT_EQ(told, (std::vector<Told_t>{{os::Unkept_t::FileInUse, own.HiveFile(), os::LockedByAnother}}));
                EXPECT_EQ(watch.waits, 1) << "the lock is waited for once in the run";
                ASSERT_EQ(reports.size(), 2u);
                EXPECT_EQ(reports[1], "the settings file " + own.HiveFile().string() +
                                          " is in use by another process; the settings are used until the program "
                                          "ends but not kept");
            } else {
                EXPECT_EQ(Set("A", "v", "first"), os::LockedByAnother);
                EXPECT_EQ(Get("A", "v"), "stored");
                EXPECT_EQ(watch.waits, 1);
                EXPECT_EQ(reports.size(), 1u);
            }
        }
        EXPECT_EQ(own.Hive(), before);
        store().SetUnkeptListener(nullptr);
    }
}

// A damaged hive whose lock another process holds: one call waits for the lock once, however
// often it needs it, and a read does not wait at all; the damaged file is moved aside at the
// first change after the lock is free, so the settings take changes again.
TEST_F(Store, ADamagedHiveWhoseLockIsBusyIsMovedAsideAtTheNextChange)
{
    const std::string broken = "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"unclosed\n";
    WriteHive(broken);
    {
        const test::LockHolder other(LockFile());
        LockWatch_t watch;
        EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), os::LockedByAnother);
        EXPECT_EQ(watch.waits, 1) << "one call waits for the lock once";
        EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, "A"), ENOENT);
        EXPECT_EQ(Get("A", "v"), "<none>");
        EXPECT_EQ(watch.waits, 1) << "a read does not wait";
        EXPECT_EQ(HiveText(), broken);
    }
    reports.clear();
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
    EXPECT_EQ(Set("A", "v", "anew"), 0);
    EXPECT_EQ(Get("A", "v"), "anew");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find("HKEY_CURRENT_USER.reg.bad-") == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::ReadHostFile(aside[0]), broken);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("it was kept as " + aside[0].string()), std::string::npos) << reports[0];
}

// A damaged hive that cannot be moved aside, as a user meets it: in a folder the user may not
// write (with or without the lock file there), or with its lock held by another process. The
// settings are those that cannot be written: the defaults for the run, said once, and the file is
// left as it is.
TEST_F(Store, ADamagedHiveThatCannotBeMovedAsideGivesTheDefaultsForTheRun)
{
    // In /tmp, which every user may pass through whatever TMPDIR the run was given.
    const test::TempFolder outside("picora-damaged", "/tmp");
    fs::permissions(outside.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // A value before the line that breaks it: what precedes is not taken either.
    const std::string broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"stored\"\n\"w\"=\"unclosed\n";
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    struct Case_t {
        const char* name;
        bool writableFolder;
        bool lockFile;
        bool lockHeld;
        int code;
        int waits;
    };
    const Case_t cases[] = {
        {"a folder the user may not write", false, false, false, EACCES, 0},
        {"a folder the user may not write, its lock file there", false, true, false, EACCES, 0},
        {"its lock held by another process", true, true, true, os::LockedByAnother, 1},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = outside / c.name;
        const fs::path hive = folder / "HKEY_CURRENT_USER.reg";
        test::WriteHostFile(hive, broken);
        if (c.lockFile)
            test::WriteHostFile(hive.string() + ".lock", "");
        test::GiveToUnprivileged(folder);
        if (!c.writableFolder)
            fs::permissions(folder, readOnly);
        std::optional<test::LockHolder> other;
        if (c.lockHeld)
            other.emplace(hive.string() + ".lock");
        const int result = test::RunUnprivileged([&] {
            ::setenv("PICORA_REGISTRY_DIR", folder.c_str(), 1);
            std::vector<Told_t> told;
            store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
            LockWatch_t watch;
            EXPECT_EQ(Get("A", "v"), "<none>");
            EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "Software\\Korvel\\Picora\\Settings"), 0);
            EXPECT_EQ(Set("Software\\Korvel\\Picora\\Settings", "XferDirection", "changed"), 0);
            EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
            EXPECT_EQ(Set("A", "v", "changed"), 0);
            EXPECT_EQ(Get("Software\\Korvel\\Picora\\Settings", "XferDirection"), "changed");
            EXPECT_EQ(Get("A", "v"), "changed");
            EXPECT_EQ(Get("A", "w"), "<none>");
            EXPECT_EQ(told, (std::vector<Told_t>{{os::Unkept_t::FileDamaged, hive, c.code}})) << "said once";
            EXPECT_EQ(watch.waits, c.waits);
            EXPECT_EQ(reports.empty() ? "" : reports.back(), "the settings file " + hive.string() + " could not be read and cannot be moved aside (" +
                                          os::ErrorText(c.code) + "); the defaults are used until the program ends, "
                                          "not kept, and the file is left as it is");
            store().SetUnkeptListener(nullptr);
            return testing::Test::HasFailure() ? 1 : 0;
        });
        other.reset();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(test::ReadHostFile(hive), broken) << "the file is left as it is";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected{"HKEY_CURRENT_USER.reg"};
        if (c.lockFile)
            expected.push_back("HKEY_CURRENT_USER.reg.lock");
        EXPECT_EQ(names, expected) << "nothing is moved aside or written there";
        fs::permissions(folder, fs::perms::owner_all);
    }
}

// The reader refuses a hive file larger than MaxHiveFileSize: a change that would make the file
// larger fails with EFBIG and writes nothing, so that no later read loses every setting; a change
// that makes it exactly that large is written, and read again from the file.
TEST_F(Store, AChangeThatWouldPassTheReadersLimitFailsAndWritesNothing)
{
    const std::string settings = "Software\\Korvel\\Picora\\Settings";
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, settings), 0);
    ASSERT_EQ(Set(settings, "LastDevice", "Trail Unit"), 0);
    ASSERT_EQ(Set(settings, "Note", ""), 0);
    // A text of plain letters is written as it is: this many fill the file to the limit.
    const std::size_t room = os::MaxHiveFileSize - HiveText().size();
    const std::vector<std::uint8_t> large(6u << 20, 0xA5); // written as hexadecimal, 19 MB
    struct Case_t {
        const char* name;
        std::function<int()> change;
    };
    const Case_t cases[] = {
        {"a text one byte past the limit", [&] { return Set(settings, "Note", std::string(room + 1, 'n')); }},
        {"binary data of 6 MiB",
         [&] { return store().SetValue(os::Hive_t::CurrentUser, settings, "Data", os::RegBinary, large.data(), large.size()); }},
    };
    const std::string before = HiveText();
    // Sizes, not the texts of many megabytes, are what a failure shows.
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.change(), EFBIG);
        EXPECT_EQ(HiveText().size(), before.size()) << "nothing is written";
        EXPECT_TRUE(HiveText() == before) << "nothing is written";
        EXPECT_EQ(Get(settings, "Note").size(), 0u);
        EXPECT_EQ(Get(settings, "LastDevice"), "Trail Unit");
    }

    ASSERT_EQ(Set(settings, "Note", std::string(room, 'n')), 0);
    EXPECT_EQ(HiveText().size(), os::MaxHiveFileSize);
    // Written again by another writer, so that the store reads the file anew.
    WriteHive(HiveText());
    EXPECT_EQ(Get(settings, "Note").size(), room);
    EXPECT_EQ(Get(settings, "LastDevice"), "Trail Unit");
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// A key deeper than the reader takes would make the next read move the whole file aside as
// damaged, every setting with it: such a path is refused as a bad name is.
TEST_F(Store, AKeyDeeperThanTheReaderTakesIsRefusedAndTheFileStaysReadable)
{
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "Software"), 0);
    ASSERT_EQ(Set("Software", "LastDevice", "Trail Unit"), 0);
    const auto path = [](std::size_t depth) {
        std::string text = "k";
        for (std::size_t level = 1; level < depth; ++level)
            text += "\\k";
        return text;
    };
    const std::string deepest = path(os::MaxKeyDepth);
    const std::string tooDeep = path(os::MaxKeyDepth + 1);
    EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, tooDeep), EINVAL);
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, tooDeep), EINVAL);
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, deepest), 0);
    EXPECT_EQ(store().SetValue(os::Hive_t::CurrentUser, tooDeep, "v", os::RegSz, "x", 2), EINVAL);
    ASSERT_EQ(store().SetValue(os::Hive_t::CurrentUser, deepest, "v", os::RegSz, "x", 2), 0);

    // Written again by another writer, so that the store reads the file anew.
    WriteHive(HiveText());
    EXPECT_EQ(Get("Software", "LastDevice"), "Trail Unit");
    EXPECT_EQ(store().KeyExists(os::Hive_t::CurrentUser, deepest), 0);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// Another process's change that leaves the file's stamp as it was (written in place at the same
// size, within one tick of a coarse clock): a change under the lock still works on the file as it
// is then, and keeps the other's change.
TEST_F(Store, AChangeUnderTheLockKeepsAnotherWritersChangeThatLeftTheStampAsItWas)
{
    ASSERT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
    ASSERT_EQ(Set("A", "v", "first"), 0);
    ASSERT_EQ(Get("A", "v"), "first");
    const fs::path hive = registry.HiveFile();
    struct stat before {};
    ASSERT_EQ(::stat(hive.c_str(), &before), 0);
    std::string text = HiveText();
    text.replace(text.find("first"), 5, "other");
    {
        const int other = ::open(hive.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(::pwrite(other, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(other, times), 0);
        ::close(other);
    }
    struct stat after {};
    ASSERT_EQ(::stat(hive.c_str(), &after), 0);
    ASSERT_TRUE(after.st_ino == before.st_ino && after.st_size == before.st_size &&
                after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);

    ASSERT_EQ(Set("A", "w", "mine"), 0);
    EXPECT_NE(HiveText().find("\"v\"=\"other\""), std::string::npos) << HiveText();
    EXPECT_NE(HiveText().find("\"w\"=\"mine\""), std::string::npos) << HiveText();
}

// Entries of a folder with their owners, names sorted.
std::vector<std::pair<std::string, uid_t>> Owners(const fs::path& folder)
{
    std::vector<std::pair<std::string, uid_t>> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        entries.emplace_back(entry.path().filename().string(), info.st_uid);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Swaps the settings folder's place (a link) to lead elsewhere at the very moment between two of
// the store's calls, as a user does who owns the place while root's run works there: once the
// lock file has been made, or just before a file is renamed.
class FolderSwap_t : public os::System_t {
public:
    enum class At_t { LockMade, Rename };
    FolderSwap_t(fs::path place, fs::path to, At_t at) : m_place(std::move(place)), m_to(std::move(to)), m_at(at), m_override(*this) {}
    int Open(const char* path, int flags, mode_t mode) override
    {
        const int result = os::System_t::Open(path, flags, mode);
        if (m_at == At_t::LockMade && (flags & O_CREAT) != 0 && std::string_view(path).ends_with(".reg.lock"))
            Swap();
        return result;
    }
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        const int result = os::System_t::OpenAt(folder, name, flags, mode);
        if (m_at == At_t::LockMade && (flags & O_CREAT) != 0 && std::string_view(name).ends_with(".reg.lock"))
            Swap();
        return result;
    }
    int Rename(const char* from, const char* to) override
    {
        if (m_at == At_t::Rename)
            Swap();
        return os::System_t::Rename(from, to);
    }
    int RenameAt(int fromFolder, const char* from, int toFolder, const char* to) override
    {
        if (m_at == At_t::Rename)
            Swap();
        return os::System_t::RenameAt(fromFolder, from, toFolder, to);
    }
    int RenameAtNoReplace(int fromFolder, const char* from, int toFolder, const char* to) override
    {
        if (m_at == At_t::Rename)
            Swap();
        return os::System_t::RenameAtNoReplace(fromFolder, from, toFolder, to);
    }

    bool swapped = false;

private:
    void Swap()
    {
        if (swapped)
            return;
        swapped = true;
        const fs::path fresh = m_place.string() + ".new";
        if (::symlink(m_to.c_str(), fresh.c_str()) != 0 || ::rename(fresh.c_str(), m_place.c_str()) != 0)
            ADD_FAILURE() << "cannot swap " << m_place;
    }

    fs::path m_place;
    fs::path m_to;
    At_t m_at;
    os::SystemOverride_t m_override;
};

// Root's run with its settings folder in a place a user owns (PICORA_REGISTRY_DIR there, sudo -E),
// and the user swapping that place, a link, between a folder only root may write and one of the
// user's. Whatever the place leads to later, the lock, the move aside and the rewrite stay in the
// folder the store opened: no file in root's folder becomes the user's, none is moved out of it,
// and nothing is written in the user's folder for root's.
TEST_F(Store, AFolderSwappedMidwayNeitherGetsAFileOfTheStoresNorLosesOne)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "the race matters where root works in a place another user owns";
    const std::string good = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"root's\"\n";
    const std::string broken = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n\"v\"=\"unclosed\n";
    const std::string hiveName = "HKEY_LOCAL_MACHINE.reg";
    const uid_t user = test::kUnprivilegedId;
    struct Case_t {
        const char* name;
        FolderSwap_t::At_t at;
        bool startInRoots; // the place leads to root's folder first, else to the user's
        std::function<int()> operation;
        std::function<void(const fs::path& roots, const fs::path& users)> check;
    };
    const Case_t cases[] = {
        {"a change, the place swapped once the lock is made", FolderSwap_t::At_t::LockMade, true,
         [] { return store().CreateKey(os::Hive_t::LocalMachine, "B"); },
         [&](const fs::path& roots, const fs::path& users) {
             EXPECT_EQ(Owners(roots), (std::vector<std::pair<std::string, uid_t>>{{hiveName, 0}, {hiveName + ".lock", 0}}));
             EXPECT_NE(test::ReadHostFile(roots / hiveName).find("[HKEY_LOCAL_MACHINE\\B]"), std::string::npos);
             EXPECT_TRUE(Owners(users).empty());
         }},
        {"a damaged file moved aside, the place swapped at the rename", FolderSwap_t::At_t::Rename, false,
         [] { return store().KeyExists(os::Hive_t::LocalMachine, "A"); },
         [&](const fs::path& roots, const fs::path& users) {
             EXPECT_EQ(Owners(roots), (std::vector<std::pair<std::string, uid_t>>{{hiveName, 0}}));
             EXPECT_EQ(test::ReadHostFile(roots / hiveName), good);
             const auto entries = Owners(users);
             ASSERT_EQ(entries.size(), 2u);
             EXPECT_EQ(entries[0].first.rfind(hiveName + ".bad-", 0), 0u) << entries[0].first;
             EXPECT_EQ(entries[1], std::make_pair(hiveName + ".lock", user));
             EXPECT_EQ(test::ReadHostFile(users / entries[0].first), broken);
         }},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder base("picora-swap");
        const fs::path roots = base.Path() / "roots";
        const fs::path users = base.Path() / "users";
        const fs::path place = base.Path() / "settings";
        fs::create_directory(roots);
        fs::permissions(roots, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        test::WriteHostFile(roots / hiveName, good);
        fs::create_directory(users);
        if (!c.startInRoots)
            test::WriteHostFile(users / hiveName, broken);
        test::GiveToUnprivileged(users);
        fs::create_symlink(c.startInRoots ? roots : users, place);
        ::setenv("PICORA_REGISTRY_DIR", place.c_str(), 1);
        {
            FolderSwap_t swap(place, c.startInRoots ? users : roots, c.at);
            EXPECT_EQ(c.operation(), c.startInRoots ? 0 : ENOENT);
            EXPECT_TRUE(swap.swapped);
        }
        c.check(roots, users);
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// Root's run in a user's settings place (sudo -E: HOME is the user's): what it makes there, the
// missing folders up to ~/.config itself, the lock and the settings file, one that replaces a link
// too, is the user's and the user's group's, with the bits the user's own run gives them; the
// user's next run reads the settings and changes them as ever.
TEST_F(Store, WhatRootsRunMakesInAUsersSettingsPlaceIsTheUsers)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root makes files in a folder another user owns";
    // In /tmp, which every user may pass through whatever TMPDIR the run was given.
    const test::TempFolder outside("picora-theirs", "/tmp");
    fs::permissions(outside.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const fs::path elsewhere = outside.Path() / "elsewhere.reg";
    const mode_t mask = os::System().Umask();
    const std::string settings = "Software\\Korvel\\Picora\\Settings";
    struct Case_t {
        const char* name;
        bool linkInPlace; // the settings folder is there, with a link (leading nowhere) in the file's place
        std::vector<std::pair<fs::path, mode_t>> made; // below the home, with the bits the user would give
    };
    const fs::path korvel = fs::path(".config") / "Korvel";
    const Case_t cases[] = {
        {"no settings folder, no ~/.config", false,
         {{".config", 0700}, {korvel, 0700}, {korvel / "HKEY_CURRENT_USER.reg", 0600},
          {korvel / "HKEY_CURRENT_USER.reg.lock", 0600}}},
        {"a link in the settings file's place", true,
         {{korvel / "HKEY_CURRENT_USER.reg", 0600}, {korvel / "HKEY_CURRENT_USER.reg.lock", 0600}}},
    };
    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = outside.Path() / (c.linkInPlace ? "link" : "bare");
        fs::create_directories(home);
        if (c.linkInPlace) {
            fs::create_directories(home / korvel);
            fs::create_symlink(elsewhere, home / korvel / "HKEY_CURRENT_USER.reg");
        }
        test::GiveToUnprivileged(home);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("PICORA_REGISTRY_DIR");

        EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, settings), 0);
        EXPECT_EQ(Set(settings, "LastDevice", "Trail Unit"), 0);
        for (const auto& [path, bits] : c.made) {
            struct stat info {};
            EXPECT_EQ(::lstat((home / path).c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_uid, test::kUnprivilegedId) << path;
            EXPECT_EQ(info.st_gid, test::kUnprivilegedId) << path;
            EXPECT_EQ(info.st_mode & 07777, bits & ~mask) << path;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home / korvel / "HKEY_CURRENT_USER.reg")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere))) << "the link is replaced, not followed";

        const int result = test::RunUnprivileged([&] {
            std::vector<Told_t> told;
            store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
            EXPECT_EQ(Get(settings, "LastDevice"), "Trail Unit");
            EXPECT_EQ(Set(settings, "XferDirection", "Send"), 0);
            EXPECT_TRUE(told.empty()) << told.front();
            store().SetUnkeptListener(nullptr);
            return testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(result, 0);
        EXPECT_NE(test::ReadHostFile(home / korvel / "HKEY_CURRENT_USER.reg").find("\"XferDirection\"=\"Send\""),
                  std::string::npos)
            << "the user's change is kept";
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// Where a run is told its settings are: the user's hive under HOME (no XDG_CONFIG_HOME, no
// PICORA_REGISTRY_DIR), or both hives in PICORA_REGISTRY_DIR.
enum class SettingsPlace_t { Home, RegistryDir };

void UseSettingsIn(SettingsPlace_t place, const fs::path& home, const fs::path& folder)
{
    if (place == SettingsPlace_t::Home) {
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("PICORA_REGISTRY_DIR");
    } else {
        ::setenv("PICORA_REGISTRY_DIR", folder.c_str(), 1);
    }
}

// What the user may see in their settings place, as root looks and as the user reads: the files
// there the user owns or may read whose bytes hold `text`.
std::vector<fs::path> UserSees(const fs::path& place, const std::string& text)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(place)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == test::kUnprivilegedId &&
            test::ReadHostFile(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path());
    }
    // What the user reads follows links, as any reader of the user's does.
    const int readable = test::RunUnprivileged([&] {
        for (const auto& entry : fs::recursive_directory_iterator(place)) {
            // A link the user may not follow is a file the user cannot read.
            std::error_code refused;
            if (!entry.is_regular_file(refused))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.is_open() && bytes.find(text) != std::string::npos)
                return 1;
        }
        return 0;
    });
    if (readable == 1)
        found.push_back(place / "<read by the user>");
    else if (readable != 0)
        ADD_FAILURE() << "the user could not look through " << place << ": " << readable;
    return found;
}

// Root's run with a user's settings (sudo -E, or PICORA_REGISTRY_DIR in the user's folder) where
// the user made the settings file a link to, or a second name of, root's own private settings
// file: root's run uses the defaults and says so once, writes nothing at that place, and so never
// hands the user a copy of what only root may read. A link to a file of the user's own is read.
TEST_F(Store, ALinkInAUsersSettingsPlaceNeverCarriesAnotherUsersSettingsToThem)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root reads a file the user may not read";
    // In /tmp, which every user may pass through whatever TMPDIR the run was given.
    const test::TempFolder outside("picora-linked", "/tmp");
    fs::permissions(outside.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string secret = "only root may read this";

    // Root's settings, private: a 0600 file in a 0700 folder.
    const fs::path roots = outside.Path() / "roots";
    fs::create_directory(roots);
    fs::permissions(roots, fs::perms::owner_all);
    for (const os::Hive_t hive : {os::Hive_t::CurrentUser, os::Hive_t::LocalMachine}) {
        const fs::path file = roots / (std::string(os::HiveName(hive)) + ".reg");
        test::WriteHostFile(file, OneValueHive(hive, secret));
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }

    enum class Link_t { Symbolic, Hard };
    struct Case_t {
        os::Hive_t hive;
        SettingsPlace_t place;
        Link_t link;
        bool usersOwn; // the link leads to a file of the user's, else to root's
    };
    std::vector<Case_t> cases;
    for (const auto& [hive, place] : {std::pair{os::Hive_t::CurrentUser, SettingsPlace_t::Home},
                                      std::pair{os::Hive_t::CurrentUser, SettingsPlace_t::RegistryDir},
                                      std::pair{os::Hive_t::LocalMachine, SettingsPlace_t::RegistryDir}})
        for (const Link_t link : {Link_t::Symbolic, Link_t::Hard})
            for (const bool usersOwn : {false, true})
                cases.push_back({hive, place, link, usersOwn});

    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    int row = 0;
    for (const Case_t& c : cases) {
        const std::string hiveName = std::string(os::HiveName(c.hive)) + ".reg";
        SCOPED_TRACE(hiveName + (c.place == SettingsPlace_t::Home ? " under HOME" : " in PICORA_REGISTRY_DIR") +
                     (c.link == Link_t::Symbolic ? ", a link to" : ", a second name of") +
                     (c.usersOwn ? " the user's own file" : " root's file"));
        // The user's: the home, its settings folder and a file of their own beside it.
        const fs::path home = outside.Path() / ("home-" + std::to_string(row++));
        const fs::path folder = c.place == SettingsPlace_t::Home ? home / ".config" / "Korvel" : home / "settings";
        fs::create_directories(folder);
        const fs::path own = home / "dotfiles.reg";
        test::WriteHostFile(own, OneValueHive(c.hive, "the user's own"));
        test::GiveToUnprivileged(home);
        const fs::path target = c.usersOwn ? own : roots / hiveName;
        const fs::path hive = folder / hiveName;
        if (c.link == Link_t::Symbolic) {
            fs::create_symlink(target, hive);
        } else if (::link(target.c_str(), hive.c_str()) != 0) {
            std::cout << "no second name here (" << std::strerror(errno) << "): skipped\n";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(hive.c_str(), &before), 0);
        UseSettingsIn(c.place, home, folder);
        if (c.usersOwn) {
            ExpectUsed(c.hive, "the user's own");
            EXPECT_NE(test::ReadHostFile(hive).find("the user's own"), std::string::npos);
        } else {
            // Root's settings are not read: the user's are kept for the run; the machine's refuse the change.
            ExpectNotUsed(c.hive, hive, os::Unkept_t::AnotherUsersFile,
                          " is a link to, or another name of, a file that its folder's owner does not own");
            struct stat after {};
            EXPECT_EQ(::lstat(hive.c_str(), &after), 0);
            EXPECT_TRUE(after.st_ino == before.st_ino && after.st_mode == before.st_mode) << "nothing is written there";
            EXPECT_EQ(UserSees(home, secret), std::vector<fs::path>{}) << "root's settings in the user's hands";
            EXPECT_EQ(test::ReadHostFile(target), OneValueHive(c.hive, secret)) << "root's file is left as it was";
            struct stat kept {};
            EXPECT_EQ(::stat(target.c_str(), &kept), 0);
            EXPECT_TRUE(kept.st_uid == 0 && (kept.st_mode & 07777) == 0600);
        }
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// The failed checks of the running test so far.
int FailedParts()
{
    const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int part = 0; part < result.total_part_count(); ++part)
        failed += result.GetTestPartResult(part).failed() ? 1 : 0;
    return failed;
}

// The system's protection of shared folders (fs.protected_symlinks on) as the kernel applies it to
// a name opened in a folder held open, whatever the machine's setting: a link in a folder every
// user may write but only an entry's owner may remove is followed only by its owner, or when the
// folder's owner made it.
class ProtectedSymlinks_t : public os::System_t {
public:
    ProtectedSymlinks_t() : m_override(*this) {}
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        struct stat place {};
        struct stat entry {};
        if ((flags & O_NOFOLLOW) == 0 && ::fstat(folder, &place) == 0 && (place.st_mode & S_ISVTX) != 0 &&
            (place.st_mode & S_IWOTH) != 0 && ::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(entry.st_mode) && entry.st_uid != ::geteuid() && entry.st_uid != place.st_uid) {
            errno = EACCES;
            return -1;
        }
        return os::System_t::OpenAt(folder, name, flags, mode);
    }

private:
    os::SystemOverride_t m_override;
};

// Plays one case of a link in a shared folder: `expect` in root's run or, where `usersRun`, in the
// user's, with the system's protection played or not.
void PlayLinkCase(bool usersRun, bool protection, const std::function<void()>& expect)
{
    const auto run = [&] {
        const int failedBefore = FailedParts();
        std::optional<ProtectedSymlinks_t> played;
        if (protection)
            played.emplace();
        expect();
        // Only this case's failures: a child of the test's process inherits the earlier ones.
        return FailedParts() > failedBefore ? 1 : 0;
    };
    if (usersRun)
        EXPECT_EQ(test::RunUnprivileged(run), 0);
    else
        run();
}

// The same where the user's link makes the settings folder one that root owns and every user may
// write (sticky, 1777, as /tmp): there a link that neither the run's user nor the folder's owner
// made is not followed, whatever fs.protected_symlinks says, as the saves do not follow it. The
// user's link there to root's private settings file gives the user's hive the defaults for the run
// and makes the machine's refuse changes, said once and nothing written at its place; a user's run
// meets a third user's link to the user's own private file the same way. A link that root made
// there is followed in root's run as ever. Each case is played with the system's protection off
// and on: the outcome is the same.
TEST_F(Store, ALinkAnotherUserMadeInASharedSettingsFolderIsNotFollowed)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root makes a folder of root's and the links of other users";
    constexpr uid_t kThirdUser = 65533; // nobody runs as this user
    const test::TempFolder outside("picora-shared-settings", "/tmp");
    fs::permissions(outside.Path(), fs::perms(0755));
    const std::string secret = "only the run's user may read this";

    struct Case_t {
        os::Hive_t hive;
        SettingsPlace_t place;
        bool usersRun;   // the run is the user's, else root's
        uid_t maker;     // who made the link in the shared folder
        bool protection; // the system's protection of shared folders is on
    };
    std::vector<Case_t> cases;
    for (const auto& [hive, place] : {std::pair{os::Hive_t::CurrentUser, SettingsPlace_t::Home},
                                      std::pair{os::Hive_t::CurrentUser, SettingsPlace_t::RegistryDir},
                                      std::pair{os::Hive_t::LocalMachine, SettingsPlace_t::RegistryDir}})
        for (const bool protection : {false, true}) {
            cases.push_back({hive, place, false, test::kUnprivilegedId, protection});
            cases.push_back({hive, place, false, 0, protection});
            cases.push_back({hive, place, true, kThirdUser, protection});
        }

    const std::string oldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
    int row = 0;
    for (const Case_t& c : cases) {
        const std::string hiveName = std::string(os::HiveName(c.hive)) + ".reg";
        const uid_t runner = c.usersRun ? test::kUnprivilegedId : 0;
        const bool followed = c.maker == runner;
        SCOPED_TRACE(hiveName + (c.place == SettingsPlace_t::Home ? " under HOME" : " in PICORA_REGISTRY_DIR") +
                     (c.usersRun ? ", the user's run" : ", root's run") +
                     ", a link made by " + std::to_string(c.maker) + (c.protection ? ", the system's protection on" : ""));
        // The user's home with the link to the shared folder, and the run's private settings file.
        const std::string number = std::to_string(row++);
        const fs::path home = outside.Path() / ("home-" + number);
        const fs::path shared = outside.Path() / ("shared-" + number);
        const fs::path privateFolder = outside.Path() / ("private-" + number);
        fs::create_directories(home / ".config");
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(01777));
        const fs::path folder = c.place == SettingsPlace_t::Home ? home / ".config" / "Korvel" : home / "settings";
        fs::create_directory_symlink(shared, folder);
        test::GiveToUnprivileged(home);
        fs::create_directory(privateFolder);
        const fs::path target = privateFolder / hiveName;
        const std::string stored = OneValueHive(c.hive, followed ? "the run's own" : secret);
        test::WriteHostFile(target, stored);
        if (c.usersRun)
            test::GiveToUnprivileged(privateFolder);
        fs::permissions(privateFolder, fs::perms(0700));
        fs::permissions(target, fs::perms(0600));
        const fs::path link = shared / hiveName;
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), c.maker, c.maker), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(link.c_str(), &before), 0);
        const fs::path hive = folder / hiveName;
        UseSettingsIn(c.place, home, folder);

        PlayLinkCase(c.usersRun, c.protection, [&] { ExpectLinkJudged(c.hive, hive, followed); });

        struct stat after {};
        ASSERT_EQ(::lstat(link.c_str(), &after), 0);
        if (followed) {
            // Read through the link and written at its place, as ever.
            const std::string now = test::ReadHostFile(link);
            EXPECT_NE(now.find("the run's own"), std::string::npos) << now;
            EXPECT_NE(now.find("Trail Unit"), std::string::npos) << now;
            continue;
        }
        EXPECT_TRUE(S_ISLNK(after.st_mode) && after.st_ino == before.st_ino && after.st_uid == c.maker)
            << "the link is left as it is";
        EXPECT_EQ(test::ReadHostFile(target), stored) << "the run's file is left as it was";
        struct stat kept {};
        EXPECT_EQ(::stat(target.c_str(), &kept), 0);
        EXPECT_TRUE(kept.st_uid == runner && (kept.st_mode & 07777) == 0600);
        // Nothing that the link's maker may read holds what only the run's user may: no file in the
        // shared folder holds it at all.
        for (const auto& entry : fs::directory_iterator(shared)) {
            if (!entry.is_symlink()) {
                EXPECT_EQ(test::ReadHostFile(entry.path()).find(secret), std::string::npos) << entry.path();
            }
        }
        if (!c.usersRun) {
            EXPECT_EQ(UserSees(home, secret), std::vector<fs::path>{}) << "root's settings in the user's hands";
            EXPECT_EQ(UserSees(shared, secret), std::vector<fs::path>{}) << "root's settings in the user's hands";
        }
    }
    ::setenv("HOME", oldHome.c_str(), 1);
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// The same for a link on the way to the settings folder: root's run told that its settings are
// in a folder reached through a link in a shared folder reads and changes them only where root
// made that link; through a link the user made there, the folder is one root's run may not use,
// as the system with its protection on refuses to follow the link, and nothing is read or
// written in the user's folder.
TEST_F(Store, ALinkAnotherUserMadeInASharedFolderOnTheWayToTheSettingsIsNotFollowed)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root makes a folder of root's and the links of other users";
    const test::TempFolder outside("picora-shared-way", "/tmp");
    fs::permissions(outside.Path(), fs::perms(0755));
    int row = 0;
    for (const os::Hive_t hive : {os::Hive_t::CurrentUser, os::Hive_t::LocalMachine})
        for (const uid_t maker : {test::kUnprivilegedId, uid_t{0}}) {
            const std::string hiveName = std::string(os::HiveName(hive)) + ".reg";
            SCOPED_TRACE(hiveName + ", the link on the way made by " + std::to_string(maker));
            const std::string number = std::to_string(row++);
            const fs::path shared = outside.Path() / ("shared-" + number);
            const fs::path theirs = outside.Path() / ("theirs-" + number);
            fs::create_directory(shared);
            fs::permissions(shared, fs::perms(01777));
            fs::create_directory(theirs);
            const std::string stored = OneValueHive(hive, "the user's own");
            test::WriteHostFile(theirs / hiveName, stored);
            test::GiveToUnprivileged(theirs);
            const fs::path way = shared / "settings";
            fs::create_directory_symlink(theirs, way);
            ASSERT_EQ(::lchown(way.c_str(), maker, maker), 0);
            ::setenv("PICORA_REGISTRY_DIR", way.c_str(), 1);

            if (maker == 0) {
                ExpectUsed(hive, "the user's own");
                EXPECT_NE(test::ReadHostFile(theirs / hiveName).find("Trail Unit"), std::string::npos);
                continue;
            }
            reports.clear();
            EXPECT_EQ(ValueV(hive), "<none>") << "what the folder holds is not read";
            const bool user = hive == os::Hive_t::CurrentUser;
            EXPECT_EQ(ChangeSettings(hive, "Trail Unit"), user ? 0 : EACCES);
            if (user)
                EXPECT_EQ(reports, std::vector<std::string>{"the settings cannot be written in the folder " +
                                                            way.string() +
                                                            " (Permission denied); they are used until the "
                                                            "program ends but not kept"});
            EXPECT_EQ(test::ReadHostFile(theirs / hiveName), stored) << "the user's file is left as it was";
            EXPECT_EQ(std::distance(fs::directory_iterator(theirs), {}), 1) << "nothing made in the user's folder";
            EXPECT_TRUE(fs::is_symlink(way)) << "the link is left as it is";
        }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// The same for a link further along the chain of links behind the settings file's name, judged
// in the folder it lies in as the saves judge it: root's own link in root's settings folder leads
// into a shared folder where the user made the name it names a link to root's private settings;
// or root's own link lies in a shared settings folder of root's and leads into another, where the
// user's link is. The user's link is not followed, however far along the chain: nothing is read
// through it, nothing written, and both links are left, with the system's protection off and on.
// A user's run meets a third user's link the same way. A chain that is all the run's own leads to
// its file through the shared folders as ever.
TEST_F(Store, ALinkAnotherUserMadeFurtherAlongTheSettingsFilesChainIsNotFollowed)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root makes a folder of root's and the links of other users";
    constexpr uid_t kThirdUser = 65533; // nobody runs as this user
    const test::TempFolder outside("picora-shared-chain", "/tmp");
    fs::permissions(outside.Path(), fs::perms(0755));
    const std::string secret = "only the run's user may read this";

    struct Case_t {
        os::Hive_t hive;
        bool sharedSettings; // the run's own link lies in a shared settings folder, else in a private one
        bool usersRun;       // the run is the user's, else root's
        uid_t maker;         // who made the second link, in a shared folder
        bool protection;     // the system's protection of shared folders is on
    };
    std::vector<Case_t> cases;
    for (const os::Hive_t hive : {os::Hive_t::CurrentUser, os::Hive_t::LocalMachine})
        for (const bool sharedSettings : {false, true})
            for (const bool protection : {false, true}) {
                cases.push_back({hive, sharedSettings, false, test::kUnprivilegedId, protection});
                cases.push_back({hive, sharedSettings, false, 0, protection});
                cases.push_back({hive, sharedSettings, true, kThirdUser, protection});
                cases.push_back({hive, sharedSettings, true, test::kUnprivilegedId, protection});
            }

    int row = 0;
    for (const Case_t& c : cases) {
        const std::string hiveName = std::string(os::HiveName(c.hive)) + ".reg";
        const uid_t runner = c.usersRun ? test::kUnprivilegedId : 0;
        const bool followed = c.maker == runner;
        SCOPED_TRACE(hiveName + (c.sharedSettings ? ", the run's link in a shared settings folder" : "") +
                     (c.usersRun ? ", the user's run" : ", root's run") + ", the second link made by " +
                     std::to_string(c.maker) + (c.protection ? ", the system's protection on" : ""));
        const std::string number = std::to_string(row++);
        const fs::path settings = outside.Path() / ("settings-" + number);
        const fs::path shared = outside.Path() / ("shared-" + number);
        const fs::path privateFolder = outside.Path() / ("private-" + number);
        fs::create_directory(settings);
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(01777));
        fs::create_directory(privateFolder);
        const fs::path target = privateFolder / hiveName;
        const std::string stored = OneValueHive(c.hive, followed ? "the run's own" : secret);
        test::WriteHostFile(target, stored);
        const fs::path first = settings / hiveName;
        const fs::path second = shared / ("chain-" + hiveName);
        fs::create_symlink(second, first);
        fs::create_symlink(target, second);
        if (c.usersRun) {
            test::GiveToUnprivileged(settings);
            test::GiveToUnprivileged(privateFolder);
        }
        if (c.sharedSettings)
            fs::permissions(settings, fs::perms(01777));
        fs::permissions(privateFolder, fs::perms(0700));
        fs::permissions(target, fs::perms(0600));
        ASSERT_EQ(::lchown(second.c_str(), c.maker, c.maker), 0);
        struct stat firstBefore {};
        struct stat secondBefore {};
        ASSERT_EQ(::lstat(first.c_str(), &firstBefore), 0);
        ASSERT_EQ(::lstat(second.c_str(), &secondBefore), 0);
        ASSERT_EQ(firstBefore.st_uid, runner);
        ::setenv("PICORA_REGISTRY_DIR", settings.c_str(), 1);

        PlayLinkCase(c.usersRun, c.protection, [&] { ExpectLinkJudged(c.hive, first, followed); });

        if (followed) {
            // Read through the chain, and written at the settings file's place, as ever.
            const std::string now = test::ReadHostFile(first);
            EXPECT_NE(now.find("the run's own"), std::string::npos) << now;
            EXPECT_NE(now.find("Trail Unit"), std::string::npos) << now;
            continue;
        }
        struct stat firstAfter {};
        struct stat secondAfter {};
        ASSERT_EQ(::lstat(first.c_str(), &firstAfter), 0);
        ASSERT_EQ(::lstat(second.c_str(), &secondAfter), 0);
        EXPECT_TRUE(S_ISLNK(firstAfter.st_mode) && firstAfter.st_ino == firstBefore.st_ino &&
                    firstAfter.st_uid == runner)
            << "the run's link is left as it is";
        EXPECT_TRUE(S_ISLNK(secondAfter.st_mode) && secondAfter.st_ino == secondBefore.st_ino &&
                    secondAfter.st_uid == c.maker)
            << "the other user's link is left as it is";
        EXPECT_EQ(test::ReadHostFile(target), stored) << "the run's file is left as it was";
        struct stat kept {};
        EXPECT_EQ(::stat(target.c_str(), &kept), 0);
        EXPECT_TRUE(kept.st_uid == runner && (kept.st_mode & 07777) == 0600);
        // No file in either folder holds what only the run's user may read.
        for (const fs::path& folder : {settings, shared})
            for (const auto& entry : fs::directory_iterator(folder))
                if (!entry.is_symlink()) {
                    EXPECT_EQ(test::ReadHostFile(entry.path()).find(secret), std::string::npos) << entry.path();
                }
        if (!c.usersRun) {
            EXPECT_EQ(UserSees(settings, secret), std::vector<fs::path>{}) << "root's settings in the user's hands";
            EXPECT_EQ(UserSees(shared, secret), std::vector<fs::path>{}) << "root's settings in the user's hands";
        }
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// A chain of the run's own links is followed as far as the system follows one (40 links), and a
// longer one, or one that loops, ends with the system's own error for it, as opening it by its
// path does: nothing is read, and a change fails and writes nothing.
TEST_F(Store, ASettingsFileBehindALoopOrALongChainOfLinksEndsWithTheSystemsError)
{
    const test::TempFolder outside("picora-long-chain");
    struct Case_t {
        const char* name;
        int links;      // the settings file's own link and those behind it, to the file
        bool loops;     // the last link leads back to the first behind the name
    };
    const Case_t cases[] = {
        {"as many links as the system follows", 40, false},
        {"one more", 41, false},
        {"a loop", 3, true},
    };
    int row = 0;
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path settings = outside.Path() / ("settings-" + std::to_string(row++));
        fs::create_directory(settings);
        const fs::path hive = settings / "HKEY_CURRENT_USER.reg";
        const fs::path file = settings / "the-file.reg";
        test::WriteHostFile(file, OneValueHive(os::Hive_t::CurrentUser, "at the end"));
        // Half of each chain goes through a shared folder of the run's own.
        const fs::path shared = settings / "shared";
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms(01777));
        const auto nth = [&](int i) { return (i % 2 == 0 ? settings : shared) / ("link-" + std::to_string(i)); };
        fs::create_symlink(nth(1), hive);
        for (int i = 1; i < c.links; ++i)
            fs::create_symlink(i + 1 < c.links ? nth(i + 1) : c.loops ? nth(1) : file, nth(i));
        const int opened = ::open(hive.c_str(), O_RDONLY | O_CLOEXEC);
        const int system = opened >= 0 ? 0 : errno;
        if (opened >= 0)
            ::close(opened);
        ::setenv("PICORA_REGISTRY_DIR", settings.c_str(), 1);
        reports.clear();
        if (system == 0) {
            ExpectUsed(os::Hive_t::CurrentUser, "at the end");
            continue;
        }
        EXPECT_EQ(system, ELOOP);
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        EXPECT_EQ(store().QueryValue(os::Hive_t::CurrentUser, "A", "v", type, data), system);
        EXPECT_EQ(ChangeSettings(os::Hive_t::CurrentUser, "Trail Unit"), system);
        EXPECT_TRUE(fs::is_symlink(hive)) << "nothing is written at its place";
        EXPECT_EQ(test::ReadHostFile(file), OneValueHive(os::Hive_t::CurrentUser, "at the end"));
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

// Swaps the hive file's name for another entry (made beforehand beside it) once, at the store's
// open of the file to read it (the file the name leads to, under whatever name): just before it,
// or just after.
class ReadSwap_t : public os::System_t {
public:
    ReadSwap_t(fs::path place, fs::path with, bool before)
        : m_place(std::move(place)), m_with(std::move(with)), m_before(before), m_override(*this)
    {
    }
    int OpenAt(int folder, const char* name, int flags, mode_t mode) override
    {
        const bool read = (flags & (O_PATH | O_DIRECTORY)) == 0 && (flags & O_ACCMODE) == O_RDONLY;
        if (read && m_before)
            Swap();
        const int result = os::System_t::OpenAt(folder, name, flags, mode);
        if (read && !m_before)
            Swap();
        return result;
    }

    bool swapped = false;

private:
    void Swap()
    {
        if (!swapped && ::rename(m_with.c_str(), m_place.c_str()) != 0)
            ADD_FAILURE() << "cannot swap " << m_place;
        swapped = true;
    }

    fs::path m_place;
    fs::path m_with;
    bool m_before;
    os::SystemOverride_t m_override;
};

// The same, with the user swapping the name between the store's look at it and its read, or
// between the read's open and its look at the name: what was opened is what is judged. In a shared
// folder of root's, a file of the user's swapped for the user's link between the read's look at the
// name and its open is not followed either.
TEST_F(Store, ASettingsFileSwappedAroundTheReadNeverCarriesAnotherUsersSettings)
{
    if (!test::RunningAsRoot())
        GTEST_SKIP() << "only root reads a file the user may not read";
    const test::TempFolder outside("picora-swapped", "/tmp");
    const std::string secret = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"only root may read this\"\n";
    const fs::path roots = outside.Path() / "roots.reg";
    test::WriteHostFile(roots, secret);
    fs::permissions(roots, fs::perms::owner_read | fs::perms::owner_write);
    struct Case_t {
        const char* name;
        bool before;  // swapped before the open, else after it
        bool linkFirst; // the name starts as the link to root's file, else as a file of the user's
        bool shared;    // the folder is root's and every user may write it (1777), else the user's
    };
    const Case_t cases[] = {
        {"a file of the user's swapped for a link to root's before the open", true, false, false},
        {"a link to root's file swapped for a file of the user's after the open", false, true, false},
        {"in a shared folder, a file of the user's swapped for the user's link to root's before the open", true, false,
         true},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempFolder users("picora-users", outside.Path());
        const fs::path hive = users.Path() / "HKEY_CURRENT_USER.reg";
        const fs::path link = users.Path() / "link";
        const fs::path plain = users.Path() / "plain";
        fs::create_symlink(roots, link);
        test::WriteHostFile(plain, "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"the user's own\"\n");
        if (c.shared) {
            fs::permissions(users.Path(), fs::perms(01777));
            for (const fs::path& entry : {link, plain})
                ASSERT_EQ(::lchown(entry.c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
        } else {
            test::GiveToUnprivileged(users.Path());
        }
        fs::rename(c.linkFirst ? link : plain, hive);
        ::setenv("PICORA_REGISTRY_DIR", users.Path().c_str(), 1);
        reports.clear();
        std::vector<Told_t> told;
        store().SetUnkeptListener([&](os::Unkept_t why, const fs::path& place, int code) { told.push_back({why, place, code}); });
        {
            ReadSwap_t swap(hive, c.linkFirst ? plain : link, c.before);
            EXPECT_EQ(Get("A", "v"), "<none>");
            EXPECT_TRUE(swap.swapped);
        }
        EXPECT_EQ(store().CreateKey(os::Hive_t::CurrentUser, "A"), 0);
        EXPECT_EQ(Set("A", "w", "changed"), 0);
        const os::Unkept_t why = c.shared ? os::Unkept_t::AnotherUsersLink : os::Unkept_t::AnotherUsersFile;
        EXPECT_EQ(told, (std::vector<Told_t>{{why, hive, EACCES}}));
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_EQ(test::ReadHostFile(roots), secret);
        for (const auto& entry : fs::directory_iterator(users.Path()))
            if (!entry.is_symlink()) {
                EXPECT_EQ(test::ReadHostFile(entry.path()).find("only root"), std::string::npos) << entry.path();
            }
        store().SetUnkeptListener(nullptr);
    }
    ::setenv("PICORA_REGISTRY_DIR", dir.c_str(), 1);
}

} // namespace
