// A 64 KiB image read through the transfer dialog in its Qt window against the same read behind
// a view that draws nothing, the simulated receiver not pacing the line. Each iteration runs
// both reads; counters: the mean time of each, and "qt_ratio", the median of the pairs' Qt read
// time over the quiet one's. The goal is a ratio of at most 1.05: the window costs the transfer
// next to nothing.

#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/SimImageReceiver.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QApplication>

#include <algorithm>
#include <vector>

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// One read of the large slot from a fresh simulated receiver; the seconds it took.
double ReadOnce(benchmark::State& state, const std::string& out)
{
    const sim::ImageSlot_t slot = test::EightBitSlot(9, 256, 256, "Large", 64);
    test::SimImageReceiver_t receiver({slot});
    receiver.Start();
    const bio::ImageEntry_t entry = test::EntryOf(slot);

    const auto start = std::chrono::steady_clock::now();
    bio::SerialGpsSingleXferDialog_t dialog(bio::XferRead, entry, out, receiver.Port(), 115200);
    if (dialog.DoModal() != tui::IdOk)
        state.SkipWithError("the read did not end with OK");
    const auto end = std::chrono::steady_clock::now();
    receiver.Receiver().Stop();
    return std::chrono::duration<double>(end - start).count();
}

void BM_ImageRead64KiBQtWindow(benchmark::State& state)
{
    const std::string out = (std::filesystem::temp_directory_path() / "picora-bench-qt-image.bmp").string();
    double quietSeconds = 0, qtSeconds = 0;
    std::vector<double> ratios;
    bool qtFirst = false;
    for (auto _ : state) {
        // Each pair runs in turns of order, so that neither read always meets a warm receiver.
        double quiet = 0, qt = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == qtFirst) {
                tui::InstallQtViews();
                qt = ReadOnce(state, out);
            } else {
                tui::SetViewFactory([] { return std::make_unique<test::QuietProgressView_t>(); });
                quiet = ReadOnce(state, out);
            }
        }
        qtFirst = !qtFirst;
        quietSeconds += quiet;
        qtSeconds += qt;
        ratios.push_back(qt / quiet);
    }
    tui::SetViewFactory(tui::ViewFactory_t());
    std::remove(out.c_str());
    const double n = static_cast<double>(state.iterations());
    std::sort(ratios.begin(), ratios.end());
    state.counters["quiet_s"] = quietSeconds / n;
    state.counters["qt_s"] = qtSeconds / n;
    // The median pair: a busy machine slows single reads, rarely the middle one.
    state.counters["qt_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_ImageRead64KiBQtWindow)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    return bench::Main(argc, argv);
}
