// The serial link over a pseudo-terminal against the simulated receiver:
// - frames per second and the link thread's CPU per byte, in both directions;
// - the same with the receiver pacing the line at 115200 baud (10 bit times a byte), reported
//   as the ratio of the time taken to the line time of the bytes exchanged;
// - the CPU the link's thread uses while it waits 10 s on a silent line (goal: under 1%).

#include "glo/GLO_Exception.h"
#include "ios/IOS_SerialLink.h"
#include "sim/receiver/SIM_Receiver.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sys/resource.h>

namespace {

double ThreadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Bench {
    explicit Bench(bool paced)
    {
        sim::Scenario_t scenario;
        auto transport = std::make_unique<sim::PtyTransport_t>();
        const std::string path = transport->SlavePath();
        receiver = std::make_unique<sim::Receiver_t>(scenario, std::move(transport));
        receiver->Start();
        link = std::make_unique<ios::SerialLink_t>(abort, path, 9600);
        if (paced) {
            link->ChangeBaudRate(115200);
            sim::Faults_t faults;
            faults.lineRate = true;
            receiver->SetFaults(faults);
        }
    }
    thr::Event_t abort{true, false};
    std::unique_ptr<sim::Receiver_t> receiver;
    std::unique_ptr<ios::SerialLink_t> link;
};

// Bytes on the wire for a frame of n data bytes without 0x10 in it, and for its ACK.
double WireBytes(std::size_t n)
{
    return static_cast<double>(n + 6) + 8.0;
}

void Report(benchmark::State& state, std::size_t size, double cpu, double wall, bool paced)
{
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_ns_per_byte"] = cpu * 1e9 / (frames * static_cast<double>(size));
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * static_cast<double>(size)));
    if (paced)
        state.counters["time_over_line_time"] = wall / (frames * WireBytes(size) * 10.0 / 115200.0);
}

void BM_WriteFrames(benchmark::State& state, bool paced)
{
    Bench b(paced);
    const auto size = static_cast<std::size_t>(state.range(0));
    const iol::Frame_t frame(0x22, iol::Bytes_t(size, 0x41));
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        b.link->Write(frame, 3000);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    Report(state, size, ThreadCpuSeconds() - cpu0, wall, paced);
}

void BM_ReadFrames(benchmark::State& state, bool paced)
{
    Bench b(paced);
    const auto size = static_cast<std::size_t>(state.range(0));
    const sim::Frame_t frame{0x22, std::vector<std::uint8_t>(size, 0x41)};
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        b.receiver->Send(frame);
        benchmark::DoNotOptimize(b.link->Read(3000));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    Report(state, size, ThreadCpuSeconds() - cpu0, wall, paced);
}

void BM_SilentLineWait(benchmark::State& state)
{
    Bench b(false);
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        try {
            b.link->Read(10000);
        } catch (const glo::Timeout_t&) {
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        state.counters["cpu_percent_of_a_core"] = 100.0 * (ThreadCpuSeconds() - cpu0) / wall;
    }
}

BENCHMARK_CAPTURE(BM_WriteFrames, pty, false)->Arg(16)->Arg(255)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFrames, pty, false)->Arg(16)->Arg(255)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteFrames, line115200, true)->Arg(16)->Arg(255)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ReadFrames, line115200, true)->Arg(16)->Arg(255)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SilentLineWait)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
