// USB receiver enumeration against simulated receivers: unit-id order and names, one unit id
// twice, receivers left out, their device paths in what is printed, the driver that stops it
// all, and the libusb back-end with nothing listed or nothing attached. Under code page 1252.

#include "iou/IOU_Exception.h"
#include "iou/IOU_Utilities.h"
#include "os/OS_RegistryStore.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Each test gets its own simulated receiver folder. TearDown clears the receivers first, and only
// then the applications whose handlers their scenarios hold.
class EnumerateTest : public ::testing::Test {
protected:
    // Derived fixtures pass a different stem; the folder path, and so every expected port name, is
    // built from it.
    explicit EnumerateTest(const char* stem = "picora-usbenum") : usbFolder(stem) {}
    void TearDown() override
    {
        receivers.clear();
        applications.clear();
    }
    // A receiver at folder/<name> with the given unit id and unit name.
    void Add(const std::string& name, std::uint32_t unitId, const std::string& unitName, sim::UsbSetup_t usb = {})
    {
        // The first test expects an unnamed unit id 9 to be shown as "Trail Unit (Unit ID 9)" and
        // product id 112 to come back through productData, so those results rest on this setup.
        sim::ApplicationSetup_t app;
        app.product = {112, 320, {"Trail Unit Software Version 3.20"}};
        app.protocols = "P000 L001 A010 A600 D600 A601 T001";
        app.unitId = unitId;
        app.unitName = unitName;
        // The unique_ptr keeps each Application_t at a fixed address while the vector grows, so a
        // handler taken from an earlier application is not moved.
        applications.push_back(std::make_unique<sim::Application_t>(app));
        sim::Scenario_t scenario;
        scenario.handlers.push_back(applications.back()->Handler());
        // The transport reports the same unit id as the application behind it.
        usb.unitId = unitId;
        receivers.push_back(std::make_unique<sim::UsbTransport_t>(folder + "/" + name, usb, std::move(scenario)));
        receivers.back()->Start();
    }

    // usbFolder is declared before folder, so it is already built when folder is initialised from
    // its Path().
    const test::UsbSimFolder_t usbFolder;
    const std::string folder = usbFolder.Path();
    std::vector<std::unique_ptr<sim::Application_t>> applications;
    std::vector<std::unique_ptr<sim::UsbTransport_t>> receivers;
};

// Receivers are added as 9, then 7, but the result iterates by ascending unit id, so 7 comes
// first.
TEST_F(EnumerateTest, ReceiversComeInUnitIdOrderWithTheirNames)
{
    Add("a", 9, "");
    Add("b", 7, "Ann's unit");
    const auto found = iou::EnumerateReceivers();
    ASSERT_EQ(found.size(), 2u);
    auto it = found.begin();
    EXPECT_EQ(it->first, 7u);
    EXPECT_EQ(it->second.portName, folder + "/b");
    EXPECT_EQ(it->second.displayName, "Ann's unit");
    ++it;
    EXPECT_EQ(it->first, 9u);
    EXPECT_EQ(it->second.portName, folder + "/a");
    // An empty unit name falls back to a name built from the product text and the unit id.
    EXPECT_EQ(it->second.displayName, "Trail Unit (Unit ID 9)");
    EXPECT_EQ(it->second.productData.GetProductId(), 112);
    EXPECT_TRUE(it->second.protocols.SupportsUnitName());
}

