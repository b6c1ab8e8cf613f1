// Region upload and device file download against the simulated receiver: chunking on serial
// and USB, refusals, aborts from either side, and downloads with repeated, stray and error
// packets.

#include "glo/GLO_StringConv.h"
#include "ioa/IOA_Channel.h"
#include "ios/IOS_SerialLink.h"
#include "iou/IOU_UsbLink.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Files.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Region.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "tests/support/CodePageTexts.h"
#include "tests/support/Eventually.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UsbSimFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The i/251 term adds one after each 251 bytes, so the sequence does not repeat every 256 bytes.
// For example, i=1 gives 13, and i=256 gives 3328+1, which truncates to 1 rather than the 0 at
// i=0.
Bytes Pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    return b;
}

// The iterator-range constructor copies every byte, zeros included, so a pattern keeps its full
// length as text.
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Default-constructs a setup, lets the caller's lambda edit it, and returns it, so case tables can
// build a setup inline.
template <class T, class F>
T With(F change)
{
    T setup;
    change(setup);
    return setup;
}
// The fixed std::function types let the tables pass generic lambdas; their auto& parameter becomes
// the region or files setup.
sim::RegionSetup_t Rgn(const std::function<void(sim::RegionSetup_t&)>& f) { return With<sim::RegionSetup_t>(f); }
sim::FilesSetup_t Fls(const std::function<void(sim::FilesSetup_t&)>& f) { return With<sim::FilesSetup_t>(f); }

// The one product and protocol list that every receiver in this file reports.
sim::ApplicationSetup_t Unit()
{
    sim::ApplicationSetup_t s;
    s.product = {150, 320, {"Unit Software Version 3.60"}};
    s.protocols = "L001 A010 A900";
    return s;
}

// One receiver with the application layer, regions and files, on a pseudo-terminal or on USB.
class TransferTest : public ::testing::Test {
protected:
    // MakePeers runs first, so any receiver from an earlier case is stopped before new handlers
    // exist. The receiver is started on its pseudo-terminal before the program opens the link at
    // 9600. The channel holds a reference to *link, which is why StopPeers drops the channel
    // first.
    void StartSerial(sim::RegionSetup_t region = {}, sim::FilesSetup_t files = {})
    {
        MakePeers(std::move(region), std::move(files));
        auto transport = std::make_unique<sim::PtyTransport_t>();
        const std::string path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(Scenario(), std::move(transport));
        receiver->Start();
        link = std::make_unique<ios::SerialLink_t>(abort, path, 9600);
        channel = std::make_unique<ioa::Channel_t>(*link);
    }
    // The simulator takes largestPacket, and the link derives its data size from it. The USB tests
    // read that size back through GetMaxDataSize. No files setup is passed, so downloads cannot be
    // tried over USB.
    void StartUsb(std::uint32_t largestPacket, sim::RegionSetup_t region = {})
    {
        MakePeers(std::move(region), {});
        usbFolder = std::make_unique<test::UsbSimFolder_t>();
        sim::UsbSetup_t setup;
        setup.unitId = 9;
        setup.largestPacket = largestPacket;
        usb = std::make_unique<sim::UsbTransport_t>(usbFolder->Socket("r0"), std::move(setup), Scenario());
        usb->Start();
        link = std::make_unique<iou::UsbLink_t>(abort, usb->SocketPath());
        channel = std::make_unique<ioa::Channel_t>(*link);
    }
    // Case-table tests also call this at the end of each case, and the test framework calls it
    // once more. A second run only resets pointers that are already null.
    void TearDown() override
    {
        StopPeers();
        folder.reset();
    }
    // The program's side first, then the receiver's threads, before their handlers go.
    void StopPeers()
    {
        channel.reset();
        link.reset();
        receiver.reset();
        usb.reset();
        usbFolder.reset();
    }
    // The temporary folder is made on first use and kept until TearDown. Each case after a
    // TearDown therefore gets a new, empty folder, which the directory counts and emptiness checks
    // rely on.
    std::string Folder()
    {
        if (!folder)
            folder.emplace("picora-zftp");
        return folder->Path().string();
    }
    // Reads the offsets from the region's chunk log in arrival order. It needs region, so it can
    // only be called after StartSerial or StartUsb.
    std::vector<std::uint32_t> Offsets() const
    {
        std::vector<std::uint32_t> o;
        for (const auto& c : region->Chunks())
            o.push_back(c.offset);
        return o;
    }
    std::vector<std::size_t> Sizes() const
    {
        std::vector<std::size_t> s;
        for (const auto& c : region->Chunks())
            s.push_back(c.size);
        return s;
    }

