// The wizard's settings: each read with its default, written back at once, and a direction
// that is neither receive nor send mended to receive; a folder this run's code page cannot
// read left stored as it is. The program links this with the code page it is run under.

#include "app/Registry.h"
#include "glo/GLO_Locale.h"
#include "tests/support/LockHolder.h"
#include "tests/support/RegistryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string kKey = "[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n";

TEST(WizardRegistryTest, DirectionsOtherThanReceiveOrSendBecomeReceive)
{
    struct Case_t {
        const char* name;
        std::string stored; // the value's line, empty: none
        app::Registry_t::XferDirection_t direction;
    };
    const Case_t cases[] = {
        {"missing", "", app::Registry_t::Receive},
        {"send", "\"XferDirection\"=hex:01,00,00,00\n", app::Registry_t::Send},
        {"receive", "\"XferDirection\"=hex:00,00,00,00\n", app::Registry_t::Receive},
        {"seven", "\"XferDirection\"=hex:07,00,00,00\n", app::Registry_t::Receive},
        {"a text", "\"XferDirection\"=\"1\"\n", app::Registry_t::Receive},
        {"three bytes", "\"XferDirection\"=hex:01,00,00\n", app::Registry_t::Receive},
        {"a number of another type", "\"XferDirection\"=dword:00000001\n", app::Registry_t::Receive},
    };
    for (const Case_t& c : cases) {
        test::RegistryFolder registry;
        registry.WriteHive("REGEDIT4\n\n" + kKey + c.stored + "\"DefaultDirectory\"=\"/home/ann/Pictures\"\n");
        const app::Registry_t settings;
        EXPECT_EQ(settings.XferDirection.GetValue(), c.direction) << c.name;
        EXPECT_EQ(settings.DefaultDirectory.GetValue(), "/home/ann/Pictures") << c.name;
        // What is held is what is stored, as the four bytes of a number.
        const std::string expected = c.direction == app::Registry_t::Send ? "hex:01,00,00,00" : "hex:00,00,00,00";
        EXPECT_NE(registry.Hive().find("\"XferDirection\"=" + expected), std::string::npos) << c.name << "\n" << registry.Hive();
    }
}

// Another process holds the lock of the settings file (a second Picora stopped in a debugger):
// the stored settings are read and written back as they are, which changes nothing, so the
// wizard's settings are built without waiting for the lock or failing.
TEST(WizardRegistryTest, StoredSettingsAreReadWhileAnotherProcessHoldsTheLock)
{
    test::RegistryFolder registry;
    registry.WriteHive("REGEDIT4\n\n" + kKey + "\"XferDirection\"=hex:01,00,00,00\n\"DefaultDirectory\"=\"/home/ann/Pictures\"\n");
    const std::string before = registry.Hive();
    const test::LockHolder other(registry.HiveFile().string() + ".lock");
    const app::Registry_t settings;
    EXPECT_EQ(settings.XferDirection.GetValue(), app::Registry_t::Send);
    EXPECT_EQ(settings.DefaultDirectory.GetValue(), "/home/ann/Pictures");
    EXPECT_EQ(registry.Hive(), before);
}

TEST(WizardRegistryTest, AFreshProfileGetsBothValues)
{
    test::RegistryFolder registry;
    const app::Registry_t settings;
    EXPECT_EQ(settings.DefaultDirectory.GetValue(), "");
    const std::string hive = registry.Hive();
    EXPECT_NE(hive.find(kKey), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"XferDirection\"=hex:00,00,00,00"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"DefaultDirectory\"=\"\""), std::string::npos) << hive;
}

// A folder stored as a text that names no folder under this run's code page (written under
// another page, or cut inside a lead byte) is no broken setting: the settings use their default
// for it, and neither their reading, their use nor their end writes over it, so that a run under
// the page that wrote it still finds the folder. Choosing another folder replaces it.
TEST(WizardRegistryTest, AFolderThisRunCannotReadStaysStoredUntilAnotherIsChosen)
{
    struct Case_t {
        const char* name;
        std::uint32_t codePage; // the run's page, under which the text names no folder
        std::string text;
    };
    const Case_t cases[] = {
        {"written under 1252", 932, "/home/ann/Caf\xe9 M\xfcller"},
        {"cut inside a lead byte", 932, "/home/ann/Dock\x82"},
    };
    const std::uint32_t page = glo::SystemLocale().CodePage().Number();
    bool any = false;
    for (const Case_t& c : cases) {
        if (c.codePage != page)
            continue;
        any = true;
        SCOPED_TRACE(c.name);
        test::RegistryFolder registry;
        const std::string stored = "\"DefaultDirectory\"=\"" + c.text + "\"\n";
        registry.WriteHive("REGEDIT4\n\n" + kKey + "\"XferDirection\"=hex:01,00,00,00\n" + stored);
        {
            app::Registry_t settings;
            EXPECT_EQ(settings.DefaultDirectory.GetValue(), std::filesystem::path()) << "this run has none";
            EXPECT_NE(registry.Hive().find(stored), std::string::npos) << registry.Hive();
            // The other setting is written: the hive is written whole again.
            settings.XferDirection.Set(app::Registry_t::Receive);
            EXPECT_NE(registry.Hive().find("\"XferDirection\"=hex:00,00,00,00"), std::string::npos) << registry.Hive();
            EXPECT_NE(registry.Hive().find(stored), std::string::npos) << registry.Hive();
        }
        EXPECT_NE(registry.Hive().find(stored), std::string::npos) << "after the settings' end\n" << registry.Hive();

        app::Registry_t again;
        EXPECT_NE(registry.Hive().find(stored), std::string::npos) << "read again\n" << registry.Hive();
        again.DefaultDirectory.Set("/home/ann/Pictures");
        EXPECT_EQ(registry.Hive().find(stored), std::string::npos) << registry.Hive();
        EXPECT_NE(registry.Hive().find("\"DefaultDirectory\"=\"/home/ann/Pictures\"\n"), std::string::npos)
            << registry.Hive();
        EXPECT_EQ(app::Registry_t().DefaultDirectory.GetValue(), "/home/ann/Pictures");
    }
    if (!any)
        GTEST_SKIP() << "every text names a folder under code page " << page;
}

} // namespace