TEST_F(EnumerateTest, OneUnitIdTwiceKeepsTheLaterReceiver)
{
    Add("a", 5, "first");
    Add("b", 5, "second");
    std::vector<std::string> told;
    // Messages given to a callback carry no "Picora: " prefix and no newline; without a callback
    // they go to standard error with both, as the named-folder test checks.
    const auto found = iou::EnumerateReceivers([&](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(found.size(), 1u);
    // Of two receivers with unit id 5, the later one, b, is kept, and a single message names both
    // paths.
    EXPECT_EQ(found.at(5).portName, folder + "/b");
    EXPECT_EQ(found.at(5).displayName, "second");
    EXPECT_EQ(told, std::vector<std::string>{"the USB receivers " + folder + "/a and " + folder +
                                             "/b both have unit id 5; " + folder + "/b is used"});
}

TEST_F(EnumerateTest, SilentReceiversAreLeftOutAndHeldOnesReported)
{
    sim::UsbSetup_t silent;
    silent.answerStart = false;
    // A receiver that never answers the start-up is dropped with no message, so the single message
    // below is about c.
    Add("a", 1, "", silent);
    Add("b", 2, "");
    Add("c", 3, "");
    // Another program holds c.
    int error = 0;
    // held stays open for the whole test, so the enumeration finds c busy.
    const auto held = os::OpenUsbReceiver(folder + "/c", error);
    ASSERT_NE(held, nullptr);
    std::vector<std::string> told;
    const auto found = iou::EnumerateReceivers([&](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, 2u);
    EXPECT_EQ(told, std::vector<std::string>{"the USB receiver " + folder +
                                             "/c cannot be opened: it is busy: another program holds it"});
}

// Receivers in a folder named "Café": their device paths are the system's bytes (UTF-8), and
// what standard error is told names them by those characters.
class EnumerateInNamedFolderTest : public EnumerateTest {
protected:
    EnumerateInNamedFolderTest() : EnumerateTest("picora-usbenum-Caf\xc3\xa9") {}
};

TEST_F(EnumerateInNamedFolderTest, DevicePathsArePrintedAsTheirCharacters)
{
    // This precondition makes sure the path really holds non-ASCII bytes; otherwise the test would
    // prove nothing.
    ASSERT_NE(folder.find("Caf\xc3\xa9"), std::string::npos);
    Add("a", 5, "first");
    Add("b", 5, "second");
    Add("c", 3, "");
    int error = 0;
    const auto held = os::OpenUsbReceiver(folder + "/c", error);
    ASSERT_NE(held, nullptr);
    ::testing::internal::CaptureStderr();
    // With no callback, the messages are written to standard error and captured here.
    const auto found = iou::EnumerateReceivers();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(found.size(), 1u);
    // The path must appear in the output byte for byte, so the printing may not re-encode it.
    EXPECT_NE(printed.find("Picora: the USB receivers " + folder + "/a and " + folder + "/b both have unit id 5; " +
                           folder + "/b is used\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Picora: the USB receiver " + folder +
                           "/c cannot be opened: it is busy: another program holds it\n"),
              std::string::npos)
        << printed;
}

TEST(UsbOpenFailureText, NamesTheReasonAndWhereTheReadmeSaysHowToAllowIt)
{
    // Only a permission error adds the pointer to the README; any other error number gets just the
    // system's text for it.
    EXPECT_EQ(iou::CannotOpenText("usb:1-4", EACCES),
              "the USB receiver usb:1-4 cannot be opened: permission denied (the section \"USB receivers\" of the "
              "README says how to allow it)");
    EXPECT_EQ(iou::CannotOpenText("usb:1-4", ENODEV), "the USB receiver usb:1-4 cannot be opened: No such device");
}

TEST_F(EnumerateTest, NewerDriverStopsTheEnumeration)
{
    sim::UsbSetup_t future;
    future.apiVersion = 2;
    Add("a", 1, "");
    Add("b", 2, "", future);
    // A receiver reporting API version 2 stops the whole enumeration with FutureApi_t, even though
    // receiver a is usable.
    EXPECT_THROW(iou::EnumerateReceivers(), iou::FutureApi_t);
}

TEST_F(EnumerateTest, NothingAttachedIsAnEmptyMap)
{
    // With no receiver in the folder, the enumeration returns an empty map and raises nothing.
    EXPECT_TRUE(iou::EnumerateReceivers().empty());
}

// Without the simulated folder the libusb back-end runs: with no id listed, or with a listed
// id that no attached device has, it finds nothing and raises nothing.
TEST_F(EnumerateTest, LibusbWithNothingListedOrAttachedFindsNothing)
{
    ::unsetenv("PICORA_USB_SIM");
    ::setenv("PICORA_REGISTRY_DIR", folder.c_str(), 1);
    // The listed ids come from the registry store under PICORA_REGISTRY_DIR; before the key
    // exists, the list is empty.
    EXPECT_TRUE(iou::ListedReceiverIds().empty());
    EXPECT_TRUE(iou::EnumerateReceivers().empty());

    auto& store = os::RegistryStore_t::Instance();
    const std::string key = "Software\\Korvel\\UsbReceivers";
    ASSERT_EQ(store.CreateKey(os::Hive_t::LocalMachine, key), 0);
    // The ids are read from value names, not data: "fffe:FFFD" (mixed case) gives {0xfffe,
    // 0xfffd}, and "not an id" is skipped.
    ASSERT_EQ(store.SetValue(os::Hive_t::LocalMachine, key, "fffe:FFFD", os::RegSz, "", 1), 0);
    ASSERT_EQ(store.SetValue(os::Hive_t::LocalMachine, key, "not an id", os::RegSz, "", 1), 0);
    EXPECT_EQ(iou::ListedReceiverIds(), (os::UsbIds_t{{0xfffe, 0xfffd}}));
    // No attached device has the listed id, so libusb finds nothing.
    EXPECT_TRUE(iou::EnumerateReceivers().empty());
    ::unsetenv("PICORA_REGISTRY_DIR");
}

// The vendor and product parts must each be exactly four hex digits, in either case, joined by a
// colon. A three-digit part, a dash, a fifth digit, a "0x" prefix and an empty string are all
// refused.
TEST(UsbIdTest, ReadsOnlyFourHexDigitsColonFourHexDigits)
{
    struct Row_t {
        const char* text;
        bool ok;
        std::uint16_t vendor, product;
    };
    const Row_t rows[] = {{"091e:0003", true, 0x091e, 0x0003}, {"ABCD:ef01", true, 0xabcd, 0xef01},
                          {"91e:0003", false, 0, 0},         {"091e-0003", false, 0, 0},
                          {"091e:00031", false, 0, 0},       {"0x1e:0003", false, 0, 0},
                          {"", false, 0, 0}};
    for (const Row_t& row : rows) {
        std::pair<std::uint16_t, std::uint16_t> id;
        EXPECT_EQ(iou::ParseUsbId(row.text, id), row.ok) << row.text;
        // The output pair is checked only on success; its contents after a refusal are not tested.
        if (row.ok) {
            EXPECT_EQ(id.first, row.vendor) << row.text;
            EXPECT_EQ(id.second, row.product) << row.text;
        }
    }
}

} // namespace