    // Shared with whichever link is built; the cancel test sets it from another thread to stop an
    // upload.
    thr::Event_t abort{true, false};
    std::unique_ptr<sim::Application_t> application;
    std::unique_ptr<sim::Region_t> region;
    std::unique_ptr<sim::Files_t> files;
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<test::UsbSimFolder_t> usbFolder;
    std::unique_ptr<sim::UsbTransport_t> usb;
    std::unique_ptr<iol::Link_t> link;
    std::unique_ptr<ioa::Channel_t> channel;
    // Starts at zero in the status phase; the tests read phase, done and total after an upload to
    // see how far it got.
    ioa::RegionProgress_t progress{0, ioa::PhaseRegionStatus};
    std::optional<test::TempFolder> folder;

private:
    // A new application, region and files replace the old ones only after StopPeers, so no running
    // receiver still calls handlers that are being destroyed.
    void MakePeers(sim::RegionSetup_t regionSetup, sim::FilesSetup_t filesSetup)
    {
        StopPeers(); // a test that starts again must not pull the handlers from a running receiver
        application = std::make_unique<sim::Application_t>(Unit());
        region = std::make_unique<sim::Region_t>(std::move(regionSetup));
        files = std::make_unique<sim::Files_t>(std::move(filesSetup));
    }
    // Every receiver or USB transport gets the handlers of the current peers, in this order:
    // application, region, then files.
    sim::Scenario_t Scenario()
    {
        sim::Scenario_t scenario;
        scenario.handlers = {application->Handler(), region->Handler(), files->Handler()};
        return scenario;
    }
};

// ---- Region upload --------------------------------------------------------------------------

TEST_F(TransferTest, SerialRegionGoesInChunksThatNeverCrossA64KiBBoundary)
{
    // Serial chunks hold 250 bytes: 600 bytes go as 250, 250 and 100. An empty image still sends
    // one zero-size chunk at offset 0.
    struct Case {
        const char* name;
        std::size_t size;
        std::vector<std::uint32_t> offsets; // empty: not checked
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"600 bytes", 600, {0, 250, 500}, {250, 250, 100}},
        {"empty", 0, {0}, {0}},
        // The chunk at 65500 ends past 65536: 36 bytes, then the rest at the boundary.
        {"across 64 KiB", 65800, {}, {}},
    };
    // Each case starts its own receiver and ends with TearDown, so chunk logs and progress from
    // one case never reach the next.
    for (const auto& c : cases) {
        StartSerial();
        const Bytes image = Pattern(c.size);
        bin::stringstream stream(AsText(image));
        channel->UploadRegion(7, stream, progress);
        EXPECT_TRUE(test::Eventually([&] { return region->Completes().size() == 1; })) << c.name;
        EXPECT_EQ(region->Begins(), std::vector<std::int16_t>{7}) << c.name;
        EXPECT_EQ(region->Completes(), std::vector<std::uint16_t>{7}) << c.name;
        EXPECT_EQ(region->Bytes(), image) << c.name;
        if (!c.offsets.empty()) {
            EXPECT_EQ(Offsets(), c.offsets) << c.name;
            EXPECT_EQ(Sizes(), c.sizes) << c.name;
        }
        for (const auto& chunk : region->Chunks()) {
            if (chunk.size != 0) {
                // The first and last byte of a chunk must fall in the same 64 KiB block. For
                // example, 65500>>16 and 65535>>16 are both 0. Zero-size chunks are skipped
                // because offset+size-1 would fall before the offset.
                EXPECT_EQ(chunk.offset >> 16, (chunk.offset + chunk.size - 1) >> 16) << c.name;
            }
        }
        // Chunks follow the 250-byte grid and are also cut at 65536: 65500 to 65536 gives 36
        // bytes, 65536 to 65750 gives 214, and 65750 to 65800 gives the last 50.
        if (c.size == 65800) {
            const auto chunks = region->Chunks();
            const auto split = std::find_if(chunks.begin(), chunks.end(),
                                            [](const sim::RegionChunk_t& k) { return k.offset == 65500; });
            ASSERT_NE(split, chunks.end());
            EXPECT_EQ(split->size, 36u);
            EXPECT_EQ((split + 1)->offset, 65536u);
            EXPECT_EQ((split + 1)->size, 214u);
        }
        // A finished upload leaves the data phase set, with done equal to total, both being the
        // image size; an empty image gives 0 and 0.
        EXPECT_EQ(progress.GetPhase(), ioa::PhaseRegionData) << c.name;
        EXPECT_EQ(progress.GetDone(), c.size) << c.name;
        EXPECT_EQ(progress.GetTotal(), c.size) << c.name;
        TearDown();
    }
}

