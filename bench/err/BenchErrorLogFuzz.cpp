// The error-log fuzz target's rate as CI runs it: the target of the asan build (clang, address and
// undefined-behaviour checks, libFuzzer), started from its stored inputs for a fixed time, one
// process on the processors the benchmark is given. Counter: inputs a second, from libFuzzer's
// final statistics. The target is found in $PICORA_FUZZ_BUILD/fuzz (default build/asan/fuzz of
// the source tree); scripts/bench.sh builds it.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kSeconds = 15;

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void BM_ErrorLogFuzzTarget(benchmark::State& state)
{
    const char* build = std::getenv("PICORA_FUZZ_BUILD");
    const std::filesystem::path source = PICORA_SOURCE_DIR;
    const std::filesystem::path target =
        (build != nullptr ? std::filesystem::path(build) : source / "build" / "asan") / "fuzz" / "fuzz_error_log";
    if (!std::filesystem::is_regular_file(target)) {
        state.SkipWithError(("no fuzz target " + target.string() + ": build the asan preset's fuzz_error_log").c_str());
        return;
    }
    const char* benchDir = std::getenv("PICORA_BENCH_DIR");
    const std::filesystem::path scratch =
        std::filesystem::path(benchDir != nullptr ? benchDir : "/tmp") / "picora-bench-fuzz-error-log";
    double rate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch / "new");
        state.ResumeTiming();
        const std::string command = Quoted(target) + " -max_total_time=" + std::to_string(kSeconds) +
                                    " -max_len=65536 -print_final_stats=1 -artifact_prefix=" +
                                    Quoted(scratch.string() + "/") + " " + Quoted(scratch / "new") + " " +
                                    Quoted(source / "tests/fuzz/corpus/error_log") + " " +
                                    Quoted(source / "tests/fuzz/regressions/error_log") + " 2>&1";
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr) {
            state.SkipWithError("the fuzz target could not be started");
            return;
        }
        char line[512];
        while (std::fgets(line, sizeof line, out) != nullptr) {
            const std::string text = line;
            const std::string key = "stat::average_exec_per_sec:";
            if (text.rfind(key, 0) == 0)
                rate = std::strtod(text.c_str() + key.size(), nullptr);
        }
        if (::pclose(out) != 0) {
            state.SkipWithError("the fuzz target failed: run scripts/fuzz.sh to keep the input");
            return;
        }
    }
    std::filesystem::remove_all(scratch);
    state.counters["inputs_per_s"] = rate;
}
BENCHMARK(BM_ErrorLogFuzzTarget)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
