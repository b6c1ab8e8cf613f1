// Device discovery over simulated receivers on serial ports and USB, a Palm desktop tree, a
// made-up mount table and a status file: every kind in its order with its names, receivers
// whose capability list cannot be read left out, the handheld layers untouched without the
// maker's key, a USB driver too new, a kind whose search fails, and the status file only as a
// plain file; a status document, an error log and a plain document of too many attributes on an
// element or of an encoding the parser refuses.

#include "win/WIN_Drives.h"
#include "gdx/GDX_AvtnCardProgrammer.h"
#include "gdx/GDX_DataCardProgrammer.h"
#include "err/ERR_LogFile.h"
#include "gdx/GDX_DeviceProxy.h"
#include "gdx/GDX_FindDevices.h"
#include "gdx/GDX_Palm.h"
#include "gdx/GDX_PocketPD.h"
#include "gdx/GDX_RemovableMedia.h"
#include "gdx/GDX_SerialGps.h"
#include "gdx/GDX_UsbGps.h"
#include "glo/GLO_StringResource.h"
#include "os/OS_PalmDesktop.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/DcpRig.h"
#include "tests/support/HandheldSim.h"
#include "tests/support/HostFiles.h"
#include "tests/support/PalmDesktopTree.h"
#include "tests/support/RegistryFolder.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UsbSimFolder.h"
#include "tests/xml/XML_EncodingDeclarations.h"
#include "tui/TUI_ProgressView.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"
#include "xml/XML_MarkupBounds.h"
#include "xml/XML_WildcardPtr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Receivers announcing this list are found; those announcing kBrokenList are left out, on USB and
// on serial alike.
const std::string kGoodList = "P000 L001 A010 A100 D108 A907 D908 T001";
// Its A100 lacks the waypoint type the rules ask for.
const std::string kBrokenList = "P000 L001 A010 A907 D908 A100";

// Gives the simulated application a fixed product record, the protocol list as text, and a unit id
// and name. The USB units here get distinct ids, which appear in their device names; the serial
// units get id 0.
sim::ApplicationSetup_t UnitSetup(const std::string& protocols, std::uint32_t unitId, const std::string& unitName = "")
{
    sim::ApplicationSetup_t setup;
    setup.product = {112, 320, {"Trail Unit Software Version 3.20"}};
    setup.protocols = protocols;
    setup.unitId = unitId;
    setup.unitName = unitName;
    return setup;
}

// Runs one simulated receiver behind a pseudo-terminal. path is the slave side, which a test puts
// in m_ports so discovery treats it as a serial port. The receiver is started before the
// constructor returns, so it can answer at once.
struct SerialUnit_t {
    explicit SerialUnit_t(const sim::ApplicationSetup_t& setup) : application(setup)
    {
        sim::Scenario_t scenario;
        scenario.handlers.push_back(application.Handler());
        auto transport = std::make_unique<sim::PtyTransport_t>();
        path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(std::move(scenario), std::move(transport));
        receiver->Start();
    }
    ~SerialUnit_t() { receiver.reset(); }
    // Counts transcript entries noted as "text". A quick scan leaves this at zero; a full scan
    // raises it.
    std::size_t WakeUpLines() const
    {
        return receiver->Transcript().Count([](const sim::Entry_t& e) { return e.note == "text"; });
    }

    // Declared before receiver, so it is built first (its Handler() feeds the scenario) and
    // destroyed after the receiver.
    sim::Application_t application;
    std::string path;
    std::unique_ptr<sim::Receiver_t> receiver;
};

// The USB counterpart of SerialUnit_t. Settings such as apiVersion pass through, and the unit id
// is copied from the application setup so both layers report the same id.
struct UsbUnit_t {
    UsbUnit_t(const std::string& socket, const sim::ApplicationSetup_t& setup, sim::UsbSetup_t usb = {})
        : application(setup)
    {
        sim::Scenario_t scenario;
        scenario.handlers.push_back(application.Handler());
        usb.unitId = setup.unitId;
        transport = std::make_unique<sim::UsbTransport_t>(socket, usb, std::move(scenario));
        transport->Start();
    }
    ~UsbUnit_t() { transport.reset(); }

    sim::Application_t application;
    std::unique_ptr<sim::UsbTransport_t> transport;
};

