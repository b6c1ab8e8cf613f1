// Merging a handheld record file: 50,000 waypoints, 1,000 routes of 50 points and 100 tracks of
// 5,000 points, at one and four times that size, and with half the waypoint names clashing (the
// clashing waypoints are renamed and the routes that name them repointed).
//
// Goals: four times the file takes at most 5 times as long; the clashing file at most 3 times as
// long as the plain one. The program prints both ratios at the end.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/gdb/GDB_RecordFiles.h"

namespace {

constexpr std::size_t Waypoints = 50000;
constexpr std::size_t Routes = 1000;
constexpr std::size_t RoutePoints = 50;
constexpr std::size_t Tracks = 100;
constexpr std::size_t TrackPoints = 5000;

gdb::WaypointId_t Key(std::size_t index, bool clashing)
{
    // With clashes every odd waypoint takes the name of the even one before it, as another type.
    const std::size_t named = clashing ? index & ~std::size_t{1} : index;
    char name[16];
    std::snprintf(name, sizeof name, "W%07zu", named);
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(clashing && index % 2 == 1 ? 3 : 0);
    return key;
}

std::string MakeFile(std::size_t scale, bool clashing)
{
    const doc::FileHeader_t& header = doc::CurrentFileHeader();
    bin::stringstream out;
    doc::WriteFileHeader(out, header);
    const std::size_t waypoints = Waypoints * scale;
    for (std::size_t i = 0; i < waypoints; ++i) {
        gdb::Waypoint_t waypoint;
        waypoint.SetPosition(geo::Position_t(static_cast<std::int32_t>(i * 97), static_cast<std::int32_t>(i * 13)));
        waypoint.SetComment("Waypoint");
        const gdb::WaypointId_t key = Key(i, clashing);
        gdbtest::PutRecord(out, header, gdb::WaypointRecord, [&](doc::FileHeaderIo_t& io) {
            key.Write(io);
            waypoint.Write(io);
        });
    }
    for (std::size_t r = 0; r < Routes * scale; ++r) {
        gdb::Route_t route;
        for (std::size_t p = 0; p < RoutePoints; ++p)
            route.GetPoints().emplace_back(Key((r * RoutePoints + p * 7919) % waypoints, clashing), gdb::Path_t());
        const gdb::RouteId_t key(gdb::Name_t("Route " + std::to_string(r)), 0);
        gdbtest::PutRecord(out, header, gdb::RouteRecord, [&](doc::FileHeaderIo_t& io) {
            key.Write(io);
            route.Write(io);
        });
    }
    for (std::size_t t = 0; t < Tracks * scale; ++t) {
        gdb::Track_t track;
        for (std::size_t p = 0; p < TrackPoints; ++p)
            track.Append(gdb::Trackpoint_t(geo::Position_t(static_cast<std::int32_t>(p * 1000), static_cast<std::int32_t>(t * 5000)),
                                           glo::Time_t::FromSeconds(1500000000 + p), {}, {}));
        const gdb::TrackId_t key(gdb::Name_t("Track " + std::to_string(t)));
        gdbtest::PutRecord(out, header, gdb::TrackRecord, [&](doc::FileHeaderIo_t& io) {
            key.Write(io);
            track.Write(io);
        });
    }
    return out.str();
}

const std::string& File(std::size_t scale, bool clashing)
{
    static std::map<std::pair<std::size_t, bool>, std::string> files;
    std::string& file = files[{scale, clashing}];
    if (file.empty())
        file = MakeFile(scale, clashing);
    return file;
}

// Arguments: scale, clashing (0 or 1).
void MergeRecords(benchmark::State& state)
{
    const auto scale = static_cast<std::size_t>(state.range(0));
    const bool clashing = state.range(1) != 0;
    const std::string& file = File(scale, clashing);
    for (auto _ : state) {
        auto db = std::make_unique<gdb::Database_t>(gdb::Name_t("Bench"), 15);
        const auto changes = gdbtest::Merge(*db, file);
        if (db->GetWaypoints().size() != Waypoints * scale || changes.size() != (clashing ? Waypoints * scale / 2 : 0))
            state.SkipWithError("the merge lost records");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

BENCHMARK(MergeRecords)->Args({1, 0})->Args({4, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
