// The USB link against the simulated receiver behind the simulated USB back-end: the start-up
// exchange and its faults, how writes are cut into pieces and ended, reading queued packets,
// the abort event, malformed packets from the receiver, disconnects, and that a closed link
// leaves no thread or descriptor behind.

#include "iou/IOU_UsbLink.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/Eventually.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes UsbPacket(std::uint8_t type, std::uint16_t id, std::uint32_t size, const Bytes& data)
{
    Bytes p{type, 0, 0, 0, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), 0, 0};
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

Bytes Pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

// The receiver runs in this process: its side of a closed connection goes a moment later.
bool DescriptorsBackTo(std::size_t count)
{
    return test::Eventually([count] { return test::OpenDescriptors() == count; });
}

class UsbLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        link.reset();
        receiver.reset();
    }
    void StartReceiver(sim::UsbSetup_t setup = {})
    {
        setup.unitId = setup.unitId == 0 ? 7 : setup.unitId;
        receiver = std::make_unique<sim::UsbTransport_t>(folder + "/r0", std::move(setup), sim::Scenario_t{});
        receiver->Start();
    }
    void Open() { link = std::make_unique<iou::UsbLink_t>(abort, receiver->SocketPath()); }
    // The receiver's application layer takes nothing here: frames the program sends stay in
    // Received, and the test answers with Send.

    const test::UsbSimFolder_t usbFolder{"picora-usb"};
    const std::string folder = usbFolder.Path();
    thr::Event_t abort{true, false};
    std::unique_ptr<sim::UsbTransport_t> receiver;
    std::unique_ptr<iou::UsbLink_t> link;
};

template <typename F>
void ExpectRaised(F&& f, const char* type, int line)
{
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected " << type << " line " << line;
    } catch (const glo::Exception_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "IOU_UsbLink");
        EXPECT_EQ(e.GetLine(), line);
        const std::string name = typeid(e).name();
        EXPECT_NE(name.find(type), std::string::npos) << name;
    }
}

TEST_F(UsbLinkTest, StartUpLearnsUnitIdPacketSizeAndLargestPacket)
{
    sim::UsbSetup_t setup;
    setup.unitId = 3456789012u;
    setup.packetSize = 512;
    setup.largestPacket = 4108;
    StartReceiver(setup);
    Open();
    EXPECT_EQ(link->GetUnitId(), 3456789012u);
    EXPECT_EQ(link->GetMaxDataSize(), 4096u);
    EXPECT_EQ(link->GetUsbPacketSize(), 512);
    const auto packets = receiver->HostPackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes, UsbPacket(0, 5, 0, {}));
    EXPECT_EQ(packets[1].bytes, UsbPacket(0, 16, 0, {}));
}

