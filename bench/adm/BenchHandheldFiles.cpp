// The handheld's four user-data files for 65,535 waypoints (every sixteenth with a proximity
// distance), 1,000 routes of 50 points and 100 tracks of 10,000 points, on a map image in memory:
// - writing the four files, against one dsk::File_t::Write of each file's bytes plus their byte
//   sum (goal: at most 4 times as long);
// - reading them into an empty database, against inserting the same records through the same
//   journalled operations with an undo journal installed (goal: at most 2 times as long).
// The program prints both ratios at the end.

#include "adm/ADM_FileReader.h"
#include "adm/ADM_FileWriter.h"
#include "dsk/DSK_PartitionParams.h"
#include "gdb/GDB_Database.h"
#include "jnl/JNL_Journal.h"
#include "tests/adm/ADM_TestImage.h"
#include "thr/THR_Progress.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Indices 0 to 65534 fit the five digits of Key's names, so every waypoint gets a distinct name.
constexpr std::size_t Waypoints = 65535;
constexpr std::size_t Routes = 1000;
constexpr std::size_t RoutePoints = 50;
// 100 tracks of 10,000 points each make 1,000,000 track points in all.
constexpr std::size_t Tracks = 100;
constexpr std::size_t TrackPoints = 10000;

// Names[i] is written by Operations[i], so the two arrays must keep the same order. The loops
// below index both of them from 0 to 3.
const char* const Names[] = {"USERDATA.PRX", "USERDATA.WPT", "USERDATA.RTE", "USERDATA.TRK"};
using Operation_t = void (adm::FileWriter_t::*)(dsk::File_t&, thr::Progress_t&);
const Operation_t Operations[] = {&adm::FileWriter_t::WriteProximityWaypoints, &adm::FileWriter_t::WriteWaypoints,
                                  &adm::FileWriter_t::WriteRoutes, &adm::FileWriter_t::WriteTracks};

// Gives each index a fixed-width name, so 42 becomes "W00042". Data_t, the routes and the reader
// therefore all refer to the same keys.
gdb::WaypointId_t Key(std::size_t index)
{
    char name[16];
    std::snprintf(name, sizeof name, "W%05zu", index);
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    return key;
}

// An image large enough for the four files.
std::unique_ptr<admtest::Image> NewImage(dsk::test::MemoryMedia_t& media)
{
    const dsk::PartitionParams_t params(std::vector<std::uint32_t>{8u << 20, 1u << 20, 8u << 20, 32u << 20});
    // ComputeGeometry is given params.Sectors() times 512 bytes plus 1 MiB. The sizes above are 8,
    // 1, 8 and 32 MiB in bytes.
    return std::make_unique<admtest::Image>(&media, params.totalBlocks, params.blockExponent,
                                            dsk::ComputeGeometry(params.Sectors() * 512 + (1u << 20)));
}

// Built once and shared by all four benchmarks. It holds the source database and an image with the
// four files written once. It also keeps each file's bytes for WriteSameBytes and the records as
// the reader inserts them for InsertSameRecords.
struct Data_t {
    Data_t()
    {
        // Neighbouring waypoints a few hundred metres apart: legs of a few points.
        for (std::size_t i = 0; i < Waypoints; ++i) {
            gdb::Waypoint_t waypoint;
            // Lays the waypoints on a 256-wide grid with a step of 20000 units. Index 257 lands at
            // (20000, 20000).
            waypoint.SetPosition(geo::Position_t(static_cast<std::int32_t>(i % 256) * 20000,
                                                 static_cast<std::int32_t>(i / 256) * 20000));
            waypoint.SetComment("Waypoint " + std::to_string(i));
            waypoint.SetTime(glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 1000000 + i));
            // Picks indices 0, 16, …, 65520, which gives 4,096 waypoints with a proximity
            // distance.
            if (i % 16 == 0)
                waypoint.SetProximityDistance(100.0);
            db.InsertWaypoint(Key(i), waypoint);
        }
        for (std::size_t r = 0; r < Routes; ++r) {
            gdb::Route_t route;
            for (std::size_t p = 0; p < RoutePoints; ++p)
                route.GetPoints().emplace_back(Key((r * 61 + p) % Waypoints), gdb::Path_t());
            db.InsertRoute(gdb::RouteId_t(gdb::Name_t("Route " + std::to_string(r)), 0), route);
        }
        for (std::size_t t = 0; t < Tracks; ++t) {
            gdb::Track_t track;
            for (std::size_t p = 0; p < TrackPoints; ++p)
                track.Append(gdb::Trackpoint_t(geo::Position_t(static_cast<std::int32_t>(p * 1000), static_cast<std::int32_t>(t * 5000)),
                                               glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + 2000000 + p), {}, {}));
            db.InsertTrack(gdb::TrackId_t(gdb::Name_t("Track " + std::to_string(t))), track);
        }
        db.EndTransaction();

        image = NewImage(media);
        adm::FileWriter_t writer(db);
        thr::Progress_t progress;
        // Writes each file once through the writer and keeps its bytes. WriteSameBytes then writes
        // exactly what WriteFourFiles produces.
        for (std::size_t i = 0; i < 4; ++i) {
            dsk::File_t file = image->Open(Names[i], dsk::File_t::ModeWrite);
            (writer.*Operations[i])(file, progress);
            file.Close();
            bytes.push_back(image->Get(Names[i]));
        }

        // The records as the reader inserts them.
        gdb::Database_t read(gdb::Name_t("Read"), 10);
        {
            adm::FileReader_t reader(read);
            for (const char* name : Names) {
                dsk::File_t file = image->Open(name, dsk::File_t::ModeRead);
                reader.Read(file, progress);
            }
        }
        // Copies the records into plain vectors, so that InsertSameRecords' timed loop only walks
        // vectors.
        for (const auto& entry : read.GetWaypoints())
            waypoints.push_back(entry);
        for (const auto& entry : read.GetRoutes())
            routes.push_back(entry);
        for (const auto& entry : read.GetTracks())
            tracks.push_back(entry);
    }

    gdb::Database_t db{gdb::Name_t("Bench"), 10};
    dsk::test::MemoryMedia_t media;
    std::unique_ptr<admtest::Image> image;
    std::vector<std::string> bytes;
    std::vector<std::pair<gdb::WaypointId_t, gdb::Waypoint_t>> waypoints;
    std::vector<std::pair<gdb::RouteId_t, gdb::Route_t>> routes;
    std::vector<std::pair<gdb::TrackId_t, gdb::Track_t>> tracks;
};

