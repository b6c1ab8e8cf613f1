// A 512 MiB map image moved the two ways a send hands it on, each against `cp` of the same file
// followed by `sync` of the copy (both sides end with the bytes flushed to the disk):
// - onto a removable drive (a folder here): the copy to a temporary name, flush, size check and
//   rename over the old image (goal: at most 1.2 times the time of cp);
// - into a Palm database (goal: at most 1.5 times the time of cp: the database puts the image at
//   an unaligned offset).
// The counters give the two times and their ratio. PICORA_BENCH_DIR chooses the folder
// (default: the temporary folder).

#include "gdx/GDX_RemovableMediaXferThread.h"
#include "plm/PLM_ImgToPdb.h"
#include "thr/THR_Event.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kImageSize = std::uint64_t{512} << 20;

struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-media-bench");
        image = root / "built.img";
        fs::create_directories(root / "drive");
        std::vector<char> chunk(8u << 20);
        std::ofstream out(image, std::ios::binary);
        std::uint32_t x = 1;
        for (std::uint64_t written = 0; written < kImageSize; written += chunk.size()) {
            for (auto& c : chunk) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    fs::path image;
};

Fixture& Image()
{
    static Fixture fixture;
    return fixture;
}

void Shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

void AgainstCp(benchmark::State& state, const fs::path& target, const std::function<void()>& ours)
{
    Fixture& files = Image();
    const fs::path copy = files.root / "cp.img";
    double cpTime = 0;
    double ourTime = 0;
    for (auto _ : state) {
        fs::remove(copy);
        fs::remove(target);
        auto start = std::chrono::steady_clock::now();
        Shell("cp '" + files.image.string() + "' '" + copy.string() + "' && sync '" + copy.string() + "'");
        cpTime += bench::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        ours();
        const double seconds = bench::SecondsSince(start);
        ourTime += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cp_s"] = cpTime / static_cast<double>(state.iterations());
    state.counters["ours_s"] = ourTime / static_cast<double>(state.iterations());
    state.counters["ratio"] = ourTime / cpTime;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageSize));
}

void BM_RemovableCopyAgainstCp(benchmark::State& state)
{
    Fixture& files = Image();
    const std::string drive = (files.root / "drive").string();
    const fs::path target = files.root / "drive" / "korvel" / "ztilesup.img";
    AgainstCp(state, target, [&] {
        gdx::removable::Progress_t progress(0, gdx::RemovableMediaProgressThread_t::PhaseStart);
        thr::Event_t abort(true, false);
        gdx::removable::PrepareFolder(drive);
        gdx::removable::CopyImage(files.image.string(), target.string(), drive, progress, abort);
    });
}
BENCHMARK(BM_RemovableCopyAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImgToPdbAgainstCp(benchmark::State& state)
{
    Fixture& files = Image();
    const fs::path target = files.root / "ZTILESUP.PDB";
    AgainstCp(state, target, [&] { plm::ImgToPdb(files.image.string(), target.string()); });
}
BENCHMARK(BM_ImgToPdbAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
