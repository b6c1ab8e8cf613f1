// The wizard's settings: each read with its default, written back at once, and a direction
// that is neither receive nor send mended to receive.

#include "app/Registry.h"
#include "tests/support/RegistryFolder.h"

#include <gtest/gtest.h>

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

} // namespace
