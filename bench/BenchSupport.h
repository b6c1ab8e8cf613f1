#pragma once
// What the benchmarks share: the working folder and clock of the file benchmarks, the peak
// memory of each run, and the printing of the program's figures against their goals.

#include "bench/BenchGoals.h"
#include "win/WIN_ReadableProbe.h"
#include "win/WIN_ResourceModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <unistd.h>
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

// Peak resident memory of a stretch of the run: the kernel's high-water mark since the last
// Restart, less what was resident then.
class PeakMemory_t {
public:
    // Hands freed memory back first, so that a run cannot reuse pages an earlier one left
    // resident and look smaller than it is.
    void Restart()
    {
        ::malloc_trim(0);
        m_baseKiB = StatusKiB("VmRSS:");
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            m_resets = std::fputs("5", refs) >= 0;
            m_resets = std::fclose(refs) == 0 && m_resets;
        } else {
            m_resets = false;
        }
    }
    // MiB above the start; without a resettable mark, the whole program's peak so far.
    double PeakMiB() const
    {
        const double peak = StatusKiB("VmHWM:");
        return (m_resets ? std::max(0.0, peak - m_baseKiB) : peak) / 1024.0;
    }

private:
    static double StatusKiB(const char* field)
    {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        if (status == nullptr)
            return 0;
        char line[256];
        double kib = 0;
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, field, length) == 0)
                kib = std::strtod(line + length, nullptr);
        std::fclose(status);
        return kib;
    }

    double m_baseKiB = 0;
    bool m_resets = false;
};

// The console output with each run's peak memory beside its time ("peak_MiB", measured over the
// runs of one benchmark), and after the runs the program's rows of the goal table:
//   goal<TAB>program<TAB>figure<TAB>value<TAB>goal<TAB>met|MISSED|-<TAB>peak MiB<TAB>note|-
class GoalReporter_t : public benchmark::ConsoleReporter {
public:
    explicit GoalReporter_t(std::string program)
        : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular), m_program(std::move(program))
    {
    }

    bool ReportContext(const Context& context) override
    {
        const bool ok = ConsoleReporter::ReportContext(context);
        m_memory.Restart();
        return ok;
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The aggregates of repetitions come after the repetitions themselves, and share their peak.
        const bool aggregates = std::all_of(runs.begin(), runs.end(),
                                            [](const Run& run) { return run.run_type == Run::RT_Aggregate; });
        const double peak = aggregates ? m_lastPeak : m_memory.PeakMiB();
        m_lastPeak = peak;
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            run.counters["peak_MiB"] = benchmark::Counter(peak);
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_runs.push_back({run.benchmark_name(), run.real_accumulated_time / static_cast<double>(run.iterations),
                                  peak, run.counters});
        }
        ConsoleReporter::ReportRuns(shown);
        if (!aggregates)
            m_memory.Restart();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::fflush(stdout);
        for (const Goal_t& goal : kGoals)
            if (m_program == goal.program)
                Print(goal);
        std::fflush(stdout);
    }

private:
    struct Measured_t {
        std::string name;
        double seconds;
        double peakMiB;
        benchmark::UserCounters counters;
    };

    const Measured_t* Find(const char* prefix) const
    {
        for (const Measured_t& run : m_runs)
            if (run.name.rfind(prefix, 0) == 0)
                return &run;
        return nullptr;
    }

    // The figure and the peak memory of its runs; false where a run is missing.
    bool Figure(const Goal_t& goal, double& value, double& peak) const
    {
        const Measured_t* run = Find(goal.run);
        const Measured_t* other = goal.kind == Figure_t::TimeRatio || goal.kind == Figure_t::PeakRatio ||
                                          goal.kind == Figure_t::PeakOver
                                      ? Find(goal.other)
                                      : run;
        if (run == nullptr || other == nullptr)
            return false;
        peak = run->peakMiB;
        switch (goal.kind) {
        case Figure_t::TimeRatio:
            value = run->seconds / other->seconds;
            return other->seconds > 0;
        case Figure_t::PeakMiB:
            value = run->peakMiB;
            return true;
        case Figure_t::PeakRatio:
            value = run->peakMiB / other->peakMiB;
            return other->peakMiB > 0;
        case Figure_t::PeakOver:
            value = run->peakMiB - other->peakMiB;
            return true;
        case Figure_t::Counter:
            break;
        }
        bool found = false;
        for (const Measured_t& each : m_runs) {
            const auto counter = each.counters.find(goal.other);
            if (each.name.rfind(goal.run, 0) != 0 || counter == each.counters.end())
                continue;
            const double v = counter->second.value;
            value = !found ? v : goal.atMost ? std::max(value, v) : std::min(value, v);
            peak = !found ? each.peakMiB : std::max(peak, each.peakMiB);
            found = true;
        }
        return found;
    }

    void Print(const Goal_t& goal) const
    {
        double value = 0, peak = 0;
        const bool measured = Figure(goal, value, peak);
        char figure[32] = "not measured", limit[48] = "-", peakText[32] = "-";
        const char* met = "-";
        if (measured) {
            std::snprintf(figure, sizeof figure, "%.4g", value);
            std::snprintf(peakText, sizeof peakText, "%.1f", peak);
        }
        if (goal.hasLimit) {
            std::snprintf(limit, sizeof limit, "%s %.4g", goal.atMost ? "at most" : "at least", goal.limit);
            if (measured)
                met = (goal.atMost ? value <= goal.limit : value >= goal.limit) ? "met" : "MISSED";
        }
        std::printf("goal\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", goal.program, goal.figure, figure, limit, met, peakText,
                    goal.note != nullptr ? goal.note : "-");
    }

    std::string m_program;
    PeakMemory_t m_memory;
    double m_lastPeak = 0;
    std::vector<Measured_t> m_runs;
};

// The main program of every benchmark: installs the language module's loader as the program's
// start-up does, runs what the command line selects and prints the program's goals.
inline int Main(int argc, char** argv)
{
    win::InstallReadableProbe();
    win::InstallLanguageModuleLoader();
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    GoalReporter_t reporter(program);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