// Statuses 3 and 11 end in an Abort_t with code 2. Status 12, a negative two-byte status and a
// one-byte status each raise BadFrame_t.
TEST_F(TransferTest, RegionStatusRefusalsAndBadStatuses)
{
    struct Case {
        const char* name;
        sim::RegionSetup_t setup;
        bool badFrame;
    } cases[] = {
        {"refused with 3", Rgn([](auto& r) { r.status = 3; }), false},
        {"refused with 11", Rgn([](auto& r) { r.status = 11; }), false},
        {"status 12", Rgn([](auto& r) { r.status = 12; }), true},
        {"negative status", Rgn([](auto& r) { r.rawStatus = Bytes{0xFF, 0xFF}; }), true},
        {"status cut short", Rgn([](auto& r) { r.rawStatus = Bytes{0x00}; }), true},
    };
    for (auto& c : cases) {
        StartSerial(c.setup);
        bin::stringstream stream(AsText(Pattern(600)));
        if (c.badFrame) {
            EXPECT_THROW(channel->UploadRegion(2, stream, progress), iol::BadFrame_t) << c.name;
        } else {
            try {
                channel->UploadRegion(2, stream, progress);
                ADD_FAILURE() << c.name;
            } catch (const iol::Abort_t& abort) {
                EXPECT_EQ(abort.GetCode(), 2u) << c.name;
            }
        }
        // A refusal still closes the region; a bad frame sends nothing more.
        const std::vector<std::uint16_t> expected = c.badFrame ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{2};
        EXPECT_TRUE(test::Eventually([&] { return region->Completes() == expected; })) << c.name;
        // The receiver takes frames in order: once it has a command sent after the upload, it
        // has everything the upload sent.
        channel->SendCommand(ioa::CmdTransferUnitId);
        EXPECT_TRUE(test::Eventually([&] {
            const auto commands = application->Commands();
            return std::find(commands.begin(), commands.end(), ioa::CmdTransferUnitId) != commands.end();
        })) << c.name;
        EXPECT_EQ(region->Completes(), expected) << c.name;
        // No chunk reaches the region in any case: data is sent only after a status that accepts
        // the upload.
        EXPECT_TRUE(region->Chunks().empty()) << c.name;
        TearDown();
    }
}

// With abortAfter set to 1, the receiver aborts early. The 1000-byte image would take four
// 250-byte chunks, so fewer than four must arrive, and the region is still closed with its id.
TEST_F(TransferTest, ReceiverAbortDuringDataEndsWithCode1AfterClosingTheRegion)
{
    StartSerial(Rgn([](auto& r) { r.abortAfter = 1; }));
    bin::stringstream stream(AsText(Pattern(1000)));
    try {
        channel->UploadRegion(4, stream, progress);
        FAIL() << "no abort";
    } catch (const iol::Abort_t& abort) {
        EXPECT_EQ(abort.GetCode(), 1u);
    }
    EXPECT_TRUE(test::Eventually([&] { return region->Completes() == std::vector<std::uint16_t>{4}; }));
    EXPECT_LT(region->Chunks().size(), 4u);
}

