// A 64 KiB image read through the transfer dialog and its worker over a pseudo-terminal, the
// simulated receiver not pacing the line. Counters: the program's time, the wire time of the
// same exchange at 115200 baud (every block the transcript saw, both ways, 10 bits a byte),
// and their ratio; the goal is an overhead of at most 1 % of the wire time.

#include "bio/BIO_SerialGpsSingleXferThread.h"
#include "sim/receiver/SIM_Application.h"
#include "sim/receiver/SIM_Images.h"
#include "sim/receiver/SIM_Receiver.h"
#include "sim/receiver/SIM_Transcript.h"
#include "sim/receiver/SIM_Transport.h"
#include "tests/support/QuietProgressView.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

sim::ImageSlot_t LargeSlot()
{
    std::mt19937 random(64);
    sim::ImageSlot_t slot;
    slot.handle = 9;
    slot.category = 1;
    slot.name = "Large";
    slot.definition = sim::MakeDefinition(8, 0, 256, 256, 256);
    slot.pixels.resize(256 * 256);
    for (auto& b : slot.pixels)
        b = static_cast<std::uint8_t>(random());
    slot.palette.assign(4u << 8, 0);
    return slot;
}

void BM_ImageRead64KiB(benchmark::State& state)
{
    tui::SetViewFactory([] { return std::make_unique<test::QuietProgressView_t>(); });
    const std::string out = (std::filesystem::temp_directory_path() / "picora-bench-image.bmp").string();
    double programSeconds = 0, wireSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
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
        // Each block on the wire: DLE, id, size, data, checksum, DLE, ETX.
        std::atomic<std::uint64_t> wireBytes{0};
        receiver.Transcript().SetObserver([&wireBytes](const sim::Entry_t& e) { wireBytes += e.data.size() + 6; });
        receiver.Start();
        bio::ImageEntry_t entry;
        entry.handle = 9;
        entry.name = "Large";
        entry.definition = bio::D908ImgDef_t(setup.slots[0].definition);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        bio::SerialGpsSingleXferDialog_t dialog(bio::XferRead, entry, out, port, 115200);
        if (dialog.DoModal() != tui::IdOk)
            state.SkipWithError("the read did not end with OK");
        const auto end = std::chrono::steady_clock::now();

        state.PauseTiming();
        receiver.Stop();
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

BENCHMARK_MAIN();
