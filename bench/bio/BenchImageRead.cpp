// A 64 KiB image read through the transfer dialog and its worker over a pseudo-terminal, the
// simulated receiver not pacing the line. Counters: the program's time, the wire time of the
// same exchange at 115200 baud (every block the transcript saw, both ways, 10 bits a byte),
// and their ratio; the goal is an overhead of at most 1 % of the wire time.

#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "sim/receiver/SIM_Transcript.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/SimImageReceiver.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

void BM_ImageRead64KiB(benchmark::State& state)
{
    tui::SetViewFactory([] { return std::make_unique<test::QuietProgressView_t>(); });
    const std::string out = (std::filesystem::temp_directory_path() / "picora-bench-image.bmp").string();
    double programSeconds = 0, wireSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const sim::ImageSlot_t slot = test::EightBitSlot(9, 256, 256, "Large", 64);
        test::SimImageReceiver_t receiver({slot});
        // Each block on the wire: DLE, id, size, data, checksum, DLE, ETX.
        std::atomic<std::uint64_t> wireBytes{0};
        receiver.Receiver().Transcript().SetObserver(
            [&wireBytes](const sim::Entry_t& e) { wireBytes += e.data.size() + 6; });
        receiver.Start();
        const bio::ImageEntry_t entry = test::EntryOf(slot);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        bio::SerialGpsSingleXferDialog_t dialog(bio::XferRead, entry, out, receiver.Port(), 115200);
        if (dialog.DoModal() != tui::IdOk)
            state.SkipWithError("the read did not end with OK");
        const auto end = std::chrono::steady_clock::now();

        state.PauseTiming();
        receiver.Receiver().Stop();
        programSeconds += std::chrono::duration<double>(end - start).count();
        wireSeconds += static_cast<double>(wireBytes.load()) * 10.0 / 115200.0;
        state.ResumeTiming();
    }
    std::remove(out.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["program_s"] = programSeconds / n;
    state.counters["wire_s_115200"] = wireSeconds / n;
    state.counters["overhead_ratio"] = programSeconds / wireSeconds;
}
BENCHMARK(BM_ImageRead64KiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