// The silent region never answers the status. The helper thread waits for the begin, then 100 ms
// more, and sets the abort event, so UploadRegion gives up while still in the status phase.
TEST_F(TransferTest, CancelWhileAwaitingTheStatusStillClosesTheRegion)
{
    StartSerial(Rgn([](auto& r) { r.silent = true; }));
    bin::stringstream stream(AsText(Pattern(300)));
    std::thread cancel([&] {
        test::Eventually([&] { return region->Begins().size() == 1; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        abort.Set();
    });
    EXPECT_THROW(channel->UploadRegion(5, stream, progress), glo::Terminate_t);
    cancel.join();
    EXPECT_EQ(progress.GetPhase(), ioa::PhaseRegionStatus);
    EXPECT_FALSE(link->AbortEvent().IsSet()); // left reset
    EXPECT_TRUE(test::Eventually([&] { return region->Completes() == std::vector<std::uint16_t>{5}; }));
    EXPECT_TRUE(region->Chunks().empty());
}

// A stream that holds fewer bytes when it is read than when it was measured.
class ShrinkingBuffer_t : public std::streambuf {
public:
    // At first, all bytes are exposed to reading.
    explicit ShrinkingBuffer_t(std::size_t size) : m_bytes(size, 'x') { setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + size); }

protected:
    // Each seek to the start counts a pass. The first pass exposes every byte and each later one
    // exposes half: 800, then 400. Any other seek does not move and only reports the current read
    // position.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (dir == std::ios_base::beg && off == 0) {
            const std::size_t visible = m_passes++ == 0 ? m_bytes.size() : m_bytes.size() / 2;
            setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + visible);
            return 0;
        }
        return gptr() - eback();
    }
    // Forwarded so that an absolute seek to 0 also counts as a pass.
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    std::vector<char> m_bytes;
    int m_passes = 0;
};

// The stream yields fewer bytes than were measured; the upload ends with abort code 0 and still
// sends the region's close.
TEST_F(TransferTest, LocalStreamThatFailsEndsWithCode0AfterClosingTheRegion)
{
    StartSerial();
    ShrinkingBuffer_t buffer(800);
    bin::istream stream(&buffer);
    try {
        channel->UploadRegion(6, stream, progress);
        FAIL() << "no abort";
    } catch (const iol::Abort_t& abort) {
        EXPECT_EQ(abort.GetCode(), 0u);
    }
    EXPECT_TRUE(test::Eventually([&] { return region->Completes() == std::vector<std::uint16_t>{6}; }));
}

// A largest packet of 113 gives 101 data bytes, and 101-5=96; 112 gives 100, and 100-4=96. Both
// chunks are even and leave at least 4 bytes for the offset. The image is 3*96+10=298 bytes.
TEST_F(TransferTest, UsbChunksAreEvenAndLeaveRoomForTheOffset)
{
    // The largest packet includes the 12-byte header: data sizes 101 (odd) and 100 (even).
    for (const std::uint32_t largest : {113u, 112u}) {
        StartUsb(largest);
        const std::uint32_t m = static_cast<iou::UsbLink_t&>(*link).GetMaxDataSize();
        const std::size_t chunk = m % 2 ? m - 5 : m - 4;
        const Bytes image = Pattern(3 * chunk + 10);
        bin::stringstream stream(AsText(image));
        channel->UploadRegion(1, stream, progress);
        EXPECT_TRUE(test::Eventually([&] { return region->Completes().size() == 1; })) << largest;
        EXPECT_EQ(Sizes(), (std::vector<std::size_t>{chunk, chunk, chunk, 10})) << largest;
        EXPECT_EQ(region->Bytes(), image) << largest;
        TearDown();
    }
}

// The 200000-byte image would need about 2083 chunks of 96 bytes. Arriving with fewer shows the
// upload stopped once the abort was seen.
TEST_F(TransferTest, UsbReceiverAbortIsSeenBetweenChunks)
{
    // The abort comes back while the data flow: later chunks find it waiting.
    StartUsb(112, Rgn([](auto& r) { r.abortAfter = 2; }));
    bin::stringstream stream(AsText(Pattern(200000)));
    try {
        channel->UploadRegion(3, stream, progress);
        FAIL() << "no abort";
    } catch (const iol::Abort_t& abort) {
        EXPECT_EQ(abort.GetCode(), 1u);
    }
    EXPECT_TRUE(test::Eventually([&] { return region->Completes() == std::vector<std::uint16_t>{3}; }));
    EXPECT_LT(region->Chunks().size(), 200000u / 96);
}