// The document discovery reads at the proxy description path. displayName becomes the
// DeviceProxy_t's name, as the tests check through GetName.
std::string StatusDocument(const std::string& displayName)
{
    return "<p:PdaStatus xmlns:p=\"http://schemas.korvel.com/xmlschemas/PdaStatus/v1\"><p:ProtocolCapabilities/>"
           "<p:ProductData><p:ProductId>4</p:ProductId><p:SoftwareVersion>3</p:SoftwareVersion>"
           "<p:ProductDescription>Pathfinder Software 1.0</p:ProductDescription></p:ProductData>"
           "<p:UnitId>77</p:UnitId><p:DisplayName>" +
           displayName + "</p:DisplayName></p:PdaStatus>";
}

// Looks up a string resource's text; used to build the expected device names.
std::string Text(std::uint32_t id)
{
    return glo::StringResource_t(id, GLO_HERE).GetText();
}

// Each test gets a made-up drive table with one removable card mounted, a message-box hook that
// records texts instead of showing them, and serial ports taken from m_ports. The status file is
// removed before and after each test, so a leftover one adds no device.
class FindDevicesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::Sandbox("picora-discovery"); }

    void SetUp() override
    {
        // Returning 1 answers any box without blocking; the previous view is kept so that TearDown
        // can restore it.
        m_previousBox = tui::SetMessageBoxView([this](const std::string& text, std::uint32_t, std::uint32_t) {
            m_messages.push_back(text);
            return 1;
        });
        // One removable card, a floppy drive and the system disk.
        const fs::path& root = m_drives.Path();
        // removable reads 0 only for sda, the system disk, and 1 for sdb and fd0. With the mounts
        // below, only the sdb card turns into a RemovableMedia_t device in these tests; the
        // mounted floppy does not.
        for (const char* disk : {"sda", "sdb", "fd0"}) {
            fs::create_directories(root / "sys/class/block" / disk);
            std::ofstream(root / "sys/class/block" / disk / "removable") << (disk[0] == 's' && disk[2] == 'a' ? "0\n" : "1\n");
        }
        std::ofstream(root / "mounts") << "/dev/sda1 / ext4 rw 0 0\n"
                                          "/dev/fd0 /media/floppy vfat rw 0 0\n"
                                          "/dev/sdb /media/ann/card vfat rw 0 0\n";
        // The table reads only the files given under root; fstab and labels are never written
        // here.
        m_environment = std::make_unique<win::DriveTable_t>(root / "mounts", root / "fstab", root / "sys", root / "labels");
        m_sources.drives = m_environment.get();
        // Captures this rather than a copy, so a test can fill m_ports after SetUp and discovery
        // still sees it.
        m_sources.serialPorts = [this] { return m_ports; };
        fs::remove(gdx::ProxyDescriptionPath());
    }
    void TearDown() override
    {
        tui::SetMessageBoxView(m_previousBox);
        fs::remove(gdx::ProxyDescriptionPath());
    }

    // Writes the maker's key with one empty subkey per space-separated name; an empty string
    // leaves only the parent key. Which subkeys exist decides which handheld searches run: "uOrby"
    // enables the desktop users, and "cfOrby" or "OrbyRAPI" the handheld simulator.
    void MarkHandheldSupport(const std::string& keys)
    {
        std::string hive = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel]\n\n";
        std::istringstream names(keys);
        for (std::string key; names >> key;)
            hive += "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\" + key + "]\n\n";
        m_registry.WriteHive(hive, "HKEY_LOCAL_MACHINE");
    }

    std::vector<std::string> Names(const gdx::DeviceVector_t& devices)
    {
        std::vector<std::string> names;
        for (gdx::Device_t* device : devices)
            names.push_back(device->GetName());
        return names;
    }

    // m_environment is declared before m_sources, whose drives pointer refers to it, so it
    // outlives that pointer.
    test::RegistryFolder m_registry;
    test::TempFolder m_drives{"picora-discovery-drives"};
    std::unique_ptr<win::DriveTable_t> m_environment;
    std::vector<std::string> m_ports;
    gdx::DiscoverySources_t m_sources;
    std::vector<std::string> m_messages;
    tui::MessageBoxView_t m_previousBox;
};

