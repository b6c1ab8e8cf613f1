// Reading and writing settings files of the shapes that take a reader the longest, at 1 MiB and
// at 16 MiB (the most the reader takes):
// - one value of hex data continued over many lines;
// - many values in one key;
// - many subkeys of one key;
// - many keys as deep as a registry holds (512 levels).
// Goals: each 16 MiB read within 20 times its 1 MiB read; a 16 MiB read, and a write, under 2
// seconds.
//
// The allocator keeps what is freed, and each run reads once untimed first, so that no run waits
// for fresh pages from the system (on some machines far dearer than the reading itself, and the
// more so the larger the hive).

#include "bench/BenchSupport.h"
#include "os/OS_RegistryFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

enum class Shape_t { LongValue, ManyValues, ManySubkeys, DeepKeys };

const char* const kRoot = "HKEY_CURRENT_USER";

// `text` and lines of `line(0)`, `line(1)`, ... as many as fit in `bytes`.
template <typename Line>
std::string Fill(std::string text, std::size_t bytes, Line line)
{
    for (std::size_t i = 0;; ++i) {
        const std::string next = line(i);
        if (text.size() + next.size() > bytes)
            return text;
        text += next;
    }
}

// Each shape in the order the store writes it: subkeys by name, values as they were set.
std::string Hive(Shape_t shape, std::size_t bytes)
{
    char buffer[96];
    switch (shape) {
    case Shape_t::LongValue: {
        // Continued as the store continues its lines: 25 bytes to a line.
        const std::string line = "5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,a5,5a,\\\n  ";
        return Fill("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n\"Blob\"=hex:", bytes - 3,
                    [&](std::size_t) { return line; }) +
               "00\n";
    }
    case Shape_t::ManyValues:
        // Names in no order: an odd multiplier takes each number to another one of its own.
        return Fill("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korvel\\Picora\\Settings]\n", bytes, [&](std::size_t i) {
            const auto scrambled = static_cast<std::uint32_t>(i * 2654435761u);
            std::snprintf(buffer, sizeof buffer, "\"Value%08x\"=dword:%08zx\n", scrambled, i);
            return std::string(buffer);
        });
    case Shape_t::ManySubkeys:
        return Fill("REGEDIT4\n", bytes, [&](std::size_t i) {
            std::snprintf(buffer, sizeof buffer, "\n[HKEY_CURRENT_USER\\Software\\Korvel\\Ports\\Port%07zu]\n", i);
            return std::string(buffer);
        });
    case Shape_t::DeepKeys: {
        std::string path = kRoot;
        for (std::size_t level = 1; level < os::MaxKeyDepth; ++level)
            path += "\\level";
        return Fill("REGEDIT4\n", bytes, [&](std::size_t i) {
            std::snprintf(buffer, sizeof buffer, "\\leaf%07zu]\n", i);
            return "\n[" + path + buffer;
        });
    }
    }
    return {};
}

void Seconds(benchmark::State& state)
{
    state.counters["seconds"] = benchmark::Counter(
        1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A program reads its settings once, with nothing of them in the processor's caches: each run
// starts after this has been written over, untimed. A 1 MiB hive would otherwise be read from
// the caches run after run, where a 16 MiB one cannot be.
std::vector<std::uint8_t>& Larger()
{
    static std::vector<std::uint8_t> larger(64u << 20, 1);
    return larger;
}

void EmptyCaches(benchmark::State& state)
{
    std::vector<std::uint8_t>& larger = Larger();
    state.PauseTiming();
    for (std::size_t i = 0; i < larger.size(); i += 64)
        ++larger[i];
    benchmark::ClobberMemory();
    state.ResumeTiming();
}

// A read as the store makes it: the text parsed into a hive, which is dropped again.
void BM_Read(benchmark::State& state, Shape_t shape, std::size_t bytes)
{
    const std::string text = Hive(shape, bytes);
    os::ParseHive(text, kRoot);
    for (auto _ : state) {
        EmptyCaches(state);
        const auto root = os::ParseHive(text, kRoot);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    Seconds(state);
}

void BM_Write(benchmark::State& state, Shape_t shape, std::size_t bytes)
{
    const auto root = os::ParseHive(Hive(shape, bytes), kRoot);
    os::FormatHive(*root);
    for (auto _ : state) {
        EmptyCaches(state);
        const std::string text = os::FormatHive(*root);
        benchmark::DoNotOptimize(text.data());
    }
    Seconds(state);
}

void Register()
{
    const struct {
        const char* name;
        Shape_t shape;
    } shapes[] = {{"long_value", Shape_t::LongValue},
                  {"many_values", Shape_t::ManyValues},
                  {"many_subkeys", Shape_t::ManySubkeys},
                  {"deep_keys", Shape_t::DeepKeys}};
    for (const auto& shape : shapes) {
        for (const std::size_t mib : {1u, 16u}) {
            const std::size_t bytes = mib == 16 ? os::MaxHiveFileSize : mib << 20;
            const std::string size = std::to_string(mib) + "MiB/";
            benchmark::RegisterBenchmark(("BM_Read" + size + shape.name).c_str(), BM_Read, shape.shape, bytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("BM_Write" + size + shape.name).c_str(), BM_Write, shape.shape, bytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Larger();
    Register();
    return bench::Main(argc, argv);
}