// With a largest packet of 112, the data size is 100 and chunks are 96, so 3*96+10 bytes make
// exactly four packets. All four arrive, yet the abort that follows must still surface as code 1.
TEST_F(TransferTest, UsbReceiverAbortAfterTheLastDataPacketIsNotReportedAsSuccess)
{
    // Four data packets; the receiver's abort answers the last one, after the program has sent it.
    StartUsb(112, Rgn([](auto& r) { r.abortAfter = 4; }));
    const std::uint32_t m = static_cast<iou::UsbLink_t&>(*link).GetMaxDataSize();
    bin::stringstream stream(AsText(Pattern(3 * (m - 4) + 10)));
    try {
        channel->UploadRegion(7, stream, progress);
        FAIL() << "an abort reported as success";
    } catch (const iol::Abort_t& abort) {
        EXPECT_EQ(abort.GetCode(), 1u);
    }
    EXPECT_EQ(region->Chunks().size(), 4u);
    EXPECT_TRUE(test::Eventually([&] { return region->Completes() == std::vector<std::uint16_t>{7}; }));
}

// ---- File download --------------------------------------------------------------------------

TEST_F(TransferTest, DownloadWritesTheWholeFile)
{
    // Cases include a file filling exactly one full packet, an empty file, and repeated packets,
    // each of which must be written once.
    struct Case {
        const char* name;
        std::size_t size;
        sim::FilesSetup_t faults;
    } cases[] = {
        {"several packets", 700, {}},
        {"exactly 254 bytes, then an empty packet", 254, {}},
        {"empty file", 0, {}},
        {"leading packet with toggle 1 is a repetition", 300, Fls([](auto& f) { f.leadingRepeat = true; })},
        {"a packet received twice is written once", 600, Fls([](auto& f) { f.repeat = 2; })},
    };
    // Each case puts its content under the remote name before starting. It expects one request
    // carrying 0, 0 and 10 with that name, and only the target in the folder, so no work file is
    // left behind.
    for (auto& c : cases) {
        const Bytes content = Pattern(c.size);
        c.faults.files["TROVISTA.TVA"] = content;
        StartSerial({}, c.faults);
        const std::string target = Folder() + "/trovista.tva";
        channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), target);
        EXPECT_EQ(test::ReadHostBytes(target), content) << c.name;
        const auto requests = files->Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].first, 0u);
        EXPECT_EQ(requests[0].second, 0u);
        EXPECT_EQ(requests[0].third, 10u);
        EXPECT_EQ(requests[0].name, "TROVISTA.TVA");
        EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << c.name;
        TearDown();
    }
}

// Each case checks the exception type and text it expects, then the folder must be empty.
TEST_F(TransferTest, FailedDownloadLeavesNoLocalFile)
{
    struct Case {
        const char* name;
        sim::FilesSetup_t setup;
        std::function<void(const std::exception&)> check;
    } cases[] = {
        {"no such file", Fls([](auto& f) { f.missingText = "x"; }),
         [](const std::exception& e) {
             const auto* t = dynamic_cast<const ioa::ZftpTransferError_t*>(&e);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->GetCode(), 2u);
             EXPECT_STREQ(e.what(), "Code: 2, x");
         }},
        {"no such file, no text", {},
         [](const std::exception& e) { EXPECT_STREQ(e.what(), "Code: 2"); }},
        {"unknown error code", Fls([](auto& f) { f.rawReply = Bytes{9, 0, 'q', 0}; }),
         [](const std::exception& e) { EXPECT_NE(dynamic_cast<const iol::BadFrame_t*>(&e), nullptr); }},
        {"reply of another id", Fls([](auto& f) { f.replyId = std::uint16_t{93}; }),
         [](const std::exception& e) {
             EXPECT_NE(dynamic_cast<const ioa::ZftpInternalError_t*>(&e), nullptr);
             EXPECT_STREQ(e.what(), "");
         }},
        {"unrelated packet mid-stream", Fls([](auto& f) { f.strayAfter = 1; }),
         [](const std::exception& e) {
             EXPECT_NE(dynamic_cast<const ioa::ZftpInternalError_t*>(&e), nullptr);
             EXPECT_EQ(std::string(e.what()).rfind("Frame: (ID,DATA)\nID: 77\n", 0), 0u) << e.what();
         }},
        {"error mid-stream", Fls([](auto& f) { f.errorAfter = 1; }),
         [](const std::exception& e) { EXPECT_STREQ(e.what(), "Code: 4, gone"); }},
    };
    for (auto& c : cases) {
        // Cases named "no such file" leave the file out, so the simulator answers that it is
        // missing; every other case serves 600 bytes.
        if (std::string(c.name).rfind("no such file", 0) != 0)
            c.setup.files["TROVISTA.TVA"] = Pattern(600);
        StartSerial({}, c.setup);
        const std::string target = Folder() + "/trovista.tva";
        try {
            channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), target);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const std::exception& e) {
            c.check(e);
        }
        // A failed download leaves neither a partial target nor a work file in the folder.
        EXPECT_TRUE(fs::is_empty(Folder())) << c.name;
        TearDown();
    }
}