// One of each kind is set up. The expected order is USB receivers by unit id, desktop users, the
// working serial port, the data-card programmers numbered, the aviation programmer, the removable
// card, and the proxy: 2 + 4 + 1 + 2 + 1 + 1 + 1 = 12 devices. The broken-list receivers on USB
// and serial give none.
TEST_F(FindDevicesTest, EveryKindInItsOrderWithItsNames)
{
    MarkHandheldSupport("uOrby");
    test::PalmDesktopTree_t palm;
    // Users listed out of order: the devices come in byte order of the names.
    palm.AddUser(0, 11, "beta", "beta");
    // \xE9 is above 0x7F, so this name sorts after the ASCII ones, and "Alpha" comes before
    // "alpha".
    palm.AddUser(1, 12, "\xE9t\xE9", "ete");
    palm.AddUser(2, 13, "Alpha", "Alpha");
    palm.AddUser(3, 14, "alpha", "alpha2");

    test::UsbSimFolder_t usb;
    UsbUnit_t usb9(usb.Socket("a"), UnitSetup(kGoodList, 9, "Nine"));
    UsbUnit_t usbBroken(usb.Socket("b"), UnitSetup(kBrokenList, 5, "Broken"));
    UsbUnit_t usb3(usb.Socket("c"), UnitSetup(kGoodList, 3, "Three"));
    SerialUnit_t serialBroken(UnitSetup(kBrokenList, 0));
    SerialUnit_t serial(UnitSetup(kGoodList, 0));
    m_ports = {serialBroken.path, serial.path};
    std::ofstream(gdx::ProxyDescriptionPath()) << StatusDocument("Pathfinder of Ann");
    // Two card programmers, numbered in the order of their names, and an aviation one alone.
    test::DcpRig_t programmers({0x98, 0xEA, 1, true}, {}, "krvl1200-7");
    programmers.Add("krvl1200-2", {0x98, 0xEA, 1, true});
    programmers.Add("krvl1300-4", {0x98, 0xEA, 1, true});

    gdx::DeviceVector_t devices;
    // true requests the quick scan.
    gdx::FindDevices(devices, true, m_sources);

    const std::string palmName = Text(8402);
    // Printing the names makes a wrong count readable.
    ASSERT_EQ(devices.size(), 12u) << testing::PrintToString(Names(devices));
    EXPECT_EQ(Names(devices), (std::vector<std::string>{
                                  "Trail Unit (Unit ID 3)", "Trail Unit (Unit ID 9)", palmName + " (Alpha)",
                                  palmName + " (alpha)", palmName + " (beta)", palmName + " (\xE9t\xE9)",
                                  "Trail Unit (" + serial.path + ")", Text(8404) + " 1", Text(8404) + " 2",
                                  Text(8414), Text(4123) + " (/media/ann/card)", "Pathfinder of Ann"}));
    EXPECT_NE(dynamic_cast<gdx::UsbGps_t*>(devices[0]), nullptr);
    EXPECT_NE(dynamic_cast<gdx::UsbGps_t*>(devices[1]), nullptr);
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_NE(dynamic_cast<gdx::Palm_t*>(devices[i]), nullptr) << i;
    // Only the good-list port yields a device; the broken-list port comes before it in m_ports and
    // gives none.
    const auto* found = dynamic_cast<gdx::SerialGps_t*>(devices[6]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetPortName(), serial.path);
    const auto* first = dynamic_cast<gdx::DataCardProgrammer_t*>(devices[7]);
    const auto* second = dynamic_cast<gdx::DataCardProgrammer_t*>(devices[8]);
    const auto* aviation = dynamic_cast<gdx::AvtnCardProgrammer_t*>(devices[9]);
    ASSERT_TRUE(first != nullptr && second != nullptr && aviation != nullptr);
    EXPECT_EQ(first->GetDevicePath(), "krvl1200-2");
    EXPECT_EQ(second->GetDevicePath(), "krvl1200-7");
    EXPECT_EQ(aviation->GetDevicePath(), "krvl1300-4");
    const auto* drive = dynamic_cast<gdx::RemovableMedia_t*>(devices[10]);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetDrive(), "/media/ann/card");
    EXPECT_NE(dynamic_cast<gdx::DeviceProxy_t*>(devices[11]), nullptr);
    // A receiver left out for its list raises no message box.
    EXPECT_TRUE(m_messages.empty());
    // A quick scan wakes no receiver from NMEA.
    EXPECT_EQ(serial.WakeUpLines(), 0u);
}

