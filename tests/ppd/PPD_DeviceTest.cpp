// The Pocket PC back-end against the simulated handheld process: the factory, the connection,
// every remote function's answers of the right and wrong sizes, the storage locations, the
// data file and the output stream. Every connection the program starts must be ended.

#include "glo/GLO_StringResource.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "ppd/PPD_Exception.h"
#include "tests/support/HandheldSim.h"
#include "tests/support/RaisedAt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <cstring>

namespace {

// Returns the text of a string resource by id, used to check the names the device reports when the
// handheld supplies none.
std::string Text(std::uint32_t id) { return glo::StringResource_t(id, GLO_HERE).GetText(); }

class Handheld : public ::testing::Test {
protected:
    // After every test of this fixture, the simulator must have seen each connection it started
    // come to an end. When that check fails, its counts are printed.
    void TearDown() override { EXPECT_TRUE(sim.AllEnded()) << sim.Get("counts"); }
    test::HandheldSim sim;
};

TEST_F(Handheld, TheFactoryPicksTheDeviceByVersion)
{
    // Each config sets what the simulated handheld reports on the next connection.
    sim.Config("version 110\ndescription Trail Pilot\nproduct-id 0x10203\nsoftware-version 0x40005\n");
    auto device = ppd::CreateDevice();
    ASSERT_NE(dynamic_cast<ppd::Device110_t*>(device.get()), nullptr);
    EXPECT_EQ(device->GetName(), "Trail Pilot");
    const auto product = device->GetProductData();
    // Only the low 16 bits are kept: product-id 0x10203 gives 0x0203, and software-version 0x40005
    // gives 5.
    EXPECT_EQ(product.GetProductId(), 0x0203);
    EXPECT_EQ(product.GetSoftwareVersion(), 5);
    device.reset();

    // Version 100 gets its own class. Its name and its single description are the text of resource
    // 8219, and both of its numbers are 1.
    sim.Config("version 100\n");
    device = ppd::CreateDevice();
    ASSERT_NE(dynamic_cast<ppd::Device100_t*>(device.get()), nullptr);
    EXPECT_EQ(device->GetName(), Text(8219));
    EXPECT_EQ(device->GetProductData().GetProductId(), 1);
    EXPECT_EQ(device->GetProductData().GetSoftwareVersion(), 1);
    EXPECT_EQ(device->GetProductData().GetDescriptions(), std::vector<std::string>{Text(8219)});
}

TEST_F(Handheld, AnotherVersionIsUnknownNamingTheHandheldWhenItCan)
{
    sim.Config("version 105\ndescription Trail Pilot\n");
    try {
        ppd::CreateDevice();
        FAIL();
    } catch (const ppd::UnknownApiVersion_t& failure) {
        // The exception text is the unsupported version number, and the device name comes from the
        // handheld when it can still be asked.
        EXPECT_STREQ(failure.what(), "105");
        EXPECT_EQ(failure.GetDeviceName(), "Trail Pilot");
    }
    // Without GetUnitInfo the name cannot be read, so the failure carries the text of resource
    // 8220 instead.
    sim.Config("version 105\nmissing GetUnitInfo\n");
    try {
        ppd::CreateDevice();
        FAIL();
    } catch (const ppd::UnknownApiVersion_t& failure) {
        EXPECT_EQ(failure.GetDeviceName(), Text(8220));
    }
}

TEST_F(Handheld, ConnectionFailuresAreInitializationErrorsWhereTheyHappen)
{
    struct Case {
        const char* config;
        int line;
    };
    // "silent" waits out the connection time.
    for (const Case& c : {Case{"connect refuse\n", 49}, Case{"connect silent\n", 44}}) {
        // Each case expects its own line in PPD_DeviceUtilities, so a refused connection and one
        // that never answers are told apart by where the failure is raised.
        SCOPED_TRACE(c.config);
        sim.Config(c.config);
        try {
            ppd::CreateDevice();
            FAIL();
        } catch (const ppd::InitializationError_t& failure) {
            // Neither failure had a connection through which to ask the handheld its name, so both
            // carry the text of resource 8220.
            EXPECT_STREQ(failure.GetSourceFile(), "PPD_DeviceUtilities");
            EXPECT_EQ(failure.GetLine(), c.line);
            EXPECT_EQ(failure.GetDeviceName(), Text(8220));
        }
    }
}

TEST(HandheldAbsent, WithoutTheLayerNoConnectionStarts)
{
    ::unsetenv("PICORA_PPD_SIM");
    // With the simulation variable unset, the remote layer reports itself unavailable, and
    // CreateDevice fails before any connection starts.
    EXPECT_FALSE(os::rapi::Available());
    try {
        ppd::CreateDevice();
        FAIL();
    } catch (const ppd::InitializationError_t& failure) {
        EXPECT_EQ(failure.GetLine(), 35);
    }
}

TEST(HandheldProcess, EndsWithTheProgramThatStartedIt)
{
    // A program that dies without stopping its handheld (an abort) must not leave it serving:
    // it would hold the program's output open, and whoever reads that output would wait forever.
    test::TempFolder folder("picora-handheld-orphan");
    // The handheld simulator runs here as a separate program, outside the fixture, so the test can
    // watch that process itself.
    const std::string program = test::HandheldSim::Program();
    const std::string socket = (folder / "socket").string(), state = (folder / "state").string();
    // The shell starts the handheld, tells its id once it listens, and ends.
    const char* script = "\"$0\" --socket \"$1\" --state \"$2\" & "
                         "while [ ! -e \"$2/counts\" ]; do sleep 0.01; done; echo $!";
    // In the script, $0, $1 and $2 are the program, the socket and the state folder, the argv
    // entries that follow the script.
    const char* argv[] = {"/bin/sh", "-c", script, program.c_str(), socket.c_str(), state.c_str(), nullptr};
    int out[2];
    // O_CLOEXEC keeps both ends of the pipe from passing through exec. The dup2 below gives the
    // shell the writing end as its output without that flag, and the handheld started in the
    // background inherits it.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t shell = 0;
    // After the spawn the test closes its own writing end. End of file can then arrive only once
    // the shell and the handheld have both closed theirs.
    const int spawned = ::posix_spawn(&shell, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);
    // Reaping the shell means the program that started the handheld has ended, so from here on
    // only the handheld can still hold the pipe.
    int status = 0;
    ::waitpid(shell, &status, 0);
    // The handheld holds the pipe until it ends; bounded, so that one left serving fails.
    std::string said;
    bool ended = false;
    // Reads the echoed pid one byte at a time until end of file. A poll that waits 10 seconds
    // without data, or a failed read, leaves ended false.
    for (char c = 0;;) {
        pollfd item{out[0], POLLIN, 0};
        if (::poll(&item, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(out[0], &c, 1);
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        said.push_back(c);
    }
    ::close(out[0]);
    // atoi stops at the newline that echo wrote, so said "1234\n" gives 1234.
    const pid_t handheld = static_cast<pid_t>(std::atoi(said.c_str()));
    ASSERT_GT(handheld, 0) << said;
    // A handheld still serving is stopped here so that it does not outlive the test.
    if (!ended)
        ::kill(handheld, SIGTERM);
    EXPECT_TRUE(ended) << "the handheld outlived the program that started it";
}

TEST_F(Handheld, CallFailuresMapOntoTheirClasses)
{
    struct Case {
        const char* config;
        int kind; // 0 Error_t, 1 RemoteInstallationError_t, 2 RemoteError_t
        std::uint32_t code;
    };
    // Each config makes the library or GetOrbyRAPIVersion fail. A missing library or function is
    // an installation error, code 1064 is a remote error, and any other code or a hang-up is a
    // plain Error_t.
    const Case cases[] = {
        {"missing-library\n", 1, 2}, {"missing GetOrbyRAPIVersion\n", 1, 120},
        {"fail GetOrbyRAPIVersion 1064\n", 2, 1064}, {"fail GetOrbyRAPIVersion 5\n", 0, 5},
        {"hangup GetOrbyRAPIVersion\n", 0, os::rapi::ErrorBrokenPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        sim.Config(c.config);
        try {
            ppd::CreateDevice();
            FAIL();
        } catch (const ppd::Error_t& failure) {
            EXPECT_EQ(failure.GetCode(), c.code);
            // The sub id is the code as decimal text, and every one of these failures is raised in
            // PPD_CommandStream.cpp.
            EXPECT_EQ(failure.GetSubId(), std::to_string(c.code));
            EXPECT_EQ(dynamic_cast<const ppd::RemoteInstallationError_t*>(&failure) != nullptr, c.kind == 1);
            EXPECT_EQ(dynamic_cast<const ppd::RemoteError_t*>(&failure) != nullptr, c.kind == 2);
            EXPECT_STREQ(failure.GetSourceFile(), "PPD_CommandStream.cpp");
        }
    }
}

TEST_F(Handheld, FixedAnswersMustHaveTheirSize)
{
    // An answer longer than its fixed size raises MemoryOverflow_t and a shorter one raises
    // glo::Assert_t, both while the device is being created.
    sim.Config("answer-size GetOrbyRAPIVersion 8\n");
    EXPECT_THROW(ppd::CreateDevice(), ppd::MemoryOverflow_t);
    sim.Config("answer-size GetOrbyRAPIVersion 2\n");
    EXPECT_THROW(ppd::CreateDevice(), glo::Assert_t);
    sim.Config("answer-size GetUnitInfo 45\n");
    EXPECT_THROW(ppd::CreateDevice(), ppd::MemoryOverflow_t);
    // A short GetUnitId answer fails only that call; the next call still gets its own answer.
    sim.Config("answer-size GetUnitId 3\n");
    auto device = ppd::CreateDevice();
    EXPECT_THROW(device->GetUnitId(), glo::Assert_t);
    EXPECT_EQ(device->GetWaypointCount(), 0u) << "a short answer leaves the connection in step";
}

TEST_F(Handheld, OneByteAnswersAcceptTheirOwnValue)
{
    struct Case {
        const char* config;
        bool accepted;
        bool overflow;
    };
    // PutWaypoint is accepted only on a single 00 byte. 01 or an empty answer is a refusal, and
    // two bytes overflow.
    const Case waypointCases[] = {
        {"raw PutWaypoint 00\n", true, false}, {"raw PutWaypoint 01\n", false, false},
        {"answer-size PutWaypoint 0\n", false, false}, {"raw PutWaypoint 0000\n", false, true},
    };
    for (const Case& c : waypointCases) {
        SCOPED_TRACE(c.config);
        sim.Config(c.config);
        auto device = ppd::CreateDevice();
        auto waypoint = device->NewWaypoint();
        waypoint->FromDatabase(gdb::WaypointId_t(), gdb::Waypoint_t());
        if (c.overflow)
            EXPECT_THROW(device->PutWaypoint(*waypoint), ppd::MemoryOverflow_t);
        else
            EXPECT_EQ(device->PutWaypoint(*waypoint), c.accepted);
    }
    // PutTrackPoints reads its one byte the other way round: 01 is accepted and 00 is refused.
    for (const auto& [answer, accepted] : {std::pair{"01", true}, std::pair{"00", false}}) {
        sim.Config(std::string("raw PutTrackPoints ") + answer + "\n");
        auto device = ppd::CreateDevice();
        EXPECT_EQ(device->PutTrackPoints(0, {}), accepted) << answer;
    }
    // A record of the other version's type is the program's own mistake.
    sim.Config("version 100\n");
    auto device = ppd::CreateDevice();
    // The version-100 device is given a version-110 waypoint record.
    EXPECT_THROW(device->PutWaypoint(ppd::OrbyWaypointD110_t()), glo::Assert_t);
}

// Builds one storage-location line per index, with fields separated by bars: availability, a first
// value of 7, 1000 * i free bytes, 5 reclaimable bytes, a name and a path.
std::string Locations(int count, int availability = 1)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(availability) + "|7|" + std::to_string(1000 * i) + "|5|Card " + std::to_string(i) +
                "|\\Storage Card " + std::to_string(i) + "\n";
    return text;
}

TEST_F(Handheld, StorageLocationsGrowTheirBufferAndKeepOnlyAvailableOnes)
{
    for (const std::uint32_t version : {100u, 110u}) {
        SCOPED_TRACE(version);
        sim.Config("version " + std::to_string(version) + "\n");
        sim.Put("locations", Locations(40));
        auto device = ppd::CreateDevice();
        std::vector<ppd::OrbyStorageLocation_t> locations;
        device->GetStorageLocations(locations);
        ASSERT_EQ(locations.size(), 40u);
        EXPECT_EQ(locations[39].GetName(), L"Card 39");
        EXPECT_EQ(locations[39].GetFreeBytes(), 39000u);
        EXPECT_EQ(locations[39].GetReclaimableBytes(), 5u);
        // Version 100 reports the line's second field as the first value and gives no path;
        // version 110 reports 0 and the path.
        EXPECT_EQ(locations[39].GetFirst(), version == 100 ? 7 : 0);
        EXPECT_EQ(locations[39].GetPath(), version == 100 ? L"" : L"\\Storage Card 39");

        // The handheld reads its state when a connection starts.
        auto listed = [&](const std::string& records) {
            sim.Put("locations", records);
            device = ppd::CreateDevice();
            std::vector<ppd::OrbyStorageLocation_t> found;
            device->GetStorageLocations(found);
            return found.size();
        };
        // Of 1 location with availability 1, 2 with 0 and 1 with 2, only the one with availability
        // 1 is listed.
        EXPECT_EQ(listed(Locations(1) + Locations(2, 0) + Locations(1, 2)), 1u);
        EXPECT_EQ(listed(""), 0u);
        // Too many for the largest buffer: a failure, never an empty list.
        EXPECT_THROW(listed(Locations(129)), ppd::MemoryOverflow_t);
        // 129 records already overflow, and 1001 fail the same way instead of being cut to what
        // fits.
        EXPECT_THROW(listed(Locations(1001)), ppd::MemoryOverflow_t);
        // After the overflow, the same device still gets the simulator's unit id 3456789 on its
        // next call, so no unread rest of the answer was left in the connection.
        EXPECT_EQ(device->GetUnitId(), 3456789u) << "an answer too long leaves the connection usable";
    }
}

TEST_F(Handheld, NamesAreReadInsideTheirFields)
{
    // Every name is longer than its field: descriptions and location names keep 32 characters, and
    // paths keep 256.
    const std::string full(40, 'L');
    sim.Config("version 110\ndescription " + std::string(40, 'D') + "\n");
    sim.Put("locations", "1|0|5000|0|" + full + "|" + std::string(300, 'P') + "\n");
    auto device = ppd::CreateDevice();
    EXPECT_EQ(device->GetName(), std::string(32, 'D'));
    std::vector<ppd::OrbyStorageLocation_t> locations;
    device->GetStorageLocations(locations);
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].GetName(), std::wstring(32, L'L'));
    EXPECT_EQ(locations[0].GetPath(), std::wstring(256, L'P'));
}

TEST_F(Handheld, TrackPointsAreTakenOnlyWhenAllCame)
{
    std::string tracks = "track\t1\t4\tRIDGE\n";
    for (int i = 0; i < 500; ++i)
        tracks += "point\t" + std::to_string(i) + "\t" + std::to_string(-i) + "\t100\t-\t-\t0\n";
    sim.Put("tracks", tracks);
    // The trailing 2 makes only the second GetTrackPoints call short, so the first request
    // receives all 500 points.
    sim.Config("answer-size GetTrackPoints 11976 2\n"); // 499 points on the second call
    auto device = ppd::CreateDevice();
    ASSERT_EQ(device->GetTrackCount(), 1u);
    auto description = device->GetTrackDescription(0);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->pointCount, 500u);
    EXPECT_STREQ(description->name, "RIDGE");
    // Only one track exists, so asking for index 1 is a failing call and yields nullptr.
    EXPECT_EQ(device->GetTrackDescription(1), nullptr) << "a failing handheld function";

