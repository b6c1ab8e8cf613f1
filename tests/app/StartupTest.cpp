// Runs the real Picora with a good language module beside it, and with one that is missing,
// damaged or of another version; and without arguments where there is no display.

#include "app/Application.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"
#include "win/WIN_ResourceModule.h"
#include "win/WIN_ResourceModuleFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Outcome_t {
    int exitCode;
    std::string out;
    std::string err;
};

class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_goodModule = test::ReadHostFile(win::LanguageModulePath());
        ASSERT_FALSE(m_goodModule.empty()) << "the built module is missing beside the test program";
    }

    // Copies the program into the folder under `name`, with `module` beside it (none when empty),
    // and runs it with the arguments in command-line mode (the usage), or as `command` says; as a
    // user without privileges when asked.
    Outcome_t Run(const std::string& module, const std::string& name = "Picora", const std::string& arguments = "/?",
                  const std::string& environment = "", bool unprivileged = false)
    {
        // The program is the same in every run of a test: copied once.
        if (!fs::exists(m_folder / name))
            fs::copy_file(PICORA_EXECUTABLE, m_folder / name);
        if (!module.empty())
            test::WriteHostFile(m_folder / "Picora_LANG.dll", module);
        // Started from another folder, so that only the program's own folder can supply the module.
        const std::string command = "cd / && " + environment + " '" + (m_folder / name).string() + "' " + arguments +
                                    " >'" + (m_folder / "out").string() + "' 2>'" + (m_folder / "err").string() +
                                    "' </dev/null";
        const auto run = [&command] {
            const int status = std::system(command.c_str());
            EXPECT_TRUE(WIFEXITED(status));
            return WEXITSTATUS(status);
        };
        int exitCode = 0;
        if (unprivileged) {
            test::GiveToUnprivileged(m_folder);
            exitCode = test::RunUnprivileged(run);
        } else {
            exitCode = run();
        }
        return {exitCode, test::ReadHostFile(m_folder / "out"), test::ReadHostFile(m_folder / "err")};
    }

    std::string WithVersion(std::uint16_t revision) const
    {
        std::string module = m_goodModule;
        module[18] = static_cast<char>(revision & 0xFF);
        module[19] = static_cast<char>(revision >> 8);
        const std::uint32_t crc = win::resfmt::ModuleChecksum(reinterpret_cast<const unsigned char*>(module.data()), module.size());
        for (std::size_t i = 0; i < 4; ++i)
            module[win::resfmt::ChecksumOffset + i] = static_cast<char>(crc >> (8 * i) & 0xFF);
        return module;
    }

    const test::TempFolder m_temp{"picora-startup"};
    const fs::path m_folder = m_temp.Path();
    std::string m_goodModule;
};

TEST_F(StartupTest, GoodModuleStartsAndEndsCleanly)
{
    const Outcome_t outcome = Run(m_goodModule);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("Usage:"), std::string::npos) << outcome.out;
}

#if PICORA_WIZARD
TEST_F(StartupTest, WithoutADisplayTheWizardSaysSoAndEnds)
{
    // No display, and a display that cannot be opened.
    for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                                     "env -u WAYLAND_DISPLAY DISPLAY=:9999 QT_QPA_PLATFORM=xcb"}) {
        const Outcome_t outcome = Run(m_goodModule, "Picora", "", environment);
        EXPECT_EQ(outcome.exitCode, 1) << environment;
        EXPECT_NE(outcome.err.find("no display to show the wizard on"), std::string::npos) << environment << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, "") << environment;
    }
}

// Qt's own messages are its UTF-8, whatever the program's code page lacks: a plug-in folder named
// in kanji and Spanish reaches standard error as those characters under 1252 and under 932.
TEST_F(StartupTest, QtsMessagesReachTheTerminalAsTheirUtf8)
{
    const std::string folder = "/nowhere/\xe6\x97\xa5\xe6\x9c\xac-\xc3\x91" "and\xc3\xba";
    for (const char* page : {"1252", "932"}) {
        const std::string environment = std::string("env -u WAYLAND_DISPLAY PICORA_CODEPAGE=") + page +
                                        " QT_QPA_PLATFORM=nowhere QT_QPA_PLATFORM_PLUGIN_PATH='" + folder + "'";
        const Outcome_t outcome = Run(m_goodModule, "Picora", "", environment);
        EXPECT_EQ(outcome.exitCode, 1) << page;
        EXPECT_NE(outcome.err.find("\"" + folder + "\""), std::string::npos) << page << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("no display to show the wizard on"), std::string::npos) << page << "\n" << outcome.err;
    }
}
#endif