// One programmer alone bears the kind's name unnumbered, whatever the number in its own name.
TEST_F(FindDevicesTest, OneCardProgrammerIsNotNumbered)
{
    // A single programmer takes the kind's text alone, even though its own name ends in 5; the
    // removable card follows it.
    test::DcpRig_t programmer({0x98, 0xEA, 1, true}, {}, "krvl1200-5");
    gdx::DeviceVector_t devices;
    gdx::FindDevices(devices, true, m_sources);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->GetName(), Text(8404));
    EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[1]), nullptr);
}

TEST_F(FindDevicesTest, AFullScanDiffersOnlyInTheSerialScan)
{
    SerialUnit_t serial(UnitSetup(kGoodList, 0));
    m_ports = {serial.path};
    gdx::DeviceVector_t devices;
    // false requests the full scan, which sends text lines to the serial receiver before finding
    // it. The devices found match the quick scan's.
    gdx::FindDevices(devices, false, m_sources);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(dynamic_cast<gdx::SerialGps_t*>(devices[0]), nullptr);
    EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[1]), nullptr);
    EXPECT_GT(serial.WakeUpLines(), 0u);
}

// With no subkeys, or only the other two, the desktop-user search loads no conduit manager, as the
// unchanged load count shows.
TEST_F(FindDevicesTest, WithoutTheMakersMarkNoHandheldLayerIsTouched)
{
    test::PalmDesktopTree_t palm;
    palm.AddUser(0, 11, "beta", "beta");
    const unsigned loads = os::palm::LoadsSoFar(os::palm::Library_t::ConduitManager);
    for (const char* keys : {"", "cfOrby OrbyRAPI"}) {
        MarkHandheldSupport(keys);
        gdx::DeviceVector_t devices;
        gdx::FindDevices(devices, true, m_sources);
        ASSERT_EQ(devices.size(), 1u) << keys;
        EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[0]), nullptr);
        EXPECT_EQ(os::palm::LoadsSoFar(os::palm::Library_t::ConduitManager), loads) << keys;
    }
    // With the mark but without the desktop's libraries there is no Palm handheld either.
    MarkHandheldSupport("uOrby");
    // Removing the library from the desktop tree leaves no handheld user, even with the key
    // present.
    palm.Remove("CondMgr.dll");
    gdx::DeviceVector_t devices;
    gdx::FindDevices(devices, true, m_sources);
    EXPECT_EQ(devices.size(), 1u);
}

// The simulated handheld is named by its config's description and listed between the desktop users
// and the serial receiver.
TEST_F(FindDevicesTest, APocketPcHandheldIsFoundAfterThePalmHandhelds)
{
    test::PalmDesktopTree_t palm;
    palm.AddUser(0, 11, "beta", "beta");
    SerialUnit_t serial(UnitSetup(kGoodList, 0));
    m_ports = {serial.path};
    test::HandheldSim handheld;
    handheld.Config("description Trail Pilot\n");
    // Either mark will do; without one the handheld is never asked.
    for (const char* keys : {"uOrby cfOrby", "uOrby OrbyRAPI"}) {
        MarkHandheldSupport(keys);
        gdx::DeviceVector_t devices;
        gdx::FindDevices(devices, true, m_sources);
        ASSERT_EQ(devices.size(), 4u) << keys << testing::PrintToString(Names(devices));
        EXPECT_NE(dynamic_cast<gdx::Palm_t*>(devices[0]), nullptr);
        EXPECT_NE(dynamic_cast<gdx::PocketPD_t*>(devices[1]), nullptr);
        EXPECT_EQ(devices[1]->GetName(), "Trail Pilot");
        EXPECT_NE(dynamic_cast<gdx::SerialGps_t*>(devices[2]), nullptr);
    }
    MarkHandheldSupport("uOrby");
    // With only "uOrby" the simulator is never started, and no message is shown.
    const int started = handheld.Counts()["started"];
    gdx::DeviceVector_t devices;
    gdx::FindDevices(devices, true, m_sources);
    EXPECT_EQ(devices.size(), 3u);
    EXPECT_EQ(handheld.Counts()["started"], started);
    EXPECT_TRUE(m_messages.empty());
    // Every session started in the earlier rounds has been ended.
    EXPECT_TRUE(handheld.AllEnded());
}

