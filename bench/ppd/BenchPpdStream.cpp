// A 64 MiB map image written into a storage location of the simulated handheld, in the
// worker's 5120-byte pieces, against the same bytes written in the same pieces over a plain
// Unix socket pair to a reader that drops them. Reports the ratio (goal: at most 1.5).

#include "bench/BenchSupport.h"
#include "ppd/PPD_Device.h"
#include "ppd/PPD_DeviceUtilities.h"
#include "tests/support/HandheldSim.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kImageSize = 64u << 20;
constexpr std::uint32_t kPiece = 5120;

// The image is no whole number of pieces: the last one is what is left, as the worker sends it.
std::uint32_t Piece(std::uint32_t at) { return std::min(kPiece, kImageSize - at); }

const std::vector<char>& Image()
{
    static const std::vector<char> image = [] {
        std::vector<char> bytes(kImageSize);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 31 + (i >> 12));
        return bytes;
    }();
    return image;
}

void BM_HandheldImage(benchmark::State& state)
{
    test::HandheldSim handheld;
    handheld.Put("locations", "1|0|4000000000|0|Storage Card|\\Storage Card\n");
    const auto& image = Image();
    for (auto _ : state) {
        const auto device = ppd::CreateDevice();
        std::vector<ppd::OrbyStorageLocation_t> locations;
        device->GetStorageLocations(locations);
        device->OpenLocationForWrite(locations.at(0), kImageSize);
        for (std::uint32_t at = 0; at < kImageSize; at += kPiece)
            device->Write(image.data() + at, Piece(at));
        device->CloseOutput();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}

void BM_SocketPairBaseline(benchmark::State& state)
{
    const auto& image = Image();
    for (auto _ : state) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        std::thread reader([fd = fds[1]] {
            std::vector<char> sink(1 << 16);
            std::uint64_t got = 0;
            while (got < kImageSize) {
                const ssize_t n = ::read(fd, sink.data(), sink.size());
                if (n <= 0)
                    break;
                got += static_cast<std::uint64_t>(n);
            }
        });
        for (std::uint32_t at = 0; at < kImageSize; at += kPiece)
            if (::write(fds[0], image.data() + at, Piece(at)) != static_cast<ssize_t>(Piece(at)))
                break;
        reader.join();
        ::close(fds[0]);
        ::close(fds[1]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}

BENCHMARK(BM_SocketPairBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HandheldImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The simulated handheld lies beside the program's build output.
    if (std::getenv("PICORA_BIN_DIR") == nullptr) {
        const auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        ::setenv("PICORA_BIN_DIR", (self.parent_path() / "bin").c_str(), 1);
    }
    // The handheld keeps the file it was given; in memory it costs no disk writes the socket
    // baseline does not make either.
    if (std::filesystem::is_directory("/dev/shm"))
        ::setenv("TMPDIR", "/dev/shm", 1);
    return bench::Main(argc, argv);
}
