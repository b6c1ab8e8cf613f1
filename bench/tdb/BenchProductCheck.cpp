// The integrity check of product files against a plain pread of the same bytes:
// - 16 signed product files of 16 MiB each (256 MiB), every file checked against its block,
//   against reading the same covered bytes with pread in 1 MiB chunks (goal: at most 5 times
//   the time of the reads; the CRC bounds it), and against the same reads with the CRC-32 of
//   each chunk taken as they come (the least a check of every byte can do).
// Both sides read from the page cache; the counters give the two times and their ratio.
// PICORA_BENCH_DIR chooses the folder (default: the temporary folder).

#include "bin/BIN_Stream.h"
#include "tdb/TDB_ProductDir.h"
#include "tdb/TDB_Signature.h"
#include "tests/support/ProductFileWriter.h"
#include "win/WIN_FileStream.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace test::tdbfile;

constexpr unsigned kFiles = 16;
constexpr std::size_t kFileSize = 16u << 20;
constexpr std::size_t kChunk = 1u << 20;

struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-tdb-bench");
        std::string filler(0xFFFF, '\0');
        for (unsigned i = 0; i < kFiles; ++i) {
            std::uint32_t x = i * 2654435761u + 1;
            Header header;
            header.productId = 0x20001 + i;
            header.formatVersion = 400;
            ProductFileWriter writer;
            writer.Add(header);
            // Records of a type the reader drops fill the file to its size.
            while (writer.Size() + filler.size() + 3 + 23 <= kFileSize) {
                for (char& c : filler) {
                    x = x * 1664525u + 1013904223u;
                    c = static_cast<char>(x >> 24);
                }
                writer.Record('X', filler);
            }
            writer.Signature();
            const fs::path path = root / ("P" + std::to_string(i) + ".TDB");
            writer.WriteTo(path);
            tdb::Product_t product("/maps", "BASE", path.string(), "", {}, {}, false);
            win::FileInputStream_t file(path);
            product.Read(file);
            products.push_back(std::move(product));
        }
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    std::vector<tdb::Product_t> products;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

// Reads the bytes the check covers, as plainly as it can be done, and with `crc` the CRC-32 of
// each chunk as it comes.
std::size_t PlainRead(const std::string& path, std::vector<char>& buffer, bool crc = false)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    const auto covered = static_cast<std::size_t>(fs::file_size(path) - 23);
    std::size_t done = 0;
    unsigned char sum = 0;
    std::uint32_t value = 0;
    while (done < covered) {
        const ssize_t got = ::pread(fd, buffer.data(), std::min(kChunk, covered - done), static_cast<off_t>(done));
        if (got <= 0)
            break;
        sum ^= static_cast<unsigned char>(buffer[static_cast<std::size_t>(got) - 1]);
        if (crc)
            value = tdb::Crc32(value, buffer.data(), static_cast<std::size_t>(got));
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(value);
    return done;
}

void BM_CheckAgainstPread(benchmark::State& state)
{
    Fixture& files = Files();
    std::vector<char> buffer(kChunk);
    double preadTime = 0;
    double crcTime = 0;
    double checkTime = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const tdb::Product_t& product : files.products)
            bytes += PlainRead(product.tdbPath, buffer);
        preadTime += bench::SecondsSince(start);

        start = std::chrono::steady_clock::now();
        for (const tdb::Product_t& product : files.products)
            PlainRead(product.tdbPath, buffer, true);
        crcTime += bench::SecondsSince(start);

        start = std::chrono::steady_clock::now();
        for (const tdb::Product_t& product : files.products)
            tdb::ProductDir_t::CheckSignature(product);
        const double seconds = bench::SecondsSince(start);
        checkTime += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["pread_s"] = preadTime / static_cast<double>(state.iterations());
    state.counters["check_s"] = checkTime / static_cast<double>(state.iterations());
    state.counters["pread_crc_s"] = crcTime / static_cast<double>(state.iterations());
    state.counters["ratio"] = checkTime / preadTime;
    state.counters["ratio_to_pread_crc"] = checkTime / crcTime;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_CheckAgainstPread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