    std::vector<ppd::TrackPoint_t> points(500);
    ASSERT_TRUE(device->GetTrackPoints({0, 0, 500}, points));
    std::int32_t latitude;
    // The first four bytes of a point hold its latitude, and point 499 was written with latitude
    // 499.
    std::memcpy(&latitude, points[499].bytes, 4);
    EXPECT_EQ(latitude, 499);
    std::vector<ppd::TrackPoint_t> untouched(500);
    untouched[0].bytes[0] = 0xAB;
    // The short second answer returns false and leaves the buffer as it was, as the marker byte
    // shows.
    EXPECT_FALSE(device->GetTrackPoints({0, 0, 500}, untouched));
    EXPECT_EQ(untouched[0].bytes[0], 0xAB);
    // A buffer of 3 points for a request of 500 is the program's own mistake, raised in
    // PPD_Device. The assignment inside the call replaces untouched before the request is made.
    EXPECT_TRUE(test::RaisedAt<glo::Assert_t>(
        [&] { device->GetTrackPoints({0, 0, 500}, untouched = std::vector<ppd::TrackPoint_t>(3)); }, "PPD_Device", 177));
}

TEST_F(Handheld, CategoriesAtBothVersions)
{
    // The 17 Q's are longer than a name may hold, and the empty line leaves its slot alone.
    sim.Put("categories", "Home\n" + std::string(17, 'Q') + "\n\nWork\n");
    sim.Config("version 110\n");
    auto device = ppd::CreateDevice();
    std::vector<std::string> names(16, "keep");
    device->GetWaypointCategories(names);
    EXPECT_EQ(names[0], "Home");
    EXPECT_EQ(names[1], std::string(16, 'Q')) << "cut to what a name may hold";
    EXPECT_EQ(names[2], "keep") << "an empty entry leaves the name";
    EXPECT_EQ(names[3], "Work");
    // The 20 R's are cut to 16 on the way out, as the find below checks.
    names[4] = std::string(20, 'R');
    EXPECT_TRUE(device->PutWaypointCategories(names));
    EXPECT_EQ(sim.Get("categories").substr(0, 5), "Home\n");
    EXPECT_NE(sim.Get("categories").find(std::string(16, 'R') + "\n"), std::string::npos);
    // A GetWaypointCategories answer of 271 bytes has the wrong size and fails as glo::Assert_t.
    sim.Config("answer-size GetWaypointCategories 271\n");
    device = ppd::CreateDevice();
    EXPECT_THROW(device->GetWaypointCategories(names), glo::Assert_t);

    // Version 100 keeps none: no call is made (the handheld would refuse it).
    sim.Config("version 100\n");
    device = ppd::CreateDevice();
    std::vector<std::string> same(16, "keep");
    device->GetWaypointCategories(same);
    EXPECT_EQ(same, std::vector<std::string>(16, "keep"));
    EXPECT_FALSE(device->PutWaypointCategories(same));
}

