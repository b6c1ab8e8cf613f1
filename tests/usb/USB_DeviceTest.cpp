// The programmer's driver requests and command set against the simulated programmer.

#include "tests/support/DcpRig.h"
#include "tests/support/Eventually.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RegistryFolder.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_EzUsbDevice.h"
#include "usb/USB_Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = sim::dcp::LogEntry_t::Kind_t;

// Keeps only the vendor-request entries of the programmer's log, in the order they were logged, so
// a test can index requests without pipe transfers in between.
std::vector<sim::dcp::LogEntry_t> VendorLog(sim::dcp::Programmer_t& programmer)
{
    std::vector<sim::dcp::LogEntry_t> vendor;
    for (const auto& entry : programmer.Log())
        if (entry.kind == Kind::Vendor)
            vendor.push_back(entry);
    return vendor;
}

// Builds a fault set with only waitingTransferAt given; the tests pass 1 or 2 so that that
// transfer waits in the programmer unanswered, which the log shows as a refused entry.
sim::dcp::CardFaults_t Waiting(std::uint64_t at)
{
    sim::dcp::CardFaults_t faults;
    faults.waitingTransferAt = at;
    return faults;
}

// Builds a fault set with only refuseRequestAt given; with 1 the next request after the faults are
// set fails, so tests call SetFaults again before each failure they expect.
sim::dcp::CardFaults_t Refusing(std::uint64_t at)
{
    sim::dcp::CardFaults_t faults;
    faults.refuseRequestAt = at;
    return faults;
}

// Runs f and returns the code carried by an EzUsbDeviceError_t it throws, or 0 when f returns
// normally; other exceptions reach the test. The expected codes are errno values such as ENOENT,
// none of them 0.
std::uint32_t ErrorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const usb::EzUsbDeviceError_t& e) {
        return e.GetCode();
    }
    return 0;
}

// The rig starts with krvl1200-2 and three more are added; the plain file krvl1200-7 has a fitting
// name but does not open, so it is left out. krvl1200 names make the data-card list and krvl1300
// names the other, each in the order shown.
TEST(DiscoveryTest, FindsTheProgrammersThatOpenInNumberOrder)
{
    test::DcpRig_t rig({}, {}, "krvl1200-2");
    rig.Add("krvl1200-0", {});
    rig.Add("krvl1200-31", {});
    rig.Add("krvl1300-4", {});
    std::ofstream(rig.Folder() + "/krvl1200-7"); // a file that is no programmer
    EXPECT_EQ(usb::FindDataCardProgrammers(rig.abort),
              (std::vector<std::string>{"krvl1200-0", "krvl1200-2", "krvl1200-31"}));
    EXPECT_EQ(usb::FindAvtnCardProgrammers(rig.abort), (std::vector<std::string>{"krvl1300-4"}));
    // An unplugged programmer no longer opens, so the next search drops it.
    rig.Programmer("krvl1200-0").Unplug();
    EXPECT_EQ(usb::FindDataCardProgrammers(rig.abort), (std::vector<std::string>{"krvl1200-2", "krvl1200-31"}));
}

TEST(DiscoveryTest, ListsNoRealProgrammerWhenNoneIsListed)
{
    // A fresh registry folder, and the simulator variable is removed next, so only registry-listed
    // programmers count; with none listed, every list is empty and an open fails with ENOENT.
    const test::RegistryFolder registry;
    ::unsetenv("PICORA_DCP_SIM");
    thr::Event_t abort(true, false);
    EXPECT_TRUE(usb::ListedProgrammerIds(usb::DataCardProgrammerPrefix).empty());
    EXPECT_TRUE(usb::FindDataCardProgrammers(abort).empty());
    EXPECT_TRUE(usb::FindAvtnCardProgrammers(abort).empty());
    EXPECT_EQ(ErrorCode([&] { usb::EzUsbDevice_t device(abort, "krvl1200-0"); }), static_cast<std::uint32_t>(ENOENT));

    // The hive lists one valid id and one malformed name under the data-card key and one id under
    // the other key; the malformed name is skipped and the hex digits become vendor and product
    // numbers.
    test::WriteHostFile(registry.HiveFile("HKEY_LOCAL_MACHINE"),
                        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Korvel\\DataCardProgrammers]\n"
                        "\"0547:2131\"=\"\"\n\"not an id\"=\"\"\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Korvel\\AvtnCardProgrammers]\n\"1234:ABCD\"=\"\"\n");
    // Only the family part of the name picks the key: krvl1200-3 was never registered, yet it
    // returns the data-card ids.
    EXPECT_EQ(usb::ListedProgrammerIds("krvl1200-3"), (os::UsbIds_t{{0x0547, 0x2131}}));
    EXPECT_EQ(usb::ListedProgrammerIds("krvl1300-0"), (os::UsbIds_t{{0x1234, 0xABCD}}));
}

