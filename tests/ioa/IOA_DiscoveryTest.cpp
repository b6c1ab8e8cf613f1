// Serial discovery over pseudo-terminals: simulated receivers found by quick and full scans,
// the wake-up sentence at each rate, and ports that must yield nothing without failing the scan.

#include "ioa/IOA_Exception.h"
#include "ioa/IOA_SerialDiscovery.h"
#include "os/OS_RegistryStore.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"
#include "spo/SPO_CommFile.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/SimProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One simulated receiver on a new pseudo-terminal.
struct SimUnit_t {
    explicit SimUnit_t(sim::ApplicationSetup_t setup) : application(std::move(setup))
    {
        sim::Scenario_t scenario;
        scenario.handlers.push_back(application.Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        receiver->Start();
    }
    // The text lines (wake-up sentences) the program wrote, with the line rate of each.
    std::vector<sim::Entry_t> TextLines() const
    {
        std::vector<sim::Entry_t> lines;
        for (const auto& e : receiver->Transcript().Entries())
            if (e.note == "text")
                lines.push_back(e);
        return lines;
    }

    sim::Application_t application;
    std::string path;
    std::unique_ptr<sim::Receiver_t> receiver;
};

// A picora-sim process started by the test (and ended by it), which prints its device path.
struct SimProcess_t {
    explicit SimProcess_t(const std::vector<std::string>& args)
        : program(PICORA_SIM_PATH, args, SIGTERM), path(program.Printed())
    {
    }

    test::SimProgram_t program;
    const std::string& path;
};

sim::ApplicationSetup_t Unit(const char* protocols, const char* unitName, std::uint16_t product = 150)
{
    sim::ApplicationSetup_t s;
    s.product = {product, 360, {"Unit Software Version 3.60"}};
    if (protocols != nullptr)
        s.protocols = protocols;
    s.unitName = unitName;
    return s;
}

class DiscoveryTest : public ::testing::Test {
protected:
    static void RegisterExtraPort(const std::string& path)
    {
        ASSERT_EQ(os::RegistryStore_t::Instance().CreateKey(os::Hive_t::LocalMachine,
                                                            "Software\\Korvel\\SerialPortSpecification"),
                  0);
        ASSERT_EQ(os::RegistryStore_t::Instance().SetValue(os::Hive_t::LocalMachine,
                                                           "Software\\Korvel\\SerialPortSpecification", path, os::RegSz,
                                                           "", 1),
                  0);
    }
    static ios::SerialDiscovery_t::PortLister_t Ports(std::vector<std::string> names)
    {
        return [names] { return names; };
    }

