/*
 * Checks that the settings store reads, repairs and writes its seven values in a registry hive
 * kept as REGEDIT4 text in a test registry folder. Each test reads or rewrites the hive file
 * directly and compares the text after the settings key header, so both the chosen values and the
 * order in which they are written are checked.
 */
#include "gdx/GDX_Settings.h"

#include <gtest/gtest.h>

#include "tests/support/HostFiles.h"
#include "tests/support/RegistryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const SettingsHeader = "[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n";

class Settings : public ::testing::Test {
protected:
    std::string Hive() const { return registry.Hive(); }
    // The settings key's part of the hive.
    std::string SettingsSection() const
    {
        const std::string text = Hive();
        const std::size_t at = text.find(SettingsHeader);
        // Returns everything from after the header to the end of the hive, or an empty string when
        // the header is missing, so a comparison then fails on the whole section.
        return at == std::string::npos ? "" : text.substr(at + std::string(SettingsHeader).size());
    }
    void WriteSettings(const std::string& values) const
    {
        test::WriteHostFile(registry.HiveFile(), "REGEDIT4\n\n" + std::string(SettingsHeader) + values);
    }
    static win::RegKey_t Key()
    {
        return win::RegKey_t(win::CurrentUserKey(), "Software\\Korvel\\Picora\\Settings", win::RegKey_t::KeyCreator_t());
    }

    test::RegistryFolder registry;
    // Bound to the folder's path, so registry must stay declared above this member to be
    // constructed first.
    const fs::path& dir = registry.Path();
};

constexpr const char* FreshValues = "\"LastDevice\"=\"\"\n"
                                    "\"PpcLocation\"=\"\"\n"
                                    "\"PpdLocation\"=\"\"\n"
                                    "\"PalmLocation\"=\"\"\n"
                                    "\"SerialBaudRate\"=\"\"\n"
                                    "\"TurnOff\"=hex:01\n"
                                    "\"RouteCalcData\"=hex:01\n";

TEST_F(Settings, FirstUseWritesAllSevenDefaults)
{
    gdx::GetSettings();
    EXPECT_EQ(SettingsSection(), FreshValues);
    EXPECT_TRUE(gdx::GetSettings().TurnOff.GetValue());
    // GetSettings hands out one shared instance.
    EXPECT_EQ(&gdx::GetSettings(), &gdx::GetSettings());
}

TEST_F(Settings, StoredChoicesAreKeptAndMalformedOnesRepaired)
{
    // Existing values keep their order and place, rejected ones are rewritten where they stood,
    // missing ones are appended, and the hand-written comment line does not survive the rewrite.
    WriteSettings("; edited by hand\n"
                  "\"SerialBaudRate\"=\"57600\"\n"
                  "\"TurnOff\"=dword:00000000\n"
                  "\"RouteCalcData\"=hex:00\n"
                  "\"LastDevice\"=hex:41,00\n");
    gdx::Settings_t settings(Key());
    EXPECT_EQ(settings.SerialBaudRate.GetValue(), "57600");
    EXPECT_TRUE(settings.TurnOff.GetValue());         // a dword is not a flag: default
    EXPECT_FALSE(settings.RouteCalcData.GetValue());  // 00 is false, written back unchanged
    EXPECT_EQ(settings.LastDevice.GetValue(), "");    // binary is not a text: default
    EXPECT_EQ(SettingsSection(), "\"SerialBaudRate\"=\"57600\"\n"
                                 "\"TurnOff\"=hex:01\n"
                                 "\"RouteCalcData\"=hex:00\n"
                                 "\"LastDevice\"=\"\"\n"
                                 "\"PpcLocation\"=\"\"\n"
                                 "\"PpdLocation\"=\"\"\n"
                                 "\"PalmLocation\"=\"\"\n");

    settings.LastDevice.Set("Roamer Vista");
    settings.TurnOff.Set(false);
    // A second instance reads the hive anew, showing that Set writes through at once.
    gdx::Settings_t again(Key());
    EXPECT_EQ(again.LastDevice.GetValue(), "Roamer Vista");
    EXPECT_FALSE(again.TurnOff.GetValue());
}

TEST_F(Settings, UnreadableHiveGivesDefaultsAndIsKeptAside)
{
    std::ofstream(dir / "HKEY_CURRENT_USER.reg") << "this is not a registry file\n";
    // The process-wide reporter is silenced only around the failed load and reset straight after.
    os::RegistryStore_t::Instance().SetReporter([](const std::string&) {});
    gdx::Settings_t settings(Key());
    os::RegistryStore_t::Instance().SetReporter(nullptr);
    EXPECT_TRUE(settings.TurnOff.GetValue());
    EXPECT_EQ(SettingsSection(), FreshValues);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        aside += entry.path().filename().string().find(".reg.bad-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

} // namespace
