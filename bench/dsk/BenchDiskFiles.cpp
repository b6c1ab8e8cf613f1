// Files into and out of a map image on a host file, against the shell tools moving the same
// bytes between plain files:
// - 256 MB of files written into a new image, against `cp` of the same files (goal: at most
//   1.2 times the time of cp);
// - every file of that image exported to host files, against `cat` of each file (goal: at
//   most 1.3 times the time of cat).
// Both sides read from the page cache; the counters give the two times and their ratio.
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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

void BM_WriteImageAgainstCp(benchmark::State& state)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    const fs::path copies = files.root / "cp";
    double cpTime = 0;
    double imageTime = 0;
    for (auto _ : state) {
        fs::remove_all(copies);
        fs::remove(image);
        auto start = std::chrono::steady_clock::now();
        Shell("cp -r '" + (files.root / "src").string() + "' '" + copies.string() + "'");
        cpTime += bench::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        WriteImage(files, image);
        const double seconds = bench::SecondsSince(start);
        imageTime += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cp_s"] = cpTime / static_cast<double>(state.iterations());
    state.counters["image_s"] = imageTime / static_cast<double>(state.iterations());
    state.counters["ratio"] = imageTime / cpTime;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_WriteImageAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportAgainstCat(benchmark::State& state)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    if (!fs::exists(image))
        WriteImage(files, image);
    const fs::path catOut = files.root / "cat";
    const fs::path exportOut = files.root / "export";
    double catTime = 0;
    double exportTime = 0;
    for (auto _ : state) {
        fs::remove_all(catOut);
        fs::remove_all(exportOut);
        fs::create_directories(catOut);
        fs::create_directories(exportOut);
        auto start = std::chrono::steady_clock::now();
        Shell("cd '" + (files.root / "src").string() + "' && for f in *; do cat \"$f\" > '" + catOut.string() +
              "'/\"$f\"; done");
        catTime += bench::SecondsSince(start);

        start = std::chrono::steady_clock::now();
        {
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
        }
        const double seconds = bench::SecondsSince(start);
        exportTime += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cat_s"] = catTime / static_cast<double>(state.iterations());
    state.counters["export_s"] = exportTime / static_cast<double>(state.iterations());
    state.counters["ratio"] = exportTime / catTime;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_ExportAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