    const test::RegistryFolder registry;
    const fs::path folder = registry.Path();
};

TEST_F(DiscoveryTest, QuickScanReportsTwoRegisteredReceiversInPortOrder)
{
    SimUnit_t named(Unit("A010 A601 T001", "Boat"));
    // This one's list ends in a protocol without its data types: the probe still reports it;
    // the receiver model refuses it later.
    SimUnit_t plain(Unit("A010 T001 A100", ""));
    RegisterExtraPort(named.path);
    RegisterExtraPort(plain.path);

    ios::SerialDiscovery_t scan(true);
    scan.Start();
    const auto records = scan.Wait();

    ASSERT_EQ(records.size(), 2u);
    // Ports are listed in the order of their names regardless of case (the simulated units'
    // folder names mix cases).
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    std::vector<std::string> expectedOrder{named.path, plain.path};
    if (lower(plain.path) < lower(named.path))
        std::swap(expectedOrder[0], expectedOrder[1]);
    EXPECT_EQ(records[0].portName, expectedOrder[0]);
    EXPECT_EQ(records[1].portName, expectedOrder[1]);
    for (const auto& r : records) {
        if (r.portName == named.path) {
            EXPECT_EQ(r.displayName, "Boat");
            EXPECT_EQ(r.protocols.ToString(), "A010 A601 T001 A001");
        } else {
            EXPECT_EQ(r.displayName, "Unit (" + plain.path + ")");
            EXPECT_EQ(r.protocols.ToString(), "A010 T001 A100 A001");
            EXPECT_THROW(r.protocols.Supports('A', 100, {{100, 108}}), ioa::Exception_t);
        }
        EXPECT_EQ(r.productData.GetProductId(), 150);
        EXPECT_EQ(r.productData.GetDescriptions(), std::vector<std::string>{"Unit Software Version 3.60"});
    }
    // A quick scan wakes nobody.
    EXPECT_TRUE(named.TextLines().empty());
}

TEST_F(DiscoveryTest, QuickScanFindsTwoPicoraSimProcessesThatRegisteredTheirPortsAndTheyLeaveWithThem)
{
    const auto listedPorts = [] {
        os::RegistryKeyInfo_t info;
        const int code = os::RegistryStore_t::Instance().QueryInfoKey(
            os::Hive_t::LocalMachine, "Software\\Korvel\\SerialPortSpecification", info);
        return code == 0 ? info.valueCount : 0u;
    };
    auto boatProcess = std::make_unique<SimProcess_t>(std::vector<std::string>{"--quiet", "--register", "--unit-name", "Boat"});
    SimProcess_t& boat = *boatProcess;
    SimProcess_t plain({"--quiet", "--register", "--product", "150", "--description", "Plain Software Version 1.00",
                        "--protocols", "A010 T001"});
    ASSERT_FALSE(boat.path.empty());
    ASSERT_FALSE(plain.path.empty());

    ios::SerialDiscovery_t scan(true);
    scan.Start();
    const auto records = scan.Wait();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        if (r.portName == boat.path) {
            EXPECT_EQ(r.displayName, "Boat");
        } else {
            EXPECT_EQ(r.portName, plain.path);
            EXPECT_EQ(r.displayName, "Plain (" + plain.path + ")");
            EXPECT_EQ(r.productData.GetProductId(), 150);
        }
    }

    // A receiver that ends takes its port out of the registry; the other's stays.
    EXPECT_EQ(listedPorts(), 2u);
    boatProcess.reset();
    EXPECT_EQ(listedPorts(), 1u);
    ios::SerialDiscovery_t again(true);
    again.Start();
    const auto left = again.Wait();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].portName, plain.path);
}

// A machine settings file with a key deeper than a registry holds (here 32,768 levels, 64 KB) is
// damaged like any other: the simulator moves it aside, registers its port in a new one and runs on.
TEST_F(DiscoveryTest, APicoraSimWhoseMachineSettingsHoldAKeyTooDeepMovesThemAsideAndRegistersItsPort)
{
    std::string deep = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE";
    for (int level = 0; level < 32768; ++level)
        deep += "\\k";
    registry.WriteHive(deep + "]\n", "HKEY_LOCAL_MACHINE");

    SimProcess_t sim({"--quiet", "--register"});
    ASSERT_FALSE(sim.path.empty());
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("HKEY_LOCAL_MACHINE.reg.bad-", 0) == 0)
            aside.push_back(entry.path().filename().string());
    EXPECT_EQ(aside.size(), 1u);
    const std::string hive = registry.Hive("HKEY_LOCAL_MACHINE");
    EXPECT_NE(hive.find("\"" + sim.path + "\"=\"\""), std::string::npos) << hive;
}

