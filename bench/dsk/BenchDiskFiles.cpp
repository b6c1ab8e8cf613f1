// Files into and out of a map image on a host file, against the shell tools moving the same
// bytes between plain files:
// - 256 MB of files written into a new image, against `cp` of the same files (goal: at most
//   1.3 times the time of cp: the image's sum, and for a scrambled image its XOR, pass over
//   every byte);
// - every file of that image exported to host files, against `cat` of each file (goal: at
//   most 1.3 times the time of cat).
// Both sides read from the page cache. Each iteration times both sides one after the other,
// the side that goes first changing from one iteration to the next, and each starts once the
// file system has written out what the runs before it left (so neither pays for the other's
// writeback); the counters give the median times and the median of the iterations' ratios.
// PICORA_BENCH_DIR chooses the folder (default: the temporary folder).

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "mpl/MPL_FileMedia.h"
#include "thr/THR_Event.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFiles = 64;
constexpr std::uint32_t kFileSize = 4u << 20; // 64 files of 4 MiB: 256 MiB

struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-dsk-bench");
        fs::create_directories(root / "src");
        std::vector<char> data(kFileSize);
        for (unsigned i = 0; i < kFiles; ++i) {
            std::uint32_t x = i * 2654435761u + 1;
            for (auto& c : data) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            const std::string name = "F" + std::to_string(i) + ".DAT";
            names.push_back(name);
            std::ofstream(root / "src" / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    std::vector<std::string> names;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

void Shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

void WriteImage(const Fixture& files, const fs::path& image)
{
    thr::Event_t abort(true, false);
    mpl::FileMedia_t media(image.string(), false, "", nullptr, abort);
    const std::vector<std::uint32_t> sizes(kFiles, kFileSize);
    const dsk::PartitionParams_t params(sizes);
    dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(params.Sectors() * 512 + (1u << 20)), false);
    dsk::PrivPartition_t& partition =
        disk.CreatePartition("Bench", dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
    partition.FormatForFiles(sizes);
    for (const std::string& name : files.names) {
        dsk::File_t file(name, partition.GetRootDirectory(), dsk::File_t::ModeWrite);
        file.ImportFrom((files.root / "src" / name).string());
        file.Close();
    }
    disk.Close();
}

// Writes out what earlier runs left in the page cache for the folder's file system.
void Settle(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || ::syncfs(descriptor) != 0)
        throw std::runtime_error("cannot sync " + folder.string());
    ::close(descriptor);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Times `baseline` and `measured` in every iteration as the header says; `prepare` clears their
// outputs first. The iteration's time is the measured side's.
void Compare(benchmark::State& state, const char* baselineName, const char* measuredName,
             const std::function<void()>& prepare, const std::function<void()>& baseline,
             const std::function<void()>& measured)
{
    const fs::path& root = Files().root;
    std::vector<double> baselineTimes, measuredTimes, ratios;
    const auto timed = [&](const std::function<void()>& run) {
        Settle(root);
        const auto start = std::chrono::steady_clock::now();
        run();
        return bench::SecondsSince(start);
    };
    for (auto _ : state) {
        prepare();
        double b = 0, m = 0;
        if (ratios.size() % 2 == 0) {
            b = timed(baseline);
            m = timed(measured);
        } else {
            m = timed(measured);
            b = timed(baseline);
        }
        baselineTimes.push_back(b);
        measuredTimes.push_back(m);
        ratios.push_back(m / b);
        state.SetIterationTime(m);
    }
    state.counters[std::string(baselineName) + "_s"] = Median(baselineTimes);
    state.counters[std::string(measuredName) + "_s"] = Median(measuredTimes);
    state.counters["ratio"] = Median(ratios);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}

void BM_WriteImageAgainstCp(benchmark::State& state)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    const fs::path copies = files.root / "cp";
    Compare(
        state, "cp", "image",
        [&] {
            fs::remove_all(copies);
            fs::remove(image);
        },
        [&] { Shell("cp -r '" + (files.root / "src").string() + "' '" + copies.string() + "'"); },
        [&] { WriteImage(files, image); });
}
BENCHMARK(BM_WriteImageAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ExportAgainstCat(benchmark::State& state)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    if (!fs::exists(image))
        WriteImage(files, image);
    const fs::path catOut = files.root / "cat";
    const fs::path exportOut = files.root / "export";
    Compare(
        state, "cat", "export",
        [&] {
            fs::remove_all(catOut);
            fs::remove_all(exportOut);
            fs::create_directories(catOut);
            fs::create_directories(exportOut);
        },
        [&] {
            Shell("cd '" + (files.root / "src").string() + "' && for f in *; do cat \"$f\" > '" + catOut.string() +
                  "'/\"$f\"; done");
        },
        [&] {
            thr::Event_t abort(true, false);
            mpl::FileMedia_t media(image.string(), true, "", nullptr, abort);
            dsk::Disk_t disk(media, 32);
            dsk::Directory_t& root = disk.GetPartition(0).GetRootDirectory();
            for (const dsk::File_t& entry : root) {
                if (entry.IsSystem())
                    continue;
                dsk::File_t file(entry);
                file.Open(dsk::File_t::ModeRead);
                file.ExportTo((exportOut / entry.GetName()).string());
                file.Close();
            }
            disk.Close();
        });
}
BENCHMARK(BM_ExportAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
