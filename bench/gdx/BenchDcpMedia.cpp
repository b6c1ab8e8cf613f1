// The data-card medium against the card's own whole-image write.
//
// BM_FilesThroughMedium writes 8 MiB of files into a new map image on a simulated 128 MB card
// through gdx::DcpMedia_t and closes it (every block erased, written and read back);
// BM_WriteAllBaseline writes the same number of bytes with usb::DataCard_t::WriteAll onto the
// erased card. The goal is the medium at most 2 times the baseline (the ratio printed).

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

#include <benchmark/benchmark.h>

#include <cstring>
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
    test::DcpRig_t rig;
};

void BM_FilesThroughMedium(benchmark::State& state)
{
    Card_t card;
    const std::string file = Bytes(kFileBytes, 1);
    for (auto _ : state) {
        state.PauseTiming();
        card.Erase();
        state.ResumeTiming();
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_FilesThroughMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteAllBaseline(benchmark::State& state)
{
    Card_t card;
    std::string image = Bytes(kFiles * kFileBytes, 2);
    std::memset(image.data() + 512, 0, 512);
    for (auto _ : state) {
        state.PauseTiming();
        card.Erase();
        auto data = card.rig.Open();
        thr::PhasedProgress_t<usb::Phase_t> progress(0, usb::Phase_t::Started);
        std::istringstream in(image);
        state.ResumeTiming();
        data->WriteAll(in, static_cast<std::uint32_t>(image.size()), progress);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileBytes);
}
BENCHMARK(BM_WriteAllBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
