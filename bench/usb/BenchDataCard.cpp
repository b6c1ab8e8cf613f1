// The data card's page codec and its whole-card transfers.
//
// BM_PageCodec builds and checks the pages of one transfer buffer; BM_PageMemcpy copies the
// same bytes: the goal is a codec of at least 500 MB/s (bytes_per_second).
// BM_CardWriteAll and BM_CardVerify move a 128 MB image through the simulated programmer with
// no latency; BM_CardBuildOnly and BM_CardCheckOnly do the codec's part of each on the same
// pages without the programmer: the goal is a transfer at most 2 times its codec part
// (compare their real times). BM_CardCheckAndCompareWhole does Verify's passes over the bytes of
// the whole image without the programmer.
// BM_CardWriteRequestsReplayed sends WriteAll's requests and transfers, as the programmer logged
// them, straight through the programmer's handle with pages built once beforehand: the round trips
// by themselves. BM_CardBuildThenSend builds each transfer's pages from the image, as WriteAll's
// codec part does, and sends them in the same requests: WriteAll's passes and round trips with
// nothing of the card, its buffer or the stream around them.
// BM_CardSendFromFile sends an image file as large as a 256 MB card holds (erase, write,
// verify, the image streamed from the file); the card's cells live in this process, so its
// peak memory is taken over that of BM_CardCellsOnly, which erases the same card and nothing
// else: the send's own memory stays independent of the image's size.

#include "tests/support/DcpRig.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_DataCardDevice.h"
#include "usb/USB_Page.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPage = 512, kSpare = 16, kRaw = kPage + kSpare;
constexpr std::uint32_t kPages = 124; // one transfer buffer
constexpr std::uint32_t kImage = 128u << 20;

std::vector<std::uint8_t> Pages(std::uint32_t count)
{
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(count) * kRaw);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(i * 131 + i / 509);
    return raw;
}

void BuildAndCheck(usb::Page_t& codec, std::vector<std::uint8_t>& raw, std::uint32_t first, std::uint32_t count)
{
    codec.SetCounter(first);
    for (std::uint32_t i = 0; i < count; ++i) {
        codec.BuildSpare(raw.data() + static_cast<std::size_t>(i) * kRaw);
        codec.SetCounter(codec.GetCounter() + 1);
    }
    codec.SetCounter(first);
    for (std::uint32_t i = 0; i < count; ++i) {
        codec.Check(raw.data() + static_cast<std::size_t>(i) * kRaw);
        codec.SetCounter(codec.GetCounter() + 1);
    }
}

void BM_PageCodec(benchmark::State& state)
{
    usb::Page_t codec(kPage, kSpare);
    std::vector<std::uint8_t> raw = Pages(kPages);
    for (auto _ : state) {
        BuildAndCheck(codec, raw, 0, kPages);
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPages * kPage);
}
BENCHMARK(BM_PageCodec);

void BM_PageMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> from = Pages(kPages), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPages * kPage);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPages * kPage);
}
BENCHMARK(BM_PageMemcpy);