// Each row is a receiver whose start-up goes wrong in one way.
struct StartCase_t {
    friend void PrintTo(const StartCase_t& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::function<void(sim::UsbSetup_t&)> change;
    const char* raised; // nullptr: the link opens
    int line;
    std::uint32_t maxDataSize; // when it opens
};

class UsbStartTest : public UsbLinkTest, public ::testing::WithParamInterface<StartCase_t> {};

TEST_P(UsbStartTest, OpensOrFailsAsTheReceiverAnswers)
{
    const StartCase_t& c = GetParam();
    sim::UsbSetup_t setup;
    c.change(setup);
    StartReceiver(setup);
    const std::size_t before = test::OpenDescriptors();
    if (c.raised == nullptr) {
        Open();
        EXPECT_EQ(link->GetMaxDataSize(), c.maxDataSize);
        return;
    }
    ExpectRaised([&] { Open(); }, c.raised, c.line);
    // The readers that had started are joined and the device closed.
    EXPECT_TRUE(DescriptorsBackTo(before));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsbStartTest,
    ::testing::Values(
        StartCase_t{"FutureDriver", [](auto& s) { s.apiVersion = 2; }, "FutureApi_t", 64, 0},
        StartCase_t{"ShortVersionAnswer", [](auto& s) { s.versionAnswerSize = 2; }, "Exception_t", 59, 0},
        StartCase_t{"PacketSizeZero", [](auto& s) { s.packetSize = 0; }, "Exception_t", 74, 0},
        StartCase_t{"NoStartReply", [](auto& s) { s.answerStart = false; }, "Timeout_t", 104, 0},
        StartCase_t{"NoLargestPacketReply", [](auto& s) { s.largestPacket.reset(); }, nullptr, 0, 255},
        StartCase_t{"LargestPacketAtCap", [](auto& s) { s.largestPacket = iou::MaxPacketSize; }, nullptr, 0,
                    iou::MaxPacketSize - 12}),
    [](const auto& info) { return std::string(info.param.name); });

// A largest-packet value outside the bounds is refused before a data size is derived from it:
// the link falls back and the failure reaches the next Write.
TEST_F(UsbLinkTest, LargestPacketOutsideBoundsIsAFailure)
{
    for (std::uint32_t largest : {12u, iou::MaxPacketSize + 1}) {
        sim::UsbSetup_t setup;
        setup.largestPacket = largest;
        link.reset();
        receiver.reset();
        StartReceiver(setup);
        Open();
        EXPECT_EQ(link->GetMaxDataSize(), iou::FallbackMaxDataSize) << largest;
        ExpectRaised([&] { link->Write(iol::Frame_t(10, Bytes{1, 2}), 1000); }, "Exception_t", 512);
    }
}

TEST_F(UsbLinkTest, SecondOpenOfAHeldReceiverFails)
{
    StartReceiver();
    Open();
    thr::Event_t other(true, false);
    ExpectRaised([&] { iou::UsbLink_t second(other, receiver->SocketPath()); }, "CannotOpen_t", 47);
    EXPECT_EQ(link->GetUnitId(), 7u); // the first link still works
}

// Pieces of 4096 bytes, then the rest; a zero-length write when the whole packet fills its
// last USB packet. The receiver only sees a packet end where a write falls short.
TEST_F(UsbLinkTest, WritesAreCutIntoPiecesAndEndedByAZeroLengthWrite)
{
    struct Row_t {
        std::size_t data;
        std::vector<std::size_t> writes;
    };
    const Row_t rows[] = {
        {4084, {4096, 0}}, {5000, {4096, 916}}, {52, {64, 0}}, {0, {12}}, {8180, {4096, 4096, 0}}, {53, {65}},
    };
    StartReceiver();
    Open();
    for (const Row_t& row : rows) {
        const std::size_t before = receiver->HostWrites().size();
        const std::size_t packets = receiver->HostPackets().size();
        const Bytes data = Pattern(row.data);
        link->Write(iol::Frame_t(0x1234, data), 3000);
        ASSERT_TRUE(receiver->WaitHostPackets(packets + 1, 3000)) << row.data;
        const auto writes = receiver->HostWrites();
        EXPECT_EQ(std::vector<std::size_t>(writes.begin() + static_cast<long>(before), writes.end()), row.writes)
            << row.data;
        EXPECT_EQ(receiver->HostPackets().back().bytes, UsbPacket(20, 0x1234, static_cast<std::uint32_t>(row.data), data));
    }
}

TEST_F(UsbLinkTest, ReadsSeveralQueuedPacketsInOrder)
{
    StartReceiver();
    Open();
    // Empty, across several bulk reads, exactly one bulk read (followed by the receiver's
    // zero-length packet), and small.
    const std::vector<sim::Frame_t> sent = {{1, {}}, {2, Pattern(9000)}, {3, Pattern(4084)}, {4, Pattern(5)}};
    for (const auto& f : sent)
        receiver->Send(f);
    for (const auto& f : sent) {
        const iol::Frame_t got = link->Read(3000);
        EXPECT_EQ(got.GetId(), f.id);
        EXPECT_EQ(got.GetData(), f.data);
    }
    ExpectRaised([&] { link->Read(0); }, "Timeout_t", 216);
}

TEST_F(UsbLinkTest, AReceiverThatFloodsTheQueueFailsTheLink)
{
    StartReceiver();
    Open();
    // Packets of the largest size that the program does not read, the last one more than the
    // link keeps.
    const Bytes data = Pattern(iou::MaxPacketSize - iou::HeaderSize);
    const std::size_t packets = iou::MaxQueuedBytes / iou::MaxPacketSize + 1;
    for (std::size_t i = 0; i < packets; ++i)
        receiver->Send({static_cast<std::uint16_t>(i), data});
    ASSERT_TRUE(receiver->WaitBulkTaken(10000));
    // The link's reader queues what the bulk pipe gave a little later; once the queue overflows
    // the link has failed and says so to every write. Reading before that would make room.
    bool writeFailed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!writeFailed && std::chrono::steady_clock::now() < deadline) {
        try {
            link->Write(iol::Frame_t(10, Bytes{1}), 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } catch (const iou::Exception_t&) {
            writeFailed = true;
        }
    }
    ASSERT_TRUE(writeFailed);
    // Whatever is read comes in order until the failure, which no read gets past.
    bool failed = false;
    for (std::size_t i = 0; i < packets && !failed; ++i) {
        try {
            EXPECT_EQ(link->Read(5000).GetId(), static_cast<std::uint16_t>(i));
        } catch (const iou::Exception_t& e) {
            EXPECT_STREQ(e.what(), "the receiver sent more packets than the link keeps");
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_THROW(link->Write(iol::Frame_t(10, Bytes{1}), 1000), iou::Exception_t);
}

TEST_F(UsbLinkTest, AbortEventEndsReadsAndWrites)
{
    StartReceiver();
    Open();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        abort.Set();
    });
    ExpectRaised([&] { link->Read(-1); }, "Terminate_t", 190);
    setter.join();
    ExpectRaised([&] { link->Write(iol::Frame_t(10, Bytes{1}), 3000); }, "Terminate_t", 701);
}

// Malformed packets from the receiver are stored by the reader that met them and raised by
// the next Read, and by every Read after it.
TEST_F(UsbLinkTest, MalformedPacketsReachEveryLaterRead)
{
    struct Row_t {
        const char* name;
        bool interrupt;
        Bytes bytes;
        int line; // 0: the link's own bound on packet size
    };
    const Row_t rows[] = {
        {"data waiting with data", true, UsbPacket(0, 2, 1, {9}), 502},
        {"short packet", true, Bytes{0, 0, 0}, 472},
        {"largest packet without its value", true, UsbPacket(0, 17, 0, {}), 512},
        {"size disagrees with the bytes", false, UsbPacket(20, 30, 10, Bytes(5, 1)), 484},
        {"endless bulk data", false, Bytes(1 << 20, 0x55), 0},
        {"endless interrupt data", true, Bytes(1 << 20, 0x55), 0},
    };
    for (const Row_t& row : rows) {
        link.reset();
        receiver.reset();
        StartReceiver();
        Open();
        if (row.interrupt)
            receiver->SendInterrupt(row.bytes);
        else
            receiver->SendBulk(row.bytes, true);
        for (int i = 0; i < 2; ++i) {
            try {
                link->Read(3000);
                ADD_FAILURE() << row.name << ": read a frame";
            } catch (const iou::Exception_t& e) {
                // The link's own bound names the source file; the others their fixed line.
                if (row.line != 0) {
                    EXPECT_STREQ(e.GetSourceFile(), "IOU_UsbLink") << row.name;
                    EXPECT_EQ(e.GetLine(), row.line) << row.name;
                } else {
                    EXPECT_STREQ(e.GetSourceFile(), "IOU_UsbLink.cpp") << row.name;
                }
            } catch (const glo::Exception_t& e) {
                ADD_FAILURE() << row.name << ": " << typeid(e).name() << " line " << e.GetLine();
            }
        }
    }
}

TEST_F(UsbLinkTest, DisconnectMidReadFailsAndTheLinkStillCloses)
{
    StartReceiver();
    const std::size_t before = test::OpenDescriptors();
    Open();
    std::thread pull([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        receiver->Disconnect();
    });
    EXPECT_THROW(link->Read(-1), iou::Exception_t);
    pull.join();
    EXPECT_THROW(link->Write(iol::Frame_t(10, Bytes{1}), 1000), iou::Exception_t);
    link.reset();
    EXPECT_TRUE(DescriptorsBackTo(before));
}

} // namespace
