// Reading the coordinates of a map tile:
// - every polyline of a built tile of more than a million points decoded on one core, in
//   points per second, against memcpy of the same RGN bytes (goal: at least 10 million points
//   per second per core);
// - two threads, each reading every polyline of its own image of the tile, against one
//   thread reading one (goal: at least 1.8 times the points per second).
// The counters give the rates, the times and their ratios. PICORA_BENCH_DIR chooses the folder
// (default: the temporary folder).

#include "bench/BenchSupport.h"
#include "mdb/MDB_Reader.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kSubdivisions = 100;
constexpr int kLines = 40;
constexpr int kPoints = 260;
const char* const kName = "BENCH001";

struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-mdb-bench");
        std::mt19937 random(5);
        tiletest::TileSpec spec;
        spec.name = kName;
        spec.levels = {{0, 24, false, std::nullopt}};
        for (int s = 0; s < kSubdivisions; ++s) {
            tiletest::Subdivision sub;
            sub.centre = {(s % 10) * 0x100000, (s / 10) * 0x100000};
            for (int l = 0; l < kLines; ++l) {
                tiletest::LineObject line;
                line.type = 0x06;
                tiletest::Point p = sub.centre;
                for (int i = 0; i < kPoints; ++i) {
                    line.points.push_back(p);
                    // Road-like steps: mostly short, now and then long.
                    const int reach = random() % 8 == 0 ? 2000 : 60;
                    p.lat += (static_cast<int>(random() % (2 * reach + 1)) - reach) * 0x100;
                    p.lon += (static_cast<int>(random() % (2 * reach + 1)) - reach) * 0x100;
                }
                sub.polylines.push_back(line);
            }
            spec.subdivisions.push_back(sub);
        }
        const tiletest::Files files = tiletest::BuildTile(spec);
        rgn = files.at(std::string(kName) + ".RGN");
        for (const char* name : {"first.img", "second.img"}) {
            images.push_back((root / name).string());
            tiletest::WriteImage(images.back(), files);
        }
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    std::vector<std::string> images;
    std::vector<std::uint8_t> rgn;
};

Fixture& Tile()
{
    static Fixture fixture;
    return fixture;
}

// Reads every polyline of the image's tile with all its points; returns the points.
std::uint64_t DecodeAll(const std::string& path)
{
    thr::Event_t never(true, false);
    const mpl::DiskImage_t image(path, true, never, 32);
    MDB_map_info_type state;
    if (MDB_open_map(&state, kName, nullptr, mpl::MapVolume_t(image)) != MDB_OK)
        throw std::runtime_error("the bench tile does not open");
    MDB_object_type line{};
    std::uint64_t points = 0;
    for (std::uint16_t sub = 1; sub <= kSubdivisions; ++sub)
        for (std::uint16_t n = 1; n <= kLines; ++n) {
            if (MDB_read_polyline(&state, {n, sub}, 0x7FFF, &line) != MDB_OK)
                throw std::runtime_error("a bench line does not read");
            points += line.points.size();
        }
    return points;
}

void BM_DecodePolylinesAgainstMemcpy(benchmark::State& state)
{
    Fixture& tile = Tile();
    std::vector<std::uint8_t> copy(tile.rgn.size());
    double decodeTime = 0;
    double copyTime = 0;
    std::uint64_t points = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), tile.rgn.data(), tile.rgn.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copyTime += bench::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        points += DecodeAll(tile.images[0]);
        const double seconds = bench::SecondsSince(start);
        decodeTime += seconds;
        state.SetIterationTime(seconds);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(points) / iterations;
    state.counters["points_per_s"] = static_cast<double>(points) / decodeTime;
    state.counters["rgn_bytes"] = static_cast<double>(tile.rgn.size());
    state.counters["memcpy_s"] = copyTime / iterations;
    state.counters["decode_s"] = decodeTime / iterations;
    state.counters["ratio"] = decodeTime / copyTime;
}
BENCHMARK(BM_DecodePolylinesAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TwoThreadsOnTwoImages(benchmark::State& state)
{
    Fixture& tile = Tile();
    double oneTime = 0;
    double twoTime = 0;
    std::uint64_t onePoints = 0;
    std::uint64_t twoPoints = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        onePoints += DecodeAll(tile.images[0]);
        oneTime += bench::SecondsSince(start);
        std::uint64_t counts[2] = {0, 0};
        start = std::chrono::steady_clock::now();
        std::thread other([&] { counts[1] = DecodeAll(tile.images[1]); });
        counts[0] = DecodeAll(tile.images[0]);
        other.join();
        const double seconds = bench::SecondsSince(start);
        twoTime += seconds;
        twoPoints += counts[0] + counts[1];
        state.SetIterationTime(seconds);
    }
    const double oneRate = static_cast<double>(onePoints) / oneTime;
    const double twoRate = static_cast<double>(twoPoints) / twoTime;
    state.counters["one_thread_points_per_s"] = oneRate;
    state.counters["two_threads_points_per_s"] = twoRate;
    state.counters["speedup"] = twoRate / oneRate;
}
BENCHMARK(BM_TwoThreadsOnTwoImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