// Only a handheld of another version causes a message, which names the handheld and the program. A
// refused connection, a missing library and a failing call are silent, and no handheld is listed.
TEST_F(FindDevicesTest, APocketPcOfAnotherVersionIsToldAFailingOneIsNot)
{
    MarkHandheldSupport("cfOrby");
    test::HandheldSim handheld;
    struct Case {
        const char* config;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"version 120\ndescription Trail Pilot\n",
         {glo::StringResource_t(8215, GLO_HERE).Format(std::vector<std::string>{"Trail Pilot", "Picora"}, GLO_HERE)}},
        {"connect refuse\n", {}},
        {"missing-library\n", {}},
        {"fail GetUnitInfo 1064\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        handheld.Config(c.config);
        // Cleared on each round, so every case compares only its own messages.
        m_messages.clear();
        gdx::DeviceVector_t devices;
        gdx::FindDevices(devices, true, m_sources);
        ASSERT_EQ(devices.size(), 1u) << "the drive is still found";
        EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[0]), nullptr);
        EXPECT_EQ(m_messages, c.messages);
    }
    EXPECT_TRUE(handheld.AllEnded());
}

// A USB driver reporting API version 2 raises one message and gives no device, while the serial
// and drive searches still run.
TEST_F(FindDevicesTest, ADriverTooNewIsToldAndTheOtherKindsAreStillFound)
{
    test::UsbSimFolder_t usb;
    sim::UsbSetup_t future;
    future.apiVersion = 2;
    UsbUnit_t newer(usb.Socket("a"), UnitSetup(kGoodList, 4), future);
    SerialUnit_t serial(UnitSetup(kGoodList, 0));
    m_ports = {serial.path};
    gdx::DeviceVector_t devices;
    gdx::FindDevices(devices, true, m_sources);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], glo::StringResource_t(5831, GLO_HERE).Format("Picora", GLO_HERE));
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(dynamic_cast<gdx::SerialGps_t*>(devices[0]), nullptr);
    EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[1]), nullptr);

    // The preselection's search alone says so too.
    gdx::DeviceVector_t usbOnly;
    // The USB search called on its own shows the same message again and finds nothing.
    gdx::FindUsbReceivers(usbOnly);
    EXPECT_TRUE(usbOnly.empty());
    EXPECT_EQ(m_messages.size(), 2u);
}

TEST_F(FindDevicesTest, AKindWhoseSearchFailsIsReportedAndTheNextKindSearched)
{
    // Makes the serial kind's search fail. The failure ends up in the error log instead of
    // stopping discovery, so the drive and the proxy are still found in their usual order.
    m_sources.serialPorts = []() -> std::vector<std::string> {
        throw glo::CommunicationsError_t("Ports", 9, "the port list broke");
    };
    std::ofstream(gdx::ProxyDescriptionPath()) << StatusDocument("Pathfinder");
    gdx::DeviceVector_t devices;
    gdx::FindDevices(devices, true, m_sources);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_NE(dynamic_cast<gdx::RemovableMedia_t*>(devices[0]), nullptr);
    EXPECT_NE(dynamic_cast<gdx::DeviceProxy_t*>(devices[1]), nullptr);
    EXPECT_NE(test::ReadHostFile(err::LogFilePath()).find("the port list broke"), std::string::npos);
}