Data_t& Data()
{
    // Built on first use. That happens before the first benchmark's timing loop starts, so the
    // set-up is not timed.
    static Data_t data;
    return data;
}

// Runs `write` on a new image in each iteration; making and dropping the image are not timed.
template <class Write>
void OnNewImages(benchmark::State& state, Write write)
{
    // Only `write` is timed. Creating the media and image before it and dropping them after it
    // happen with timing paused.
    for (auto _ : state) {
        state.PauseTiming();
        auto media = std::make_unique<dsk::test::MemoryMedia_t>();
        auto image = NewImage(*media);
        state.ResumeTiming();
        write(*image);
        state.PauseTiming();
        image.reset();
        media.reset();
        state.ResumeTiming();
    }
}

void WriteFourFiles(benchmark::State& state)
{
    Data_t& data = Data();
    OnNewImages(state, [&](admtest::Image& image) {
        adm::FileWriter_t writer(data.db);
        thr::Progress_t progress;
        for (std::size_t i = 0; i < 4; ++i) {
            dsk::File_t file = image.Open(Names[i], dsk::File_t::ModeWrite);
            (writer.*Operations[i])(file, progress);
            file.Close();
        }
    });
}

void WriteSameBytes(benchmark::State& state)
{
    Data_t& data = Data();
    OnNewImages(state, [&](admtest::Image& image) {
        std::uint32_t sums = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            dsk::File_t file = image.Open(Names[i], dsk::File_t::ModeWrite);
            // Writes the whole file in one call, which is the single write the ratio compares
            // against.
            file.Write(data.bytes[i].data(), static_cast<std::uint32_t>(data.bytes[i].size()));
            // Adds each byte as unsigned, wrapping modulo 2^32, as the byte-sum part of the
            // baseline.
            for (const char byte : data.bytes[i])
                sums += static_cast<unsigned char>(byte);
            file.Close();
        }
        // Keeps the sum from being discarded as unused.
        benchmark::DoNotOptimize(sums);
    });
}

void ReadFourFiles(benchmark::State& state)
{
    Data_t& data = Data();
    for (auto _ : state) {
        // Makes a new database in each iteration, so every read inserts into an empty one.
        auto db = std::make_unique<gdb::Database_t>(gdb::Name_t("Read"), 10);
        {
            adm::FileReader_t reader(*db);
            thr::Progress_t progress;
            for (const char* name : Names) {
                dsk::File_t file = data.image->Open(name, dsk::File_t::ModeRead);
                reader.Read(file, progress);
            }
        }
        // Leaves the record check and the freeing of the database out of the timing. The reader
        // has already been destroyed inside the timed block.
        state.PauseTiming();
        // Waypoints are checked against the count the reader produced in Data_t, while routes and
        // tracks are checked against the constants.
        if (db->GetWaypoints().size() != data.waypoints.size() || db->GetRoutes().size() != Routes ||
            db->GetTracks().size() != Tracks)
            state.SkipWithError("records were lost");
        db.reset();
        state.ResumeTiming();
    }
}

void InsertSameRecords(benchmark::State& state)
{
    Data_t& data = Data();
    for (auto _ : state) {
        auto db = std::make_unique<gdb::Database_t>(gdb::Name_t("Read"), 10);
        {
            // The journal is scoped so that it is destroyed before timing pauses. Its teardown,
            // like the reader's above, counts in the timed work.
            jnl::UndoJournal_t journal(*db);
            for (const auto& [key, waypoint] : data.waypoints)
                db->InsertWaypoint(key, waypoint);
            for (const auto& [key, route] : data.routes)
                db->InsertRoute(key, route);
            for (const auto& [key, track] : data.tracks)
                db->InsertTrack(key, track);
            db->EndTransaction();
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

// Uses real time, because TimeRatio reads real_accumulated_time per iteration. The millisecond
// unit only sets the display.
BENCHMARK(WriteFourFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadFourFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InsertSameRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// bench::Main takes the program name from argv[0]. It must be bench_adm_handheld_files for the two
// goal rows of this program to print.
int main(int argc, char** argv) { return bench::Main(argc, argv); }
