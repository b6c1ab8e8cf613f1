// The data-card medium against the card's own whole-image write.
//
// BM_FilesThroughMedium writes 8 MiB of files into a new map image on a simulated 128 MB card
// through gdx::DcpMedia_t and closes it (every block erased, written and read back);
// BM_WriteAllBaseline writes the same number of bytes with usb::DataCard_t::WriteAll onto the
// erased card. The goal is the medium at most 2 times the baseline (the ratio printed).
//
// Each counts the programmer requests and transfers of one run ("requests"). The medium reads
// the old bytes of the blocks each file covers (the image's byte sum needs them), then erases
// those blocks (one status read per block, as the card asks), writes them and reads them back,
// where WriteAll streams the image in one write. BM_SameCardWork does just that card work
// straight through usb::DataCard_t, file by file, with nothing of the image around it; and
// BM_SameRequestsReplayed sends the medium's requests and transfers, as the programmer logged
// them, straight through the programmer's handle: the time those round trips take by
// themselves.

#include "bench/BenchSupport.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Geometry.h"
#include "dsk/DSK_PartitionParams.h"
#include "dsk/DSK_PrivPartition.h"
#include "gdx/GDX_DcpMedia.h"
#include "tests/support/DcpRig.h"
#include "usb/USB_DataCard.h"
#include "usb/USB_DataCardDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kFiles = 32;
constexpr std::uint32_t kFileBytes = 256 * 1024; // 8 MiB in all

std::string Bytes(std::size_t n, unsigned seed)
{
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 131 + seed * 17 + i / 509);
    return bytes;
}

struct Card_t {
    Card_t() : rig({0x98, 0x79, 1, true}) {}
    void Erase()
    {
        auto card = rig.Open();
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        card->Erase(progress);
    }
    // Erases the card and starts the programmer's log afresh.
    void EraseAndClearLog()
    {
        Erase();
        rig.Programmer().ClearLog();
    }
    std::size_t Requests() { return rig.Programmer().Log().size(); }
    test::DcpRig_t rig;
};

void FilesThroughMedium(Card_t& card, const std::string& file)
{
    gdx::DcpMedia_t media(card.rig.Name(), card.rig.abort, false);
    {
        dsk::Disk_t disk(media, 32, dsk::ComputeGeometry(media.GetSize()), false);
        const std::vector<std::uint32_t> sizes(kFiles, kFileBytes);
        const dsk::PartitionParams_t params(sizes);
        dsk::PrivPartition_t& partition =
            disk.CreatePartition("USERDATA", dsk::SectorCount_t(params.totalBlocks, params.blockExponent));
        partition.FormatForFiles(sizes);
        for (std::uint32_t i = 0; i < kFiles; ++i) {
            dsk::File_t out("F" + std::to_string(i) + ".DAT", partition.GetRootDirectory(), dsk::File_t::ModeWrite);
            out.Write(file.data(), kFileBytes);
            out.Close();
        }
        disk.Close();
    }
    media.Close();
}

void BM_FilesThroughMedium(benchmark::State& state)
{
    Card_t card;
    const std::string file = Bytes(kFileBytes, 1);
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        card.EraseAndClearLog();
        state.ResumeTiming();
        FilesThroughMedium(card, file);
        state.PauseTiming();
        requests = card.Requests();
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_FilesThroughMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The medium's requests and transfers of one run, each sent as the log has it (vendor requests
// with their data stage, reads of the size asked, writes of the size sent) and answered as the
// programmer answers them. The bytes written are not the medium's, so each run starts from the
// erased card's own cells again.
void BM_SameRequestsReplayed(benchmark::State& state)
{
    Card_t card;
    card.EraseAndClearLog();
    std::vector<char> erased;
    {
        std::ifstream in(card.rig.CardFile(), std::ios::binary);
        erased.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    FilesThroughMedium(card, Bytes(kFileBytes, 1));
    const std::vector<sim::dcp::LogEntry_t> log = card.rig.Programmer().Log();
    std::vector<std::uint8_t> bytes;
    for (const auto& entry : log)
        bytes.resize(std::max<std::size_t>(bytes.size(), entry.size));
    for (auto _ : state) {
        state.PauseTiming();
        card.rig.Programmer().WithCard([&](sim::dcp::Card_t&) {
            std::ofstream out(card.rig.CardFile(), std::ios::binary | std::ios::in);
            out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
        });
        card.rig.Programmer().ClearLog();
        state.ResumeTiming();
        usb::DataCardDevice_t device(card.rig.abort, card.rig.Name());
        for (const auto& entry : log) {
            std::uint32_t moved = 0;
            switch (entry.kind) {
            case sim::dcp::LogEntry_t::Kind_t::Vendor:
                if (entry.in)
                    device.VendorRequestIn(entry.request, bytes.data(), entry.size, 0, 0);
                else
                    device.VendorRequestOut(entry.request, entry.data.data(), entry.size, 0, 0);
                break;
            case sim::dcp::LogEntry_t::Kind_t::Read:
                device.BulkRead(usb::PipeIn, bytes.data(), entry.size, moved);
                break;
            case sim::dcp::LogEntry_t::Kind_t::Write:
                device.BulkWrite(usb::PipeOut, bytes.data(), entry.size, moved);
                break;
            case sim::dcp::LogEntry_t::Kind_t::Reset:
                device.ResetDevice();
                break;
            }
        }
    }
    state.counters["requests"] = static_cast<double>(log.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_SameRequestsReplayed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The card work the files need at the least, done straight through usb::DataCard_t: the blocks
// of each file (16 of the card's 16 KiB and the one it shares with the next) read for their
// old bytes, erased, written and read back, one file after the other.
void BM_SameCardWork(benchmark::State& state)
{
    Card_t card;
    constexpr std::uint32_t kBlock = 16 * 1024;
    constexpr std::uint32_t kRun = kFileBytes / kBlock + 1;
    const std::string file = Bytes(std::size_t{kRun} * kBlock, 1);
    std::vector<std::uint8_t> old(file.size()), back(file.size());
    std::size_t requests = 0;
    bool same = true;
    for (auto _ : state) {
        state.PauseTiming();
        card.EraseAndClearLog();
        auto data = card.rig.Open();
        card.rig.Programmer().ClearLog();
        state.ResumeTiming();
        thr::Progress_t progress;
        for (std::uint32_t i = 0; i < kFiles; ++i) {
            const std::uint32_t at = (1 + i * (kRun - 1)) * kBlock;
            data->Read(at, old.data(), kRun * kBlock);
            data->EraseRange(at, kRun * kBlock, progress);
            data->Write(at, reinterpret_cast<const std::uint8_t*>(file.data()), kRun * kBlock, progress);
            data->Read(at, back.data(), kRun * kBlock);
            same = same && std::memcmp(back.data(), file.data(), back.size()) == 0;
        }
        state.PauseTiming();
        requests = card.Requests();
        state.ResumeTiming();
    }
    if (!same)
        state.SkipWithError("a block did not read back");
    state.counters["requests"] = static_cast<double>(requests);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_SameCardWork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteAllBaseline(benchmark::State& state)
{
    Card_t card;
    std::string image = Bytes(kFiles * kFileBytes, 2);
    std::memset(image.data() + 512, 0, 512);
    std::size_t requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        card.Erase();
        auto data = card.rig.Open();
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        std::istringstream in(image);
        card.rig.Programmer().ClearLog();
        state.ResumeTiming();
        data->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
        state.PauseTiming();
        requests = card.Requests();
        state.ResumeTiming();
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_WriteAllBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
