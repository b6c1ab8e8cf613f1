#pragma once
// What the benchmarks share: the working folder and clock of the file benchmarks, and the
// printing of a program's ratios against the baselines it measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A fresh, empty folder of that name in PICORA_BENCH_DIR (default: the temporary folder).
inline std::filesystem::path FreshFolder(const std::string& name)
{
    const char* base = std::getenv("PICORA_BENCH_DIR");
    const std::filesystem::path root =
        std::filesystem::path(base != nullptr ? base : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
}

inline double SecondsSince(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One ratio printed after the runs: the real time of the first run whose name starts with
// `measured` over that of the first run whose name starts with `baseline`, put into `text` at
// its %.2f.
struct Ratio_t {
    std::string measured;
    std::string baseline;
    const char* text;
};

class RatioReporter_t : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter_t(std::vector<Ratio_t> ratios) : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            m_times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio_t& ratio : m_ratios) {
            const double measured = Time(ratio.measured);
            const double baseline = Time(ratio.baseline);
            if (measured > 0 && baseline > 0)
                std::printf(ratio.text, measured / baseline);
        }
    }

private:
    double Time(const std::string& prefix) const
    {
        for (const auto& [name, time] : m_times)
            if (name.rfind(prefix, 0) == 0)
                return time;
        return 0;
    }

    std::vector<Ratio_t> m_ratios;
    std::map<std::string, double> m_times;
};

// The main program of a benchmark that prints ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<Ratio_t> ratios)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter_t reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