// Reads the image where it lies, as a file stream reads from the page cache.
struct ImageBuffer_t : std::streambuf {
    explicit ImageBuffer_t(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// A 128 MB card, erased, and a 128 MB image whose table bytes are zero.
struct CardBench_t {
    CardBench_t() : rig({0x98, 0x79, 1, true}), image(kImage, '\0')
    {
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 131 + i / 509);
        std::memset(image.data() + 512, 0, 512);
        card = rig.Open();
    }
    void Erase()
    {
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        card->Erase(progress);
    }
    test::DcpRig_t rig;
    std::string image;
    std::unique_ptr<usb::DataCard_t> card;
};

void BM_CardWriteAll(benchmark::State& state)
{
    CardBench_t b;
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    for (auto _ : state) {
        state.PauseTiming();
        b.Erase();
        ImageBuffer_t buffer(b.image);
        std::istream in(&buffer);
        state.ResumeTiming();
        b.card->WriteAll(in, kImage, progress);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardWriteAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CardVerify(benchmark::State& state)
{
    CardBench_t b;
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    b.Erase();
    ImageBuffer_t buffer(b.image);
    std::istream in(&buffer);
    b.card->WriteAll(in, kImage, progress);
    bool same = true;
    for (auto _ : state) {
        ImageBuffer_t again(b.image);
        std::istream stream(&again);
        same = same && b.card->Verify(stream, kImage, progress);
    }
    if (!same)
        state.SkipWithError("the card does not hold the image");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The codec's share of each: the same pages built (for WriteAll) or checked (for Verify), a
// buffer at a time.
void BM_CardBuildOnly(benchmark::State& state)
{
    usb::Page_t codec(kPage, kSpare);
    std::vector<std::uint8_t> raw = Pages(kPages);
    for (auto _ : state)
        for (std::uint32_t page = 0; page < kImage / kPage; page += kPages) {
            codec.SetCounter(page);
            for (std::uint32_t i = 0; i < kPages; ++i) {
                codec.BuildSpare(raw.data() + static_cast<std::size_t>(i) * kRaw);
                codec.SetCounter(codec.GetCounter() + 1);
            }
            benchmark::DoNotOptimize(raw.data());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardBuildOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// WriteAll's requests and transfers of one write of the image, as the programmer logged them.
std::vector<sim::dcp::LogEntry_t> WriteAllRequests(CardBench_t& b)
{
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    b.Erase();
    b.rig.Programmer().ClearLog();
    ImageBuffer_t buffer(b.image);
    std::istream in(&buffer);
    b.card->WriteAll(in, kImage, progress);
    return b.rig.Programmer().Log();
}

// Runs the logged requests on the erased card, each write's bytes made by `pages` (given the
// set-up of the write when it is the first transfer after it, else null, and the bytes sent):
// false when the log holds a request of another kind or the programmer takes less than was sent.
template <class Pages>
bool ReplayWrite(CardBench_t& b, const std::vector<sim::dcp::LogEntry_t>& log, benchmark::State& state, Pages pages)
{
    usb::DataCardDevice_t& device = b.card->Device();
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        b.Erase();
        b.rig.Programmer().ClearLog();
        state.ResumeTiming();
        const std::vector<std::uint8_t>* setup = nullptr;
        for (const auto& entry : log) {
            if (entry.kind == sim::dcp::LogEntry_t::Kind_t::Vendor && !entry.in) {
                device.VendorRequestOut(entry.request, entry.data.data(), entry.size, 0, 0);
                if (entry.request == usb::RequestStartWrite)
                    setup = &entry.data;
            } else if (entry.kind == sim::dcp::LogEntry_t::Kind_t::Write) {
                std::uint32_t moved = 0;
                device.WritePipe(pages(setup, entry.size), entry.size, moved);
                whole = whole && moved == entry.size;
                setup = nullptr;
            } else {
                whole = false;
            }
        }
    }
    return whole;
}

void BM_CardWriteRequestsReplayed(benchmark::State& state)
{
    CardBench_t b;
    const std::vector<sim::dcp::LogEntry_t> log = WriteAllRequests(b);
    const std::vector<std::uint8_t> raw = Pages(kPages);
    if (!ReplayWrite(b, log, state, [&](const std::vector<std::uint8_t>*, std::uint32_t) { return raw.data(); }))
        state.SkipWithError("a request did not go as WriteAll's did");
    state.counters["requests"] = static_cast<double>(log.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardWriteRequestsReplayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CardBuildThenSend(benchmark::State& state)
{
    CardBench_t b;
    const std::vector<sim::dcp::LogEntry_t> log = WriteAllRequests(b);
    usb::Page_t codec(kPage, kSpare);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(kPages) * kRaw);
    auto build = [&](const std::vector<std::uint8_t>* setup, std::uint32_t bytes) {
        // A write starts at the page its set-up names (chip, then the offset in it, big-endian);
        // the card has no bad blocks, so a page's bytes are the image's at the same address.
        if (setup != nullptr) {
            const std::vector<std::uint8_t>& at = *setup;
            const std::uint32_t offset = static_cast<std::uint32_t>(at[2]) << 24 | at[3] << 16 | at[4] << 8 | at[5];
            codec.SetCounter(static_cast<std::uint32_t>((std::uint64_t{at[0]} * kImage + offset) / kPage));
        }
        for (std::uint32_t i = 0; i < bytes / kRaw; ++i) {
            std::uint8_t* slot = raw.data() + static_cast<std::size_t>(i) * kRaw;
            std::memcpy(slot, b.image.data() + static_cast<std::size_t>(codec.GetCounter()) * kPage, kPage);
            codec.BuildSpare(slot);
            codec.SetCounter(codec.GetCounter() + 1);
        }
        return raw.data();
    };
    if (!ReplayWrite(b, log, state, build))
        state.SkipWithError("a request did not go as WriteAll's did");
    // The pages are WriteAll's own: the card holds the image.
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    ImageBuffer_t again(b.image);
    std::istream in(&again);
    if (!b.card->Verify(in, kImage, progress))
        state.SkipWithError("the card does not hold the image");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardBuildThenSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CardCheckOnly(benchmark::State& state)
{
    usb::Page_t codec(kPage, kSpare);
    std::vector<std::vector<std::uint8_t>> buffers;
    for (std::uint32_t page = 0; page < 1024; page += kPages) {
        buffers.push_back(Pages(kPages));
        codec.SetCounter(page);
        for (std::uint32_t i = 0; i < kPages; ++i) {
            codec.BuildSpare(buffers.back().data() + static_cast<std::size_t>(i) * kRaw);
            codec.SetCounter(codec.GetCounter() + 1);
        }
    }
    for (auto _ : state)
        for (std::uint32_t page = 0; page < kImage / kPage; page += kPages) {
            // Page numbers wrap over the few buffers prepared.
            auto& raw = buffers[(page / kPages) % buffers.size()];
            codec.SetCounter((page / kPages) % buffers.size() * kPages);
            for (std::uint32_t i = 0; i < kPages; ++i) {
                codec.Check(raw.data() + static_cast<std::size_t>(i) * kRaw);
                codec.SetCounter(codec.GetCounter() + 1);
            }
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardCheckOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What Verify does to the bytes without the programmer: every page of the card's image, held
// in memory as the card holds it, checked and compared with the image: 128 MB of pages and the
// image passed over, where BM_CardCheckOnly checks a few pages again and again.
void BM_CardCheckAndCompareWhole(benchmark::State& state)
{
    usb::Page_t codec(kPage, kSpare);
    std::string image(kImage, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 131 + i / 509);
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(kImage / kPage) * kRaw);
    for (std::uint32_t page = 0; page < kImage / kPage; ++page) {
        std::uint8_t* slot = raw.data() + static_cast<std::size_t>(page) * kRaw;
        std::memcpy(slot, image.data() + static_cast<std::size_t>(page) * kPage, kPage);
        codec.SetCounter(page);
        codec.BuildSpare(slot);
    }
    bool same = true;
    for (auto _ : state)
        for (std::uint32_t page = 0; page < kImage / kPage; ++page) {
            std::uint8_t* slot = raw.data() + static_cast<std::size_t>(page) * kRaw;
            codec.SetCounter(page);
            codec.Check(slot);
            same = same && std::memcmp(slot, image.data() + static_cast<std::size_t>(page) * kPage, kPage) == 0;
        }
    if (!same)
        state.SkipWithError("a page differs from the image");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_CardCheckAndCompareWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A card of two 128 MB chips and an image file that fills it, written a piece at a time.
struct SendBench_t {
    SendBench_t() : rig({0x98, 0x79, 2, true}), card(rig.Open())
    {
        file = (bench::FreshFolder("picora-data-card-send") / "image.img").string();
        size = card->Capacity();
        std::ofstream out(file, std::ios::binary);
        std::vector<char> piece(1u << 20);
        for (std::uint32_t at = 0; at < size; at += static_cast<std::uint32_t>(piece.size())) {
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>((at + i) * 131 + (at + i) / 509);
            if (at == 0)
                std::memset(piece.data() + 512, 0, 512);
            out.write(piece.data(), static_cast<std::streamsize>(std::min<std::uint32_t>(size - at, 1u << 20)));
        }
    }
    ~SendBench_t() { std::filesystem::remove(file); }
    void Erase()
    {
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        card->Erase(progress);
    }
    test::DcpRig_t rig;
    std::unique_ptr<usb::DataCard_t> card;
    std::string file;
    std::uint32_t size = 0;
};

void BM_CardCellsOnly(benchmark::State& state)
{
    SendBench_t b;
    for (auto _ : state)
        b.Erase();
}
BENCHMARK(BM_CardCellsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_CardSendFromFile(benchmark::State& state)
{
    SendBench_t b;
    thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
    bool same = true;
    for (auto _ : state) {
        b.Erase();
        std::ifstream in(b.file, std::ios::binary);
        b.card->WriteAll(in, b.size, progress);
        std::ifstream again(b.file, std::ios::binary);
        same = same && b.card->Verify(again, b.size, progress);
    }
    if (!same)
        state.SkipWithError("the card does not hold the image");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * b.size);
}
BENCHMARK(BM_CardSendFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