// The code page is settled before the language module's path is first turned into text: a
// setting the program cannot use ends it with one line that names the setting, in the command line
// and in the wizard alike, and never with an abort.
TEST_F(StartupTest, CodePageSettingIsUsableOrRefusedInOneLine)
{
    struct Case_t {
        const char* value;
        const char* shown; // in the message; null for a page the program uses
    };
    const Case_t cases[] = {
        {"", nullptr},         {"932", nullptr},      {"0936", nullptr},     {"949", nullptr},
        {"950", nullptr},      {"1252", nullptr},     {"1258", nullptr},     {"874", nullptr},
        {"65001", "65001"},    {"1200", "1200"},      {"20127", "20127"},    {"28591", "28591"},
        {"99999", "99999"},    {"437", "437"},        {"0", "0"},            {"abc", "abc"},
        {"-5", "-5"},          {"+932", "+932"},      {" 932", " 932"},      {"932x", "932x"},
        {"4294967296", "4294967296"}, {"99999999999999999999", "99999999999999999999"},
        {"9\n32", "9\\x0A32"},
    };
    const auto expectRefused = [](const Outcome_t& outcome) {
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.out, "");
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find("PICORA_CODEPAGE"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("932"), std::string::npos) << "names the pages it takes: " << outcome.err;
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(std::string("PICORA_CODEPAGE='") + c.value + "'");
        const Outcome_t outcome = Run(m_goodModule, "Picora", "/?", std::string("env PICORA_CODEPAGE='") + c.value + "'");
        if (c.shown != nullptr) {
            expectRefused(outcome);
            EXPECT_NE(outcome.err.find(std::string("PICORA_CODEPAGE=\"") + c.shown + "\""), std::string::npos) << outcome.err;
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(outcome.out.find("Usage:"), std::string::npos) << outcome.out;
    }
    // As a person runs it, without root.
    {
        SCOPED_TRACE("unprivileged, PICORA_CODEPAGE=65001");
        expectRefused(Run(m_goodModule, "Picora", "/?", "env PICORA_CODEPAGE=65001", true));
        const Outcome_t usable = Run(m_goodModule, "Picora", "/?", "env PICORA_CODEPAGE=932", true);
        EXPECT_EQ(usable.exitCode, 0) << usable.err;
    }
    // The wizard (no display here) refuses the setting before it looks for one.
    for (const char* value : {"65001", "abc"}) {
        SCOPED_TRACE(std::string("wizard, PICORA_CODEPAGE=") + value);
        expectRefused(Run(m_goodModule, "Picora", "",
                          std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PICORA_CODEPAGE=") + value));
    }
}

// Without the setting the code page follows the locale's language, and every language gives one
// the program can use.
TEST_F(StartupTest, EveryLocaleGivesAUsableCodePage)
{
    const char* const locales[] = {
        "",           "C",           "POSIX",      "en_US.UTF-8", "de_DE@euro",     "fr_CA",     "ja_JP.UTF-8",
        "ja_JP.eucJP", "zh_CN.GB18030", "zh_TW.Big5", "zh_HK.UTF-8", "zh_SG",        "ko_KR.EUC-KR", "pl_PL",
        "ru_RU.KOI8-R", "el_GR",      "tr_TR",      "he_IL",      "ar_EG",          "et_EE",     "vi_VN",
        "th_TH",      "sr_RS@latin", "nn_NO",      "xx_YY",      "ja",             "_",         ".",
    };
    for (const char* locale : locales) {
        SCOPED_TRACE(std::string("LANG='") + locale + "'");
        const Outcome_t outcome =
            Run(m_goodModule, "Picora", "/?", std::string("env -u PICORA_CODEPAGE -u LC_ALL -u LC_CTYPE LANG='") + locale + "'");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(outcome.out.find("Usage:"), std::string::npos) << outcome.out;
    }
}

// The command line writes no settings: where the user may not write the settings folder (no
// home, a read-only folder of the user's own, a folder another user made) it works as anywhere.
TEST_F(StartupTest, TheCommandLineRunsWhereSettingsCannotBeWritten)
{
    // In /tmp, which every user may pass through.
    const test::TempFolder root("picora-unkept-command", "/tmp");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root.Path(), readOnly | fs::perms::owner_write);
    fs::create_directories(root / "run");
    fs::create_directories(root / "config" / "Korvel");
    fs::create_directories(root / "theirs");
    test::GiveToUnprivileged(root / "run");
    test::GiveToUnprivileged(root / "config");
    fs::permissions(root / "config" / "Korvel", readOnly);
    fs::permissions(root / "theirs", readOnly);

    struct Case_t {
        const char* name;
        std::string environment;
    };
    const Case_t cases[] = {
        {"no home", "HOME=/nonexistent; unset XDG_CONFIG_HOME PICORA_REGISTRY_DIR"},
        {"a read-only folder", "XDG_CONFIG_HOME='" + (root / "config").string() + "'; unset PICORA_REGISTRY_DIR"},
        {"another user's folder", "PICORA_REGISTRY_DIR='" + (root / "theirs").string() + "'"},
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = root / "run" / "out";
        const fs::path err = root / "run" / "err";
        const std::string command = "export " + c.environment + "; export TMPDIR='" + (root / "run").string() +
                                    "'; exec '" + PICORA_EXECUTABLE + "' /? >'" + out.string() + "' 2>'" +
                                    err.string() + "' </dev/null";
        EXPECT_EQ(test::RunProgramUnprivileged("/bin/sh", {"-c", command}), 0) << test::ReadHostFile(err);
        EXPECT_NE(test::ReadHostFile(out).find("Usage:"), std::string::npos) << test::ReadHostFile(out);
        EXPECT_EQ(test::ReadHostFile(err), "");
    }
    EXPECT_FALSE(fs::exists("/nonexistent"));
    EXPECT_TRUE(fs::is_empty(root / "config" / "Korvel"));
    EXPECT_TRUE(fs::is_empty(root / "theirs"));
    fs::permissions(root / "config" / "Korvel", fs::perms::owner_all);
}

TEST_F(StartupTest, RenamedProgramFindsItsModule)
{
    EXPECT_EQ(Run(m_goodModule, "picora-renamed").exitCode, 0);
}

TEST_F(StartupTest, UnusableModuleGivesOnlyTheBuiltInMessage)
{
    struct Case_t {
        const char* name;
        std::function<std::string(const std::string&)> make;
    };
    const Case_t cases[] = {
        {"missing", [](const std::string&) { return std::string(); }},
        {"version 2.3.0.1", [this](const std::string&) { return WithVersion(1); }},
        {"one byte changed", [](const std::string& good) { std::string m = good; m[m.size() / 2] ^= 0x01; return m; }},
        {"cut short", [](const std::string& good) { return good.substr(0, good.size() - 100); }},
        {"ten bytes", [](const std::string& good) { return good.substr(0, 10); }},
        {"not a module", [](const std::string&) {
             static constexpr char foreign[] = "MZ\x90\0 this is no module";
             return std::string(foreign, sizeof foreign - 1);
         }},
    };
    for (const Case_t& c : cases) {
        fs::remove(m_folder / "Picora_LANG.dll");
        const Outcome_t outcome = Run(c.make(m_goodModule));
        EXPECT_NE(outcome.exitCode, 0) << c.name;
        EXPECT_EQ(outcome.err, std::string(app::LanguageModuleMessage) + "\n") << c.name;
        EXPECT_EQ(outcome.out, "") << c.name;
    }
}

TEST_F(StartupTest, TheRightVersionIsAcceptedAfterRepatching)
{
    // Guards the patching above: the same edit with the right version must load.
    EXPECT_EQ(Run(WithVersion(0)).exitCode, 0);
}

} // namespace
