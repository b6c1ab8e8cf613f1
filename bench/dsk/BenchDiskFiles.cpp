// Files into and out of a map image on a host file, against the shell tools moving the same
// bytes between plain files:
// - 256 MB of files written into a new image, against `cp` of the same files (goal: at most
//   1.3 times the time of cp: the image's sum, and for a scrambled image its XOR, pass over
//   every byte);
// - every file of that image exported to host files, against `cat` of each file (goal: at
//   most 1.3 times the time of cat).
// Beside each, a baseline in this program that makes the same passes over the bytes without the
// image: for the write, each file read in the pieces the import takes, its byte sum taken and the
// bytes written on into one file; for the export, each file copied in the same pieces into a
// temporary file that is synced and renamed over its target, the folder synced after it, as the
// program writes every file (cat syncs nothing). These rows have no goal of their own.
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
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr unsigned kFiles = 64;
constexpr std::uint32_t kFileSize = 4u << 20; // 64 files of 4 MiB: 256 MiB
// The pieces the program copies host files in.
constexpr std::size_t kPiece = 512 * 1024;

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

void ExportImage(const fs::path& image, const fs::path& folder)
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
        file.ExportTo((folder / entry.GetName()).string());
        file.Close();
    }
    disk.Close();
}

int OpenOrThrow(const fs::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + path.string());
    return descriptor;
}

// Up to n bytes at offset; fewer only at the end of the file.
std::size_t ReadAt(int descriptor, char* buffer, std::size_t n, off_t offset)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(descriptor, buffer + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error("read failed");
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void WriteAt(int descriptor, const char* data, std::size_t n, off_t offset)
{
    while (n > 0) {
        const ssize_t written = ::pwrite(descriptor, data, n, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw std::runtime_error("write failed");
        data += written;
        n -= static_cast<std::size_t>(written);
        offset += written;
    }
}

std::uint64_t ByteSum(const char* data, std::size_t n)
{
    std::uint64_t total = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)),
                                                _mm_setzero_si128()));
    total = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < n; ++i)
        total += static_cast<unsigned char>(data[i]);
    return total;
}

// The image's passes without the image: every file read in pieces, summed, and written on into
// one file.
void SummedCopy(const Fixture& files, const fs::path& out)
{
    std::vector<char> piece(kPiece);
    const int target = OpenOrThrow(out, O_WRONLY | O_CREAT | O_TRUNC);
    off_t at = 0;
    std::uint64_t sum = 0;
    for (const std::string& name : files.names) {
        const int source = OpenOrThrow(files.root / "src" / name, O_RDONLY);
        for (off_t from = 0;;) {
            const std::size_t n = ReadAt(source, piece.data(), piece.size(), from);
            if (n == 0)
                break;
            sum += ByteSum(piece.data(), n);
            WriteAt(target, piece.data(), n, at);
            from += static_cast<off_t>(n);
            at += static_cast<off_t>(n);
        }
        ::close(source);
    }
    ::close(target);
    benchmark::DoNotOptimize(sum);
}

// The export's passes without the image: every file copied in pieces into a temporary file that
// is synced, renamed over its target, and the folder synced.
void SyncedCopies(const Fixture& files, const fs::path& folder)
{
    std::vector<char> piece(kPiece);
    for (const std::string& name : files.names) {
        const int source = OpenOrThrow(files.root / "src" / name, O_RDONLY);
        const fs::path temporary = folder / ("." + name + ".tmp");
        const int target = OpenOrThrow(temporary, O_WRONLY | O_CREAT | O_EXCL);
        for (off_t from = 0;;) {
            const std::size_t n = ReadAt(source, piece.data(), piece.size(), from);
            if (n == 0)
                break;
            WriteAt(target, piece.data(), n, from);
            from += static_cast<off_t>(n);
        }
        ::close(source);
        if (::fsync(target) != 0 || ::close(target) != 0 ||
            ::rename(temporary.c_str(), (folder / name).c_str()) != 0)
            throw std::runtime_error("cannot finish " + (folder / name).string());
        const int directory = OpenOrThrow(folder, O_RDONLY | O_DIRECTORY);
        ::fsync(directory);
        ::close(directory);
    }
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

// The image written, against a baseline that writes `output`.
void WriteAgainst(benchmark::State& state, const char* name, const fs::path& output,
                  const std::function<void()>& baseline)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    Compare(
        state, name, "image",
        [&] {
            fs::remove_all(output);
            fs::remove(image);
        },
        baseline, [&] { WriteImage(files, image); });
}

// The image's files exported, against a baseline that writes them into `folder`.
void ExportAgainst(benchmark::State& state, const char* name, const fs::path& folder,
                   const std::function<void()>& baseline)
{
    Fixture& files = Files();
    const fs::path image = files.root / "maps.img";
    if (!fs::exists(image))
        WriteImage(files, image);
    const fs::path exportOut = files.root / "export";
    Compare(
        state, name, "export",
        [&] {
            fs::remove_all(folder);
            fs::remove_all(exportOut);
            fs::create_directories(folder);
            fs::create_directories(exportOut);
        },
        baseline, [&] { ExportImage(image, exportOut); });
}

void BM_WriteImageAgainstCp(benchmark::State& state)
{
    const Fixture& files = Files();
    const fs::path copies = files.root / "cp";
    WriteAgainst(state, "cp", copies,
                 [&] { Shell("cp -r '" + (files.root / "src").string() + "' '" + copies.string() + "'"); });
}
BENCHMARK(BM_WriteImageAgainstCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ExportAgainstCat(benchmark::State& state)
{
    const Fixture& files = Files();
    const fs::path catOut = files.root / "cat";
    ExportAgainst(state, "cat", catOut, [&] {
        Shell("cd '" + (files.root / "src").string() + "' && for f in *; do cat \"$f\" > '" + catOut.string() +
              "'/\"$f\"; done");
    });
}
BENCHMARK(BM_ExportAgainstCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_WriteImageAgainstSummedCopy(benchmark::State& state)
{
    const Fixture& files = Files();
    const fs::path copy = files.root / "summed";
    WriteAgainst(state, "summed_copy", copy, [&] { SummedCopy(files, copy); });
}
BENCHMARK(BM_WriteImageAgainstSummedCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_ExportAgainstSyncedCopies(benchmark::State& state)
{
    const Fixture& files = Files();
    const fs::path copies = files.root / "synced";
    ExportAgainst(state, "synced_copies", copies, [&] { SyncedCopies(files, copies); });
}
BENCHMARK(BM_ExportAgainstSyncedCopies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