// Only a regular file at the proxy path offers a device: a symbolic link to a valid document, a
// named pipe and a directory give none. A regular file that is no status document is still
// offered, but naming it throws.
TEST_F(FindDevicesTest, TheStatusFileCountsOnlyAsAPlainFile)
{
    const fs::path& path = gdx::ProxyDescriptionPath();
    test::TempFolder elsewhere{"picora-discovery-status"};
    std::ofstream(elsewhere / "real.xml") << StatusDocument("Pathfinder");
    struct Case_t {
        const char* name;
        std::function<void()> make;
        bool found;
    };
    const Case_t cases[] = {
        {"a link to a status document", [&] { fs::create_symlink(elsewhere / "real.xml", path); }, false},
        // A reader would wait forever for a writer of the pipe.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false},
        {"a folder", [&] { fs::create_directory(path); }, false},
        {"a file that is no status document", [&] { std::ofstream(path) << "<nothing/>"; }, true},
    };
    for (const Case_t& c : cases) {
        // remove_all also clears a directory left by the previous case.
        fs::remove_all(path);
        c.make();
        gdx::DeviceVector_t devices;
        gdx::FindDevices(devices, true, m_sources);
        ASSERT_EQ(devices.size(), c.found ? 2u : 1u) << c.name;
        if (c.found) {
            // Offered, and left out of a list by the name it cannot tell.
            EXPECT_THROW(devices.back()->GetName(), glo::CommunicationsError_t) << c.name;
        }
    }
    fs::remove_all(path);
}

