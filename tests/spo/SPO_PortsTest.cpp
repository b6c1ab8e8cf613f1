#include "glo/GLO_NoCase.h"
#include "spo/SPO_Exception.h"
#include "spo/SPO_Ports.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The ports' names order as texts of this code page.
const bool codePageChosen = [] { return ::setenv("PICORA_CODEPAGE", "1252", 1) == 0; }();

TEST(CommError, TextOfTheFirstBitInTableOrder)
{
    struct Case {
        std::uint32_t mask;
        const char* text;
    } cases[] = {
        {0x8000 | 0x0001, "The requested mode is not supported, or the hFile parameter is invalid."},
        {0x0008 | 0x0002, "The hardware detected a framing error."},
        {0x0001 | 0x0004, "An input buffer overflow has occurred."},
        {0x0004, "The hardware detected a parity error."},
        {0x0100, "The application tried to transmit a character, but the output buffer was full."},
        {0x0020, "Unknown Communications Error: 32"},
        {0, "Unknown Communications Error: 0"},
    };
    for (const auto& c : cases) {
        const spo::CommError_t e(GLO_HERE, c.mask);
        EXPECT_STREQ(e.what(), c.text) << c.mask;
        EXPECT_EQ(e.GetSubId(), std::to_string(c.mask));
    }
}

class PortTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "sys");
        fs::create_directories(root / "dev");
        sources.sysClassTty = (root / "sys").string();
        sources.dev = (root / "dev").string();
    }
    // A tty class entry, with a device behind it or not.
    void Tty(const std::string& name, bool device)
    {
        fs::create_directories(root / "sys" / name);
        if (device)
            fs::create_directories(root / "sys" / name / "device");
    }
    void Dev(const std::string& name) { test::WriteHostFile(root / "dev" / name, "x"); }
    std::string D(const std::string& name) const { return sources.dev + "/" + name; }

    const test::TempFolder temp{"spo-ports"};
    const fs::path root = temp.Path();
    spo::detail::PortSources_t sources;
};

TEST_F(PortTree, DefaultsAlwaysThenDevicesAdaptersAndExtraPortsWithoutCaseDuplicates)
{
    Tty("ttyS0", true);   // already a default
    Tty("ttyS12", true);
    Tty("tty5", false);   // a virtual console: no device
    Tty("ttyUSB0", true); // also in /dev: listed once
    Dev("ttyUSB0");
    Dev("ttyACM1");
    Dev("ttyprintk");
    const auto ports = spo::detail::EnumeratePorts(sources, {D("TTYS3"), D("ttyS12"), D("ttyExtra")});
    const std::vector<std::string> expected = {D("ttyACM1"), D("ttyExtra"), D("ttyS0"), D("ttyS1"), D("ttyS12"),
                                               D("ttyS2"), D("ttyS3"), D("ttyS4"), D("ttyS5"), D("ttyS6"),
                                               D("ttyS7"), D("ttyUSB0")};
    EXPECT_EQ(ports, expected);
}

TEST_F(PortTree, MissingFoldersGiveTheDefaults)
{
    sources.sysClassTty = (root / "none").string();
    sources.dev = (root / "none").string();
    const auto ports = spo::detail::EnumeratePorts(sources, {});
    ASSERT_EQ(ports.size(), 8u);
    EXPECT_EQ(ports.front(), sources.dev + "/ttyS0");
}

TEST(EnumeratePorts, AddsTheUsersExtraPortsFromTheRegistry)
{
    const test::RegistryFolder registry;
    test::WriteHostFile(registry.HiveFile("HKEY_LOCAL_MACHINE"),
                        "REGEDIT4\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\SerialPortSpecification]\n"
                        "\"/dev/picora-extra\"=\"\"\n"
                        "\"/DEV/TTYS3\"=\"\"\n");
    const auto ports = spo::EnumeratePorts();

    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return glo::NoCaseLess(a, b);
    }));
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "/dev/picora-extra"), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "/dev/ttyS3"), 1) << "the default keeps its spelling";
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "/DEV/TTYS3"), 0);
}

// The names order character by character upper-cased, as signed bytes, a prefix first: letters
// come before [ \ ] ^ _ and the backquote, and bytes from 0x80 before all of them. Written out
// here from that rule, not from the comparison.
TEST_F(PortTree, OrderedUpperCasedAsSignedBytesWithAPrefixFirst)
{
    const std::vector<std::string> given = {D("port_b"), D("port`"), D("port^"), D("port]"), D("port\\"),
                                            D("port["), D("portZ"), D("porta"), D("port1"), D("port\xE9"),
                                            D("port\x80"), D("port"), D("PORTA"), D("port10"), D("port2")};
    const auto ports = spo::detail::EnumeratePorts(sources, given);
    const std::vector<std::string> expected = {
        D("port"),  D("port\x80"), D("port\xE9"), D("port1"), D("port10"), D("port2"),  D("porta"), D("portZ"),
        D("port["), D("port\\"),   D("port]"),    D("port^"), D("port_b"), D("port`"), D("ttyS0"), D("ttyS1"),
        D("ttyS2"), D("ttyS3"),     D("ttyS4"),    D("ttyS5"), D("ttyS6"),  D("ttyS7")};
    EXPECT_EQ(ports, expected);
}

// In a single-byte page every byte is a character, so a name holding one the page leaves
// unassigned is a text like any other: it is kept and ordered with the rest.
TEST_F(PortTree, ANameWithAnUnassignedByteOfTheCodePageIsKept)
{
    const auto ports = spo::detail::EnumeratePorts(sources, {D("good"), D("bad\x81")});
    EXPECT_EQ(std::count(ports.begin(), ports.end(), D("good")), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), D("bad\x81")), 1);
    EXPECT_EQ(ports.size(), 10u);
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end(), [](const std::string& x, const std::string& y) {
        return glo::NoCaseLess(x, y);
    }));
}

} // namespace
