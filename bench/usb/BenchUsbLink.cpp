// Application packets through the USB link on the simulated back-end, in both directions.
// x_full_speed is the rate over the USB full-speed rate of about 1 MB/s: the goal is at least
// 50 for every size, so that the link adds nothing that matters next to the bus.
//
// Baselines, measured in the same run: the same messages through a bare Unix socket pair
// between two threads, one message per transfer as the simulated back-end sends them. The
// ratios printed at the end say what the link and the simulated receiver cost over that wire
// (on a busy machine the absolute rates follow the machine's load; the ratios less so).

#include "iou/IOU_UsbLink.h"
#include "sim/receiver/SIM_UsbTransport.h"
#include "thr/THR_Event.h"

#include "bench/BenchSupport.h"
#include "tests/support/UsbSimFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kFullSpeedBytesPerSecond = 1e6;
constexpr int kBatch = 32; // packets a read benchmark queues before it reads them

struct Bench {
    Bench()
    {
        sim::UsbSetup_t setup;
        setup.unitId = 7;
        setup.keepHostPackets = false;
        // The receiver takes every frame and keeps none, as a long run would otherwise fill the
        // memory with them.
        sim::Scenario_t scenario;
        scenario.handlers.push_back([](sim::Receiver_t&, const sim::Frame_t&) { return true; });
        receiver = std::make_unique<sim::UsbTransport_t>(folder.Socket("r"), setup, std::move(scenario));
        receiver->Start();
        link = std::make_unique<iou::UsbLink_t>(abort, receiver->SocketPath());
    }
    ~Bench()
    {
        link.reset();
        receiver.reset();
    }
    const test::UsbSimFolder_t folder{"picora-usbbench"};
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

// Batches of packets queued by the receiver and read by the program.
void BM_UsbRead(benchmark::State& state)
{
    Bench b;
    const auto size = static_cast<std::size_t>(state.range(0));
    const sim::Frame_t frame{0x1234, std::vector<std::uint8_t>(size, 0x5a)};
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            b.receiver->Send(frame);
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(b.link->Read(3000));
    }
    Report(state, static_cast<double>(state.iterations()) * kBatch * static_cast<double>(size));
}
BENCHMARK(BM_UsbRead)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

// ---- the bare wire -------------------------------------------------------------------------

struct SocketPair {
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            std::abort();
    }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2];
};

void SendAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            std::abort();
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// One message of the wire: a u32 length and the packet with its 12-byte header.
void SendMessage(int fd, const std::vector<std::uint8_t>& packet)
{
    std::uint8_t head[4];
    const auto n = static_cast<std::uint32_t>(packet.size());
    std::memcpy(head, &n, sizeof head);
    iovec parts[2] = {{head, sizeof head}, {const_cast<std::uint8_t*>(packet.data()), packet.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    const ssize_t w = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (w < 0)
        std::abort();
    if (static_cast<std::size_t>(w) < sizeof head + packet.size()) {
        std::vector<std::uint8_t> rest(head, head + sizeof head);
        rest.insert(rest.end(), packet.begin(), packet.end());
        SendAll(fd, rest.data() + w, rest.size() - static_cast<std::size_t>(w));
    }
}

// Takes `bytes` bytes off the socket in large pieces.
void Consume(int fd, std::size_t bytes)
{
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (bytes > 0) {
        const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), bytes), 0);
        if (n <= 0)
            std::abort();
        bytes -= static_cast<std::size_t>(n);
    }
}

void BM_SocketWrite(benchmark::State& state)
{
    SocketPair pair;
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> packet(iou::HeaderSize + size, 0x5a);
    // The reader takes everything until the writer closes its end.
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (::recv(pair.fds[1], buffer.data(), buffer.size(), 0) > 0) {
        }
    });
    for (auto _ : state)
        SendMessage(pair.fds[0], packet);
    ::shutdown(pair.fds[0], SHUT_WR);
    reader.join();
    Report(state, static_cast<double>(state.iterations()) * static_cast<double>(size));
}
BENCHMARK(BM_SocketWrite)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

// The bare wire with what a write of the link must do besides: before each packet it looks
// whether the transfer was cancelled (one poll of the abort event), so that a cancelled
// transfer starts nothing. For small packets that look is as dear as the send.
void BM_SocketWriteCancellable(benchmark::State& state)
{
    SocketPair pair;
    const thr::Event_t abort(true, false);
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> packet(iou::HeaderSize + size, 0x5a);
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (::recv(pair.fds[1], buffer.data(), buffer.size(), 0) > 0) {
        }
    });
    for (auto _ : state) {
        pollfd look{abort.Descriptor(), POLLIN, 0};
        if (::poll(&look, 1, 0) != 0)
            std::abort();
        SendMessage(pair.fds[0], packet);
    }
    ::shutdown(pair.fds[0], SHUT_WR);
    reader.join();
    Report(state, static_cast<double>(state.iterations()) * static_cast<double>(size));
}
BENCHMARK(BM_SocketWriteCancellable)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

void BM_SocketRead(benchmark::State& state)
{
    SocketPair data;
    SocketPair requests;
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> packet(iou::HeaderSize + size, 0x5a);
    // The peer sends a batch whenever it is asked for one.
    std::thread peer([&] {
        char ask = 0;
        while (::recv(requests.fds[1], &ask, 1, 0) == 1)
            for (int i = 0; i < kBatch; ++i)
                SendMessage(data.fds[1], packet);
    });
    for (auto _ : state) {
        const char ask = 1;
        SendAll(requests.fds[0], reinterpret_cast<const std::uint8_t*>(&ask), 1);
        Consume(data.fds[0], kBatch * (4 + packet.size()));
    }
    ::shutdown(requests.fds[0], SHUT_WR);
    peer.join();
    Report(state, static_cast<double>(state.iterations()) * kBatch * static_cast<double>(size));
}
BENCHMARK(BM_SocketRead)->Arg(64)->Arg(1000)->Arg(4084)->Arg(16000)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