TEST_F(Handheld, TheDataFileOfALocation)
{
    for (const std::uint32_t version : {100u, 110u}) {
        SCOPED_TRACE(version);
        sim.Config("version " + std::to_string(version) + "\n");
        sim.Put("locations", Locations(2));
        // At both versions, the bytes of location 1's data file must come through unchanged.
        sim.Put("loc/1/data", "TVA bytes\0\1\2");
        auto device = ppd::CreateDevice();
        std::vector<ppd::OrbyStorageLocation_t> locations;
        device->GetStorageLocations(locations);
        bin::stringstream out;
        device->GetLocationTVA(locations.at(1), out);
        EXPECT_EQ(out.str(), sim.Get("loc/1/data"));
    }
    // A data file of 2 GiB is refused before anything is kept; a hang-up is a failure.
    sim.Config("announce GetLocationTVA 2147483648\n");
    // The size is announced before any data, so the refusal comes before anything reaches out.
    auto device = ppd::CreateDevice();
    std::vector<ppd::OrbyStorageLocation_t> locations;
    device->GetStorageLocations(locations);
    bin::stringstream out;
    EXPECT_THROW(device->GetLocationTVA(locations.at(0), out), ppd::MemoryOverflow_t);
    sim.Config("hangup GetLocationTVA\n");
    device = ppd::CreateDevice();
    // out is the same stream as in the overflow above, and after both failures it is still empty.
    EXPECT_THROW(device->GetLocationTVA(locations.at(0), out), ppd::Error_t);
    EXPECT_EQ(out.str(), "");
}