// The folder starts with the victim, a symbolic link at target+".download" pointing to it, and the
// user's target+".tmp".
TEST_F(TransferTest, DownloadNeitherFollowsNorReusesWhatLiesBesideTheTarget)
{
    const Bytes content = Pattern(700);
    StartSerial({}, Fls([&](auto& f) { f.files["TROVISTA.TVA"] = content; }));
    const std::string target = Folder() + "/trovista.tva";
    // Another user's file reached through a planted link, and a file of the user's own, both
    // under names an earlier version of the download used for its work file.
    const std::string victim = Folder() + "/victim";
    { std::ofstream(victim) << "keep me"; }
    fs::create_symlink(victim, target + ".download");
    { std::ofstream(target + ".tmp") << "mine"; }

    // After the download, the victim and the .tmp file keep their bytes and the link stays a link.
    // The four entries are the target, the victim, the link and the .tmp file.
    channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), target);
    EXPECT_EQ(test::ReadHostBytes(target), content);
    EXPECT_EQ(test::ReadHostBytes(victim), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_TRUE(fs::is_symlink(target + ".download"));
    EXPECT_EQ(test::ReadHostBytes(target + ".tmp"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 4) << "no work file left";
}

// The local file fails before anything is asked of the receiver, so the files handler records no
// request.
TEST_F(TransferTest, DownloadIntoAFolderThatCannotHoldTheFileSendsNothing)
{
    StartSerial({}, Fls([](auto& f) { f.files["TROVISTA.TVA"] = Pattern(10); }));
    try {
        channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), "/nonexistent-dir/x.tva");
        FAIL() << "no failure";
    } catch (const ioa::ZftpLocalFileError_t& e) {
        EXPECT_EQ(e.GetFileName(), "/nonexistent-dir/x.tva");
    }
    EXPECT_TRUE(files->Requests().empty());
}

// A folder named by a text of the code page (1252): the download lands under its UTF-8 name, and
// a failure names the folder as the text it is.
TEST_F(TransferTest, DownloadUnderACodePageNameLandsUnderItsUtf8Name)
{
    // StartSerial gives each row fresh peers, while the temporary folder lasts the whole test.
    // Each row's folder is therefore removed at the end of its pass.
    for (const test::CodePageText_t& row : test::CodePageTexts(1252)) {
        SCOPED_TRACE(row.name);
        const Bytes content = Pattern(300);
        StartSerial({}, Fls([&](auto& f) { f.files["TROVISTA.TVA"] = content; }));
        const fs::path folder = fs::path(Folder()) / glo::TextPath(row.text);
        fs::create_directory(folder);
        // The target is built from the code-page text, but the bytes must land under the row's
        // UTF-8 name.
        channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), folder / "trovista.tva");
        EXPECT_EQ(test::ReadHostBytes(fs::path(Folder()) / row.utf8 / "trovista.tva"), content);
        try {
            // The missing "gone" folder makes the download fail. The error must name the path with
            // the row's text as it is, not its UTF-8 form.
            channel->ReceiveFile(ioa::ZftpRequest_t(0, 10, "TROVISTA.TVA"), folder / "gone" / "x.tva");
            ADD_FAILURE() << "no failure";
        } catch (const ioa::ZftpLocalFileError_t& e) {
            EXPECT_EQ(e.GetFileName(), Folder() + "/" + row.text + "/gone/x.tva");
        }
        fs::remove_all(folder);
    }
}

} // namespace
