// Application packets through the USB link on the simulated back-end, in both directions.
// x_full_speed is the rate over the USB full-speed rate of about 1 MB/s: the goal is at least
// 50, so that the link adds nothing that matters next to the bus.

#include "iou/IOU_UsbLink.h"
#include "sim/receiver/SIM_UsbTransport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr double kFullSpeedBytesPerSecond = 1e6;

struct Bench {
    Bench()
    {
        char dir[] = "/tmp/picora-usbbench-XXXXXX";
        if (::mkdtemp(dir) == nullptr)
            std::abort();
        folder = dir;
        ::setenv("PICORA_USB_SIM", folder.c_str(), 1);
        sim::UsbSetup_t setup;
        setup.unitId = 7;
        setup.keepHostPackets = false;
        receiver = std::make_unique<sim::UsbTransport_t>(folder + "/r", setup, sim::Scenario_t{});
        receiver->Start();
        link = std::make_unique<iou::UsbLink_t>(abort, receiver->SocketPath());
    }
    ~Bench()
    {
        link.reset();
        receiver.reset();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    thr::Event_t abort{true, false};
    std::unique_ptr<sim::UsbTransport_t> receiver;
    std::unique_ptr<iou::UsbLink_t> link;
};

void Report(benchmark::State& state, double bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_full_speed"] =
        benchmark::Counter(bytes / kFullSpeedBytesPerSecond, benchmark::Counter::kIsRate);
}

// Packets written until the receiver has put every one together.
void BM_UsbWrite(benchmark::State& state)
{
    Bench b;
    const auto size = static_cast<std::size_t>(state.range(0));
    const iol::Frame_t frame(0x1234, iol::Bytes_t(size, 0x5a));
    std::size_t written = 2; // the start-up packets
    for (auto _ : state) {
        b.link->Write(frame, 3000);
        ++written;
    }
    b.receiver->WaitHostPackets(written, 60000);
    Report(state, static_cast<double>(state.iterations()) * static_cast<double>(size));
}
BENCHMARK(BM_UsbWrite)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

// Batches of 32 packets queued by the receiver and read by the program.
void BM_UsbRead(benchmark::State& state)
{
    Bench b;
    const auto size = static_cast<std::size_t>(state.range(0));
    const sim::Frame_t frame{0x1234, std::vector<std::uint8_t>(size, 0x5a)};
    constexpr int kBatch = 32;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            b.receiver->Send(frame);
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(b.link->Read(3000));
    }
    Report(state, static_cast<double>(state.iterations()) * kBatch * static_cast<double>(size));
}
BENCHMARK(BM_UsbRead)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