// Runs each output test at versions 100 and 110. SetUp gives location 1 an existing image,
// previous, which every failed write must leave in place.
class OutputStream : public Handheld, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    void SetUp() override
    {
        sim.Config("version " + std::to_string(GetParam()) + "\n");
        sim.Put("locations", Locations(2));
        sim.Put("loc/1/image", "previous");
    }
    // Opens location 1 for a file of the announced size and returns the device with that stream
    // open.
    std::unique_ptr<ppd::Device_t> Open(std::uint32_t size)
    {
        auto device = ppd::CreateDevice();
        std::vector<ppd::OrbyStorageLocation_t> locations;
        device->GetStorageLocations(locations);
        device->OpenLocationForWrite(locations.at(1), size);
        return device;
    }
};

TEST_P(OutputStream, AWholeFileReplacesThePreviousOne)
{
    // More pieces than the writes that may wait for their answers at once.
    std::string bytes(100 * 5120 + 77, '\0');
    // 512077 bytes in 5120-byte pieces give 100 full pieces and one of 77 bytes, and i * 7 makes a
    // piece in the wrong place visible.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    auto device = Open(static_cast<std::uint32_t>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size(); at += 5120)
        device->Write(bytes.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(5120, bytes.size() - at)));
    // The previous image is replaced only after CloseOutput, as the next test shows.
    device->CloseOutput();
    EXPECT_EQ(sim.Get("loc/1/image"), bytes);
}

