// A 64 KiB image read through the transfer dialog in its Qt window against the same read behind
// a view that draws nothing, the simulated receiver not pacing the line. Each iteration runs
// both reads; counters: the time of each, and "qt_ratio", the Qt read's time over the quiet
// one's. The goal is a ratio of at most 1.05: the window costs the transfer next to nothing.

#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transport.h"
#include "tests/support/QuietProgressView.h"
#include "tui/qt/TUI_QtProgressView.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

sim::ImageSlot_t LargeSlot()
{
    sim::ImageSlot_t slot;
    slot.handle = 9;
    slot.category = 1;
    slot.name = "Large";
    slot.definition = sim::MakeDefinition(8, 0, 256, 256, 256);
    slot.pixels.resize(256 * 256);
    for (std::size_t i = 0; i < slot.pixels.size(); ++i)
        slot.pixels[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 8));
    slot.palette.assign(4u << 8, 0);
    return slot;
}

// One read of the large slot from a fresh simulated receiver; the seconds it took.
double ReadOnce(benchmark::State& state, const std::string& out)
{
    sim::ApplicationSetup_t app;
    app.product = {250, 300, {"Unit Software Version 3.00"}};
    app.protocols = "P000 L001 A010 T001 A907 D908";
    sim::Application_t application(app);
    sim::ImagesSetup_t setup;
    setup.categories = {{1, "Pictures"}};
    setup.slots = {LargeSlot()};
    sim::Images_t images(setup);
    sim::Scenario_t scenario;
    scenario.handlers.push_back(application.Handler());
    scenario.handlers.push_back(images.Handler());
    auto transport = std::make_unique<sim::PtyTransport_t>();
    const std::string port = transport->SlavePath();
    sim::Receiver_t receiver(std::move(scenario), std::move(transport));
    receiver.Start();
    bio::ImageEntry_t entry;
    entry.handle = 9;
    entry.name = "Large";
    entry.definition = bio::D908ImgDef_t(setup.slots[0].definition);

    const auto start = std::chrono::steady_clock::now();
    bio::SerialGpsSingleXferDialog_t dialog(bio::XferRead, entry, out, port, 115200);
    if (dialog.DoModal() != tui::IdOk)
        state.SkipWithError("the read did not end with OK");
    const auto end = std::chrono::steady_clock::now();
    receiver.Stop();
    return std::chrono::duration<double>(end - start).count();
}

void BM_ImageRead64KiBQtWindow(benchmark::State& state)
{
    const std::string out = (std::filesystem::temp_directory_path() / "picora-bench-qt-image.bmp").string();
    double quietSeconds = 0, qtSeconds = 0;
    for (auto _ : state) {
        tui::SetViewFactory([] { return std::make_unique<test::QuietProgressView_t>(); });
        quietSeconds += ReadOnce(state, out);
        tui::InstallQtViews();
        qtSeconds += ReadOnce(state, out);
    }
    tui::SetViewFactory(tui::ViewFactory_t());
    std::remove(out.c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["quiet_s"] = quietSeconds / n;
    state.counters["qt_s"] = qtSeconds / n;
    state.counters["qt_ratio"] = qtSeconds / quietSeconds;
}
BENCHMARK(BM_ImageRead64KiBQtWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
