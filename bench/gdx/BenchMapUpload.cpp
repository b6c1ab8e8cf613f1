// The serial upload of a 2 MiB map image through the receiver transfer worker over a
// pseudo-terminal, the simulated receiver not pacing the line: the rate raised to 115200, the
// region sent, the line brought back to 9600 and in step. Counters: the program's time, the wire
// time of every block of the exchange at 115200 baud (both ways, 10 bits a byte) and their
// ratio; the goal is an overhead of at most 2 % of the wire time.

#include "bench/BenchSupport.h"
#include "bin/BIN_Stream.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_SerialGpsXferThread.h"
#include "iog/IOG_Channel.h"
#include "tests/support/QuietProgressView.h"
#include "tests/support/SimDataReceiver.h"
#include "win/WIN_FileStream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

class Box_t : public tui::MessageBoxIntf_t {
public:
    int Show(const std::string&, std::uint32_t, std::uint32_t) override { return tui::IdOk; }
    void ShowAsync(const std::string&, std::uint32_t, std::uint32_t) override {}
    int ShowCaptioned(const std::string&, const std::string&, std::uint32_t, std::uint32_t) override { return tui::IdOk; }
};

// The worker's upload step on its own.
class Uploader_t : public gdx::SerialGpsXferThread_t {
public:
    using gdx::SerialGpsXferThread_t::SerialGpsXferThread_t;
    void Upload(iog::Channel_t& channel, iol::Link_t& link, Progress_t& progress, bin::istream& image)
    {
        UploadMapImage(channel, link, progress, 7, image);
    }
};

void BM_SerialMapUpload2MiB(benchmark::State& state)
{
    const std::filesystem::path folder = bench::FreshFolder("picora-bench-map-upload");
    const std::filesystem::path image = folder / "map.img";
    {
        std::vector<char> bytes(2u << 20);
        // Bytes of every value, in no order a stuffing-free run would favour (<random> brings
        // <cmath>, whose ::jnl the journal's namespace cannot share a translation unit with).
        std::uint32_t x = 7;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 24);
        }
        std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    double programSeconds = 0, wireSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim::DataSetup_t data;
        data.protocols = "A010 A900";
        test::SimMapSetup_t maps;
        maps.memory = {7, 10, 4u << 20, std::nullopt};
        maps.region.restAfterRaisedMs = 0;
        std::atomic<std::uint64_t> wireBytes{0}; // outlives the receiver that counts into it
        test::SimDataReceiver_t receiver(test::Line_t::Pty, data, {}, false, maps);
        thr::Event_t abort(true, false);
        gdb::Database_t database(gdb::Name_t("Bench"), 15);
        gdx::GpsXferParams_t params;
        params.serialPort = glo::Optional_t<std::string>(receiver.Port());
        params.baudRate = glo::Optional_t<long>(115200);
        params.database = &database;
        test::QuietProgressDlg_t dialog;
        Box_t box;
        const dio::UIAccessPoint_t accessPoint(nullptr, dio::ProxyMessage, abort);
        Uploader_t worker(dialog, accessPoint, box, params);
        auto link = receiver.OpenLink(abort);
        iog::Channel_t channel(*link);
        gdx::GpsXferThread_t::Progress_t progress(0, ioa::PhaseStart);
        win::FileInputStream_t stream(image);
        receiver.ObserveWire([&wireBytes](std::size_t n) { wireBytes += n; });
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        worker.Upload(channel, *link, progress, stream);
        const double seconds = bench::SecondsSince(start);
        state.PauseTiming();
        programSeconds += seconds;
        wireSeconds += static_cast<double>(wireBytes.load()) * 10.0 / 115200.0;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double n = static_cast<double>(state.iterations());
    state.counters["program_s"] = programSeconds / n;
    state.counters["wire_s_115200"] = wireSeconds / n;
    state.counters["overhead_ratio"] = programSeconds / wireSeconds;
}
BENCHMARK(BM_SerialMapUpload2MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