TEST_P(OutputStream, OpeningTwiceIsTheProgramsMistake)
{
    auto device = Open(10);
    std::vector<ppd::OrbyStorageLocation_t> locations;
    device->GetStorageLocations(locations);
    // The stream opened by Open is still open, so a second open raises glo::Assert_t.
    EXPECT_THROW(device->OpenLocationForWrite(locations.at(1), 10), glo::Assert_t);
    // Failure reports know the interface 110 check by its unit and line.
    if (GetParam() == 110) {
        EXPECT_TRUE(test::RaisedAt<glo::Assert_t>([&] { device->OpenLocationForWrite(locations.at(1), 10); },
                                                  "PPD_OutputStream", 128));
    }
}

TEST_P(OutputStream, ShortOrUnfinishedFilesLeaveThePreviousOne)
{
    const std::string piece(5120, 'n');
    {   // a short write fails, at the latest when the file is closed
        // short-write 2 makes a write come up short. The error may surface from a later Write or
        // from CloseOutput, so both are inside the expected throw.
        sim.Config("version " + std::to_string(GetParam()) + "\nshort-write 2\n");
        auto device = Open(3 * 5120);
        EXPECT_THROW(
            {
                for (int i = 0; i < 3; ++i)
                    device->Write(piece.data(), 5120);
                device->CloseOutput();
            },
            ppd::Error_t);
    }
    EXPECT_EQ(sim.Get("loc/1/image"), "previous");
    sim.Config("version " + std::to_string(GetParam()) + "\n");
    {   // released short of its announced size
        // The device is destroyed after one of three announced pieces, without CloseOutput.
        auto device = Open(3 * 5120);
        device->Write(piece.data(), 5120);
    }
    EXPECT_EQ(sim.Get("loc/1/image"), "previous");
    {   // whole, but cancelled: dropped without a release
        auto device = Open(5120);
        device->Write(piece.data(), 5120);
        // Every announced byte has arrived, but AbortOutput drops the file.
        device->AbortOutput();
    }
    EXPECT_EQ(sim.Get("loc/1/image"), "previous");
    auto device = ppd::CreateDevice();
    // A fresh device has no stream open, so Write fails as ppd::Error_t rather than as an assert.
    EXPECT_THROW(device->Write(piece.data(), 1), ppd::Error_t) << "no stream is open";
}

INSTANTIATE_TEST_SUITE_P(Versions, OutputStream, ::testing::Values(100u, 110u));

} // namespace