TEST_F(DiscoveryTest, FullScanSendsTheWakeUpSentenceAtEachRateThenProbes)
{
    SimUnit_t first(Unit("A010 T001", ""));
    SimUnit_t second(Unit(nullptr, "", 29)); // silent: found through the fallback table

    ios::SerialDiscovery_t scan(false, Ports({first.path, second.path}));
    scan.Start();
    const auto records = scan.Wait();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].protocols.GetEntries().front(), (ioa::ProtocolEntry_t{'L', 1}));

    // The links in the order the program opens them: one per wake-up rate, then the probe's.
    std::vector<std::uint32_t> links(ios::WakeUpRates.begin(), ios::WakeUpRates.end());
    links.push_back(9600);
    for (const SimUnit_t* unit : {&first, &second}) {
        const auto lines = unit->TextLines();
        ASSERT_EQ(lines.size(), 8u) << unit->receiver->Transcript().ToText();
        // A pseudo-terminal carries no line rate: the unit reads the rate set when it takes the
        // bytes, and a loaded machine may let it take a sentence only after the program opened a
        // later link. So sentence i is seen at the rate of link i or of a later one, in link order.
        std::size_t link = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(std::string(lines[i].data.begin(), lines[i].data.end()), "$PKRVO,,G\r\n");
            link = std::max(link, i);
            while (link < links.size() && links[link] != lines[i].hostRate)
                ++link;
            EXPECT_LT(link, links.size()) << "sentence " << i << " seen at " << lines[i].hostRate << " out of order\n"
                                          << unit->receiver->Transcript().ToText();
        }
        // Every sentence went out before the product request.
        const auto entries = unit->receiver->Transcript().Entries();
        const auto request = std::find_if(entries.begin(), entries.end(),
                                          [](const sim::Entry_t& e) { return e.dir == sim::Dir_t::FromHost && e.id == 254; });
        ASSERT_NE(request, entries.end());
        EXPECT_EQ(std::count_if(request, entries.end(), [](const sim::Entry_t& e) { return e.note == "text"; }), 0);
        EXPECT_EQ(request->hostRate, 9600u);
    }
}

TEST_F(DiscoveryTest, PortsWithoutAReceiverYieldNothingAndTheScanGoesOn)
{
    SimUnit_t good(Unit("A010 T001", ""));
    sim::PtyTransport_t silent; // a terminal with nobody behind it
    sim::PtyTransport_t held;
    spo::CommFile_t busy;
    busy.Open(held.SlavePath(), 9600, spo::NoParity, 8, spo::OneStopBit, false, false, false, 16384, 4096, 0x11, 0x13,
              256, 256);
    const fs::path plainFile = folder / "not-a-terminal";
    std::ofstream(plainFile).close();

    const std::vector<std::string> ports{"/dev/null", plainFile.string(), (folder / "missing").string(),
                                         held.SlavePath(), silent.SlavePath(), good.path};
    ios::SerialDiscovery_t quick(true, Ports(ports));
    quick.Start();
    const auto records = quick.Wait();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].portName, good.path);

    // A full scan over ports that all fail at once: no sentence reaches a file that is not a
    // terminal, and nothing is found.
    ios::SerialDiscovery_t full(false, Ports({"/dev/null", plainFile.string(), held.SlavePath()}));
    full.Start();
    EXPECT_TRUE(full.Wait().empty());
    EXPECT_NO_THROW(ios::WakeUpNmea(plainFile.string()));
    EXPECT_EQ(fs::file_size(plainFile), 0u);
    // A stopped probe's wake-up ends at once.
    thr::Event_t stop(true, true);
    EXPECT_THROW(ios::WakeUpNmea(silent.SlavePath(), stop), glo::Terminate_t);
}

TEST_F(DiscoveryTest, DestroyingAScanStopsAndJoinsItsProbes)
{
    sim::PtyTransport_t silent;
    SimUnit_t good(Unit("A010 T001", ""));
    for (bool quick : {true, false}) {
        auto scan = std::make_unique<ios::SerialDiscovery_t>(quick, Ports({silent.SlavePath(), good.path}));
        scan->Start();
        scan.reset(); // probes still waiting on the silent port are stopped, then joined
    }
    // The port is free again: every probe closed its link.
    spo::CommFile_t port;
    EXPECT_NO_THROW(port.Open(silent.SlavePath(), 9600, spo::NoParity, 8, spo::OneStopBit, false, false, false, 16384,
                              4096, 0x11, 0x13, 256, 256));
}

} // namespace