TEST(DriverRequestTest, ProgrammersThatCannotBeOpened)
{
    test::DcpRig_t rig;
    // A number nobody serves and a name that climbs out of the folder both fail as ENOENT.
    EXPECT_EQ(ErrorCode([&] { usb::EzUsbDevice_t device(rig.abort, "krvl1200-5"); }), static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(ErrorCode([&] { usb::EzUsbDevice_t device(rig.abort, "../krvl1200-0"); }), static_cast<std::uint32_t>(ENOENT));

    // Another program holding the programmer.
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Another process's hold is played by a raw connection to the programmer's socket in the rig
    // folder.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = rig.Folder() + "/" + rig.Name();
    // size()+1 copies the terminating NUL along with the path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Send "C" and wait for the one-byte reply, so the hold is in place before the open below,
    // which then fails with EBUSY instead of racing it.
    ASSERT_EQ(::write(other, "C", 1), 1);
    char accepted = 0;
    ASSERT_EQ(::read(other, &accepted, 1), 1);
    EXPECT_EQ(ErrorCode([&] { usb::EzUsbDevice_t device(rig.abort, rig.Name()); }), static_cast<std::uint32_t>(EBUSY));
    ::close(other);
    // Once the other connection closes, the programmer opens again; the temporary device closes at
    // once.
    EXPECT_NO_THROW(usb::EzUsbDevice_t(rig.abort, rig.Name()));
}

TEST(DriverRequestTest, TwoOpensInOneProcessShareTheProgrammer)
{
    // Two devices on one name in this process share one session: both read the same identity, its
    // last byte 1 coming from the rig's true, and the programmer counts one session.
    test::DcpRig_t rig({0x98, 0x75, 2, true});
    usb::DataCardDevice_t first(rig.abort, rig.Name());
    usb::DataCardDevice_t second(rig.abort, rig.Name());
    EXPECT_EQ(first.ReadCardId(), (usb::CardId_t{0x98, 0x75, 2, 1}));
    EXPECT_EQ(second.ReadCardId(), (usb::CardId_t{0x98, 0x75, 2, 1}));
    EXPECT_EQ(rig.Programmer().Sessions(), 1u);
}

TEST(DriverRequestTest, AStopAfterASuccessfulRequestIsAStop)
{
    // The stop is set after the open, so EndRead is still sent and served without refusal, yet the
    // call throws Terminate_t.
    test::DcpRig_t rig;
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    rig.abort.Set();
    EXPECT_THROW(device.EndRead(), glo::Terminate_t);
    const auto log = VendorLog(rig.Programmer());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, usb::RequestEndRead);
    EXPECT_FALSE(log[0].refused);
}

// A transfer the programmer never serves ends when another handle aborts its pipe: as a stop
// when the owner asked for one, else as the driver's failure.
TEST(DriverRequestTest, AWaitingTransferEndsWhenASecondOpenAbortsThePipes)
{
    // Runs once with the owner's stop set before the pipe abort, expecting "stop", and once
    // without, expecting ECANCELED.
    for (const bool stop : {true, false}) {
        // Waiting(1) holds the first transfer, the read below, in the programmer.
        test::DcpRig_t rig({}, Waiting(1));
        usb::DataCardDevice_t worker(rig.abort, rig.Name());
        auto read = std::async(std::launch::async, [&] {
            std::uint8_t buffer[12];
            std::uint32_t got = 0;
            try {
                worker.ReadPipe(buffer, sizeof buffer, got);
            } catch (const glo::Terminate_t&) {
                return std::string("stop");
            } catch (const usb::EzUsbDeviceError_t& e) {
                return std::to_string(e.GetCode());
            }
            return std::string("served");
        });
        // The abort must come while the read waits in the programmer, not before it gets there.
        const auto waiting = [&] {
            // The held read shows in the log as a Read entry marked refused.
            for (const auto& entry : rig.Programmer().Log())
                if (entry.kind == Kind::Read && entry.refused)
                    return true;
            return false;
        };
        ASSERT_TRUE(test::Eventually(waiting, std::chrono::seconds(60)));
        // The read must still be pending when the abort comes.
        EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        if (stop)
            rig.abort.Set();
        // The monitor has its own stop event, never set, and a second handle on the same
        // programmer; its AbortPipes ends the worker's pending read.
        thr::Event_t monitorStop(true, false);
        usb::DataCardDevice_t monitor(monitorStop, rig.Name());
        monitor.AbortPipes();
        ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(read.get(), stop ? "stop" : std::to_string(ECANCELED));
        // The programmer stays usable: the late answer is not taken for the next one.
        rig.abort.Reset();
        EXPECT_EQ(worker.ReadCardId()[3], 1);
        // Nor does the abort reach the transfers begun after it.
        for (int i = 0; i < 2; ++i) {
            std::uint8_t buffer[12];
            std::uint32_t got = 99;
            EXPECT_NO_THROW(worker.ReadPipe(buffer, sizeof buffer, got));
            EXPECT_EQ(got, 0u);
        }
    }
}