// An element of more attributes than any document the program reads holds is refused before the
// document is parsed, a declaration of an encoding the parser refuses is refused by the parser (one
// ending in s390 before it, as the parser refuses one it has no converter for), and each reader
// handles the document as any other it refuses: the handheld it describes cannot be named (the
// search goes on), the error log is set aside and started anew, a plain document raises the
// reader's error. An element of as many as the bound is read.
TEST_F(FindDevicesTest, TooManyAttributesOrAnEncodingTheParserRefusesIsRefusedAsEachReaderRefusesADocument)
{
    // `count` attributes on an element of another namespace, its declaration counted.
    const auto element = [](std::size_t count) {
        // count includes the xmlns:x declaration, so an element built with count n carries n - 1
        // further attributes.
        std::string text = "<x:Extension xmlns:x=\"urn:example:other\"";
        for (std::size_t i = 1; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"\"";
        return text + "/>";
    };
    struct Reader_t {
        const char* name;
        // The reader's document with the element where its schema lets an unknown one stand.
        std::function<std::string(const std::string& element)> document;
        // `refusal`: what the failure says; empty where the document is read.
        std::function<void(const std::string& text, const std::string& refusal)> read;
    };
    const Reader_t readers[] = {
        {"status document",
         [](const std::string& unknown) {
             std::string text = StatusDocument("Pathfinder");
             return text.insert(text.find("<p:UnitId>"), unknown);
         },
         [&](const std::string& text, const std::string& refusal) {
             // The proxy is listed either way. When the document is refused, GetName throws a
             // CommunicationsError_t whose text holds the refusal.
             const bool refused = !refusal.empty();
             test::WriteHostFile(gdx::ProxyDescriptionPath(), text);
             gdx::DeviceVector_t devices;
             gdx::FindDevices(devices, true, m_sources);
             ASSERT_EQ(devices.size(), 2u);
             if (!refused) {
                 EXPECT_EQ(devices.back()->GetName(), "Pathfinder");
                 return;
             }
             try {
                 devices.back()->GetName();
                 ADD_FAILURE() << "the handheld was named";
             } catch (const glo::CommunicationsError_t& failure) {
                 EXPECT_NE(std::string(failure.what()).find(refusal), std::string::npos) << failure.what();
             }
         }},
        {"error log",
         [](const std::string& unknown) {
             return "<ErrorReport xmlns=\"http://schemas.korvel.com/xmlschemas/ApplicationErrors/v1\"><Error>"
                    "<Exception><SourceCodeLocation><SourceFileName>A</SourceFileName>"
                    "<SourceFileLine>1</SourceFileLine></SourceCodeLocation><Extra>" +
                    unknown +
                    "</Extra></Exception><Application><Name>P</Name><Build><Version><VersionMajor>2</VersionMajor>"
                    "<VersionMinor>3</VersionMinor><BuildMajor>0</BuildMajor><BuildMinor>0</BuildMinor></Version>"
                    "<Type>Release</Type><Time>t</Time><Builder>K</Builder></Build><LanguageID>1</LanguageID>"
                    "<PartNumber>071-R5823-04</PartNumber></Application><Computer><OperatingSystem>L</OperatingSystem>"
                    "<Processor>x</Processor><RamSize>1</RamSize></Computer><Time>2005-03-16T13:23:42Z</Time></Error>"
                    "</ErrorReport>";
         },
         [](const std::string& text, const std::string& refusal) {
             const bool refused = !refusal.empty();
             // Emptying the folder first keeps files from earlier rounds out of the set-aside
             // check.
             fs::create_directories(err::LogFolderPath());
             for (const auto& entry : fs::directory_iterator(err::LogFolderPath()))
                 fs::remove(entry.path());
             test::WriteHostFile(err::LogFilePath(), text);
             err::LogFile_t log;
             // A refused log has no document, and its bytes are moved to a file named with the
             // ErrorReport.xml.invalid- prefix, leaving nothing at the log path. An accepted log
             // has no set-aside path.
             EXPECT_EQ(log.GetDocument() == nullptr, refused);
             ASSERT_EQ(log.GetSetAsidePath().empty(), !refused);
             if (refused) {
                 EXPECT_EQ(log.GetSetAsidePath().filename().string().rfind("ErrorReport.xml.invalid-", 0), 0u);
                 EXPECT_EQ(test::ReadHostFile(log.GetSetAsidePath()), text);
                 EXPECT_FALSE(fs::exists(err::LogFilePath()));
             }
         }},
        {"plain document", [](const std::string& unknown) { return unknown; },
         [&](const std::string& text, const std::string& refusal) {
             // A refusal surfaces as xml::Exception_t whose text begins "Fatal Error: " and
             // contains the expected phrase.
             const bool refused = !refusal.empty();
             try {
                 xml::IStringStream_t stream(text, {});
                 xml::WildcardPtr_t document;
                 document.ReadFrom(stream);
                 EXPECT_FALSE(refused) << "read";
             } catch (const xml::Exception_t& failure) {
                 EXPECT_TRUE(refused) << failure.what();
                 EXPECT_EQ(std::string(failure.what()).rfind("Fatal Error: ", 0), 0u) << failure.what();
                 EXPECT_NE(std::string(failure.what()).find(refusal), std::string::npos) << failure.what();
             }
         }},
    };
    struct Input_t {
        std::string name;
        std::size_t attributes;
        std::string (*declared)(const std::string& document);
        std::string refusal;
    };
    // Exactly MaxAttributes is read by every reader, while one more is refused with a message
    // naming the bound. The refused declarations are added at MaxAttributes, so only their
    // encoding causes the refusal.
    std::vector<Input_t> inputs = {
        {std::to_string(xml::MaxAttributes) + " attributes", xml::MaxAttributes,
         [](const std::string& document) { return document; }, ""},
        {std::to_string(xml::MaxAttributes + 1) + " attributes", xml::MaxAttributes + 1,
         [](const std::string& document) { return document; },
         "element with more than " + std::to_string(xml::MaxAttributes) + " attributes"},
    };
    for (const xmltest::RefusedDeclaration_t& declaration : xmltest::RefusedDeclarations())
        inputs.push_back({declaration.name, xml::MaxAttributes, declaration.document, declaration.message});
    for (const Reader_t& reader : readers) {
        for (const Input_t& input : inputs) {
            SCOPED_TRACE(std::string(reader.name) + " with " + input.name);
            // Builds the element, places it in the reader's document, then lets the input rewrite
            // the declaration before reading.
            reader.read(input.declared(reader.document(element(input.attributes))), input.refusal);
        }
    }
    // Removes what the readers wrote, so later tests see no status file and a fresh log folder.
    fs::remove(gdx::ProxyDescriptionPath());
    fs::remove_all(err::LogFolderPath());
}

// One programmer gives the bare kind text, n above one appends 1 to n, and zero gives an empty
// list.
TEST(ProgrammerNames, OneAloneIsUnnumberedSeveralCountFromOne)
{
    const std::string kind = Text(gdx::DataCardProgrammerString);
    EXPECT_EQ(gdx::ProgrammerNames(1, gdx::DataCardProgrammerString), std::vector<std::string>{kind});
    EXPECT_EQ(gdx::ProgrammerNames(2, gdx::DataCardProgrammerString),
              (std::vector<std::string>{kind + " 1", kind + " 2"}));
    EXPECT_EQ(gdx::ProgrammerNames(3, gdx::AvtnCardProgrammerString).back(), Text(8414) + " 3");
    EXPECT_TRUE(gdx::ProgrammerNames(0, gdx::DataCardProgrammerString).empty());
}

} // namespace