TEST(DriverRequestTest, ARequestThatFailsWhileStoppingIsAStop)
{
    // Refusing(1) refuses the first request, the EndWrite below; with the stop set the failure
    // surfaces as Terminate_t, without it as EPIPE.
    test::DcpRig_t rig({}, Refusing(1));
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    rig.abort.Set();
    EXPECT_THROW(device.EndWrite(), glo::Terminate_t);
    rig.abort.Reset();
    // The refusal is set anew so the second EndWrite meets one too.
    rig.Programmer().SetFaults(Refusing(1));
    EXPECT_EQ(ErrorCode([&] { device.EndWrite(); }), static_cast<std::uint32_t>(EPIPE));
}

TEST(DriverRequestTest, AFailedInRequestDescribesItself)
{
    // A refused in-request throws an error whose text starts with a fixed prefix and lists device
    // name, handle state, request, a hex dump of the buffer, its size, value and index, all in hex
    // without 0x: 0x99 shows as 99, 0x20 bytes as 20, the first byte 0xAB as ab.
    test::DcpRig_t rig({}, Refusing(1));
    usb::EzUsbDevice_t device(rig.abort, rig.Name());
    std::uint8_t buffer[0x20] = {0xAB};
    try {
        device.VendorRequestIn(0x99, buffer, sizeof buffer, 0x1234, 0xABCD);
        FAIL();
    } catch (const usb::EzUsbDeviceError_t& e) {
        const std::string text = e.what();
        // rfind at position 0 is a starts-with test.
        EXPECT_EQ(text.rfind("Windows Error Code: ", 0), 0u) << text;
        EXPECT_NE(text.find("\nDevice Name: krvl1200-0\nHandle: Valid\nRequest: 99\nBuffer: \n0000: ab 00"),
                  std::string::npos)
            << text;
        const std::string end = "Buffer Size: 20\nValue: 1234\nIndex: abcd";
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
    // A refused out-request's text carries no Device Name line.
    rig.Programmer().SetFaults(Refusing(1));
    try {
        device.VendorRequestOut(0x86, buffer, 4, 0, 0);
        FAIL();
    } catch (const usb::EzUsbDeviceError_t& e) {
        EXPECT_EQ(std::string(e.what()).find("Device Name"), std::string::npos);
    }
}

TEST(CommandSetTest, SetUpBlocksAreBigEndian)
{
    // Set-up blocks carry their numbers big-endian. StartRead(1, 0x4200, 3, 512, true) becomes 01
    // 03, then 00 00 42 00, then 512 as 00 00 02 00; with false the first byte of that last word
    // is 80. EraseBlocks(0, 0x8000, 2, 3, 0x4000) becomes 00 02, then 0x8000, 3 and 0x4000 as four
    // bytes each.
    test::DcpRig_t rig({0x98, 0x75, 2, true});
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    device.StartRead(1, 0x4200, 3, 512, true);
    device.EndRead();
    device.StartRead(0, 0x200, 3, 512, false);
    device.StartWrite(1, 0x1FFFE00, 3, 512);
    device.EndWrite();
    device.EraseBlocks(0, 0x8000, 2, 3, 0x4000);
    EXPECT_EQ(device.ReadCardId(), (usb::CardId_t{0x98, 0x75, 2, 1}));
    const auto log = VendorLog(rig.Programmer());
    // Seven requests in call order: 129 StartRead, 131 EndRead with no data, 129 again, 134
    // StartWrite, 135 EndWrite, 133 EraseBlocks, and 130 reading the 4-byte identity.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].request, 129);
    EXPECT_EQ(log[0].data, (Bytes{0x01, 0x03, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(log[1].request, 131);
    EXPECT_TRUE(log[1].data.empty());
    EXPECT_EQ(log[2].data, (Bytes{0x00, 0x03, 0x00, 0x00, 0x02, 0x00, 0x80, 0x00, 0x02, 0x00}));
    EXPECT_EQ(log[3].request, 134);
    EXPECT_EQ(log[3].data, (Bytes{0x01, 0x03, 0x01, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x00}));
    EXPECT_EQ(log[4].request, 135);
    EXPECT_EQ(log[5].request, 133);
    EXPECT_EQ(log[5].data,
              (Bytes{0x00, 0x02, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x40, 0x00}));
    EXPECT_EQ(log[6].request, 130);
    EXPECT_TRUE(log[6].in);
    EXPECT_EQ(log[6].size, 4u);
    for (const auto& entry : log)
        EXPECT_FALSE(entry.refused) << int(entry.request);
}

TEST(CommandSetTest, MisalignedSetUpsAreRefusedBeforeAnythingIsSent)
{
    // Offsets 0x201 and 0x100 are not multiples of the 512 given, and 0x200 is not a multiple of
    // the 0x4000 given to the erase; each throws before any request goes out, so the log stays
    // empty.
    test::DcpRig_t rig({0x98, 0x75, 1, true});
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    EXPECT_THROW(device.StartRead(0, 0x201, 3, 512, true), glo::Exception_t);
    EXPECT_THROW(device.StartWrite(0, 0x100, 3, 512), glo::Exception_t);
    EXPECT_THROW(device.EraseBlocks(0, 0x200, 2, 1, 0x4000), glo::Exception_t);
    EXPECT_TRUE(rig.Programmer().Log().empty());
}

TEST(CommandSetTest, EraseStatusesAreCheckedInOrder)
{
    // Only the four leading tag bytes together with the numbers asked for match: (0, 1) matches,
    // while (0, 0) and (1, 1) do not.
    const std::uint8_t status[12] = {0x42, 0x6C, 0x4B, 0x65, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_TRUE(usb::IsEraseStatus(status, 0, 1));
    EXPECT_FALSE(usb::IsEraseStatus(status, 0, 0));
    EXPECT_FALSE(usb::IsEraseStatus(status, 1, 1));
    for (std::size_t i = 0; i < 4; ++i) { // any other tag
        std::uint8_t other[12];
        std::copy(status, status + 12, other);
        // Flipping bit 0x20 of any one tag byte makes another tag, which must not match.
        other[i] ^= 0x20;
        EXPECT_FALSE(usb::IsEraseStatus(other, 0, 1)) << "tag byte " << i;
    }

    test::DcpRig_t rig({0x98, 0x75, 2, true});
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    // Two blocks erased on chip 1 leave statuses with ordinals 0 and 1. Each check takes one
    // status whether or not it matches, so the repeated check fails, the next erase's chip-1
    // status fails a chip-0 check, and then none is left.
    device.EraseBlocks(1, 0x4000, 2, 2, 0x4000);
    EXPECT_NO_THROW(device.CheckEraseStatus(1, 0));
    EXPECT_THROW(device.CheckEraseStatus(1, 0), glo::Exception_t); // the second is ordinal 1
    device.EraseBlocks(1, 0, 2, 1, 0x4000);
    EXPECT_THROW(device.CheckEraseStatus(0, 0), glo::Exception_t); // another chip's
    // Nothing waiting: the programmer gives no bytes.
    try {
        device.CheckEraseStatus(0, 0);
        FAIL();
    } catch (const usb::Exception_t& e) {
        EXPECT_STREQ(e.what(), "Erase status of 0 bytes, 12 expected");
    }
}

TEST(CommandSetTest, AnIdentityOfFewerBytesIsAFailure)
{
    test::DcpRig_t rig;
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    std::uint8_t two[2];
    // A 2-byte buffer is accepted as a raw request and returns 2, but ReadCardId fails when the
    // refused programmer answers short.
    EXPECT_EQ(device.VendorRequestIn(usb::RequestCardId, two, sizeof two, 0, 0), 2u);
    // A programmer that answers short.
    rig.Programmer().SetFaults(Refusing(1));
    EXPECT_THROW(device.ReadCardId(), usb::EzUsbDeviceError_t);
}

TEST(CommandSetTest, AProgrammerThatGoesAwayIsGone)
{
    test::DcpRig_t rig;
    usb::DataCardDevice_t device(rig.abort, rig.Name());
    // After unplugging, the identity read fails with ENODEV and the pipe read with some nonzero
    // code; after replugging, a fresh open reads the default rig card's device byte 0xEA.
    rig.Programmer().Unplug();
    EXPECT_EQ(ErrorCode([&] { device.ReadCardId(); }), static_cast<std::uint32_t>(ENODEV));
    std::uint8_t bytes[16];
    std::uint32_t got = 0;
    EXPECT_NE(ErrorCode([&] { device.ReadPipe(bytes, sizeof bytes, got); }), 0u);
    rig.Programmer().Replug();
    usb::DataCardDevice_t again(rig.abort, rig.Name());
    EXPECT_EQ(again.ReadCardId()[1], 0xEA);
}

} // namespace
