// Trimming a map-directory index of 100 000 maps, 5 000 000 streets and 1 000 000 points, kept in
// a map image beside its sort file, to every tenth of its maps:
// - the trim against one sequential read of the same ".MDR" out of the image through its file
//   (goal: at most 2 times);
// - the size estimate of the same trim against the trim (goal: under 5 percent).
// PICORA_BENCH_DIR chooses the folder (default: the temporary folder); PICORA_BENCH_MDR_SCALE
// divides the counts (default 1) for a quick run.

#include "bench/BenchSupport.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_Partition.h"
#include "mdb/MDB_Collate.h"
#include "mdb/MDB_File.h"
#include "mdb/MDB_Mdr.h"
#include "mdb/MDB_Reader.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/support/MdrBuilder.h"
#include "thr/THR_Event.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::uint32_t Scale()
{
    const char* text = std::getenv("PICORA_BENCH_MDR_SCALE");
    const long scale = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    return scale > 0 ? static_cast<std::uint32_t>(scale) : 1;
}

// Streets and points per map, and the size of the name pools they draw from.
constexpr std::uint32_t kMaps = 100000;
constexpr std::uint32_t kStreetsPerMap = 50;
constexpr std::uint32_t kPointsPerMap = 10;
constexpr std::uint32_t kStreetNames = 40000;
constexpr std::uint32_t kPointNames = 20000;
constexpr std::uint32_t kPlaceNames = 500;

mdrtest::MdrSpec Spec(std::uint32_t maps)
{
    mdrtest::MdrSpec spec;
    spec.prefixIndexes = true;
    spec.cityPlaces = true;
    for (std::uint32_t m = 1; m <= maps; ++m) {
        spec.mapIds.push_back(0x100000 + m);
        const std::string place = std::to_string(m % kPlaceNames);
        spec.countries.push_back({m, 1, "Country " + place});
        spec.regions.push_back({m, 1, 1, "Region " + place});
        spec.cities.push_back({m, 1, "City " + std::to_string(m % (4 * kPlaceNames)), 1});
        spec.zips.push_back({m, 1, std::to_string(10000 + m % 90000)});
        for (std::uint32_t s = 0; s < kStreetsPerMap; ++s) {
            const std::uint32_t name = (m * 7919 + s * 104729) % kStreetNames;
            spec.streets.push_back({m, "Street " + std::to_string(name), std::size_t{m - 1}, 0, 0});
        }
        for (std::uint32_t p = 0; p < kPointsPerMap; ++p) {
            const std::uint32_t name = (m * 31 + p * 7001) % kPointNames;
            mdrtest::Point point;
            point.map = m;
            point.index = static_cast<std::uint8_t>(p + 1);
            point.name = "Point " + std::to_string(name);
            // Groups 2 to 8 hold the types 0x2A to 0x30.
            point.type = static_cast<std::uint8_t>(0x2A + p % 7);
            point.group = static_cast<std::uint8_t>(2 + p % 7);
            point.subtype = static_cast<std::uint8_t>(p % 3);
            spec.points.push_back(point);
        }
    }
    return spec;
}

struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-mdr-bench");
        const std::uint32_t maps = kMaps / Scale();
        mdrtest::MdrSpec spec = Spec(maps);
        const std::vector<std::uint8_t> mdr = mdrtest::BuildMdr(spec);
        mdrSize = mdr.size();
        image = (root / "index.img").string();
        tiletest::WriteImage(image, {{"BENCH.MDR", mdr}, {"BENCH.SRT", mdrtest::ByteOrderSrt(spec)}});
        for (std::uint32_t m = 0; m < maps; m += 10)
            kept.push_back(spec.mapIds[m]);
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    std::string image;
    std::uint64_t mdrSize = 0;
    std::vector<std::uint32_t> kept;
};

Fixture& Index()
{
    static Fixture fixture;
    return fixture;
}

thr::Event_t& Never()
{
    static thr::Event_t never(true, false);
    return never;
}

// The index opened as the builders open it: its image, then the reader on it.
struct Opened {
    explicit Opened(const std::string& path) : image(path, true, Never(), 32)
    {
        if (MDB_open_mdr(&state, "BENCH", "BENCH", mpl::MapVolume_t(image)) != MDB_OK)
            throw std::runtime_error("the index does not open");
    }
    ~Opened() { MDB_close_mdr(&state); }

    mpl::DiskImage_t image;
    MDB_mdr_info_type state;
};

void BM_ReadIndex(benchmark::State& state)
{
    Fixture& index = Index();
    std::vector<std::uint8_t> buffer(1 << 16);
    for (auto _ : state) {
        mpl::DiskImage_t image(index.image, true, Never(), 32);
        dsk::File_t file("BENCH.MDR", image.GetPartition()->GetRootDirectory(), dsk::File_t::ModeRead);
        std::uint64_t left = file.GetSize();
        while (left > 0) {
            const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, buffer.size()));
            file.Read(buffer.data(), piece);
            left -= piece;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["MiB"] = static_cast<double>(index.mdrSize) / (1 << 20);
}

void BM_Trim(benchmark::State& state)
{
    Fixture& index = Index();
    const std::string out = (index.root / "trimmed.mdr").string();
    for (auto _ : state) {
        Opened opened(index.image);
        mdr::Trimmer_t trimmer(opened.state);
        try {
            trimmer.Trim(out, index.kept, nullptr, nullptr);
        } catch (const mdr::Exception_t& failure) {
            state.SkipWithError((std::string("the trim fails at ") + failure.GetSourceFile() + " " +
                                 std::to_string(failure.GetLine()) + ": " + failure.what())
                                    .c_str());
            return;
        }
    }
    state.counters["MiB out"] = static_cast<double>(fs::file_size(out)) / (1 << 20);
}

// The street sections' share of a trim without its decisions: for each of the sections 7, 20,
// 21 and 22, the kept maps' lists of its records (from their map blocks), then every listed
// record in file order with its name, each name collated against the one before it on the
// first level. Every trim does at least this for the four sections; its names lie apart from
// the records, and the collation walks the sort file's weights character by character.
std::uint64_t StreetPasses(MDB_mdr_info_type& state, const std::vector<std::uint32_t>& keptIds)
{
    // Per-map block fields: where each street list lies (from the block's start) and its length.
    struct List_t {
        int section;
        unsigned listAt;
        unsigned countAt;
    };
    constexpr List_t kStreetLists[] = {{7, 14, 18}, {20, 38, 42}, {21, 46, 50}, {22, 54, 58}};
    const auto fail = [] { throw std::runtime_error("the index does not read"); };
    const auto u32 = [](const std::uint8_t* at) {
        return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
               std::uint32_t{at[3]} << 24;
    };
    MDB_file_type* file = &state.mdr_file;
    // The trim reads its index and sort file through pieces kept in memory: so does this.
    if (MDB_file_cache(file, 1 << 16, 1024) != MDB_OK ||
        (MDB_file_is_open(&state.sort_file) && MDB_file_cache(&state.sort_file, 1 << 16, 16) != MDB_OK))
        fail();
    const std::set<std::uint32_t> ids(keptIds.begin(), keptIds.end());
    std::vector<std::array<std::uint8_t, 64>> blocks;
    std::vector<std::uint32_t> blockOffsets;
    const MDB_mdr_section_type& maps = state.section[1];
    for (std::uint32_t n = 1; n <= maps.count; ++n) {
        std::uint32_t id = 0;
        if (MDB_read_mdr_map_id(&state, n, &id) != MDB_OK)
            fail();
        if (ids.count(id) == 0)
            continue;
        std::uint8_t offset[4];
        if (MDB_file_read(file, static_cast<std::int32_t>(maps.offset + maps.record_size * (n - 1) + 4), offset, 4) !=
            MDB_OK)
            fail();
        blocks.emplace_back();
        blockOffsets.push_back(u32(offset));
        if (MDB_file_read(file, static_cast<std::int32_t>(blockOffsets.back()), blocks.back().data(), 64) != MDB_OK)
            fail();
    }
    MDB_sort_records_type records;
    const MDB_sort_ref_type sort{&state.sort_file, &state.sort, &records};
    std::uint64_t names = 0;
    std::vector<std::uint8_t> chunk;
    for (const List_t& kind : kStreetLists) {
        const MDB_mdr_section_type& section = state.section[kind.section];
        const unsigned width = section.count <= 0xFF ? 1 : section.count <= 0xFFFF ? 2 : section.count <= 0xFFFFFF ? 3 : 4;
        std::vector<std::uint32_t> kept;
        for (std::size_t m = 0; m < blocks.size(); ++m) {
            const std::uint32_t count = u32(blocks[m].data() + kind.countAt);
            chunk.resize(std::size_t{count} * width);
            if (count != 0 &&
                MDB_file_read_direct(file, blockOffsets[m] + u32(blocks[m].data() + kind.listAt), chunk.data(),
                                     static_cast<std::uint32_t>(chunk.size())) != MDB_OK)
                fail();
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint32_t number = 0;
                for (unsigned b = 0; b < width; ++b)
                    number |= std::uint32_t{chunk[std::size_t{i} * width + b]} << (8 * b);
                kept.push_back(number);
            }
        }
        std::sort(kept.begin(), kept.end());
        char previous[152] = {};
        char name[152] = {};
        for (const std::uint32_t number : kept) {
            MDB_mdr_street_type street{};
            const int read = kind.section == 7    ? MDB_read_mdr_section7_record(&state, &street, number)
                             : kind.section == 20 ? MDB_read_mdr_section20_record(&state, &street, number)
                             : kind.section == 21 ? MDB_read_mdr_section21_record(&state, &street, number)
                                                  : MDB_read_mdr_section22_record(&state, &street, number);
            if (read != MDB_OK || MDB_read_mdr_string(&state, street.string_offset, name, 151, 6) != MDB_OK)
                fail();
            names += MDB_sort_compare(sort, previous, name, 0xFFFFFFFF, 0) != 0 ? 1 : 0;
            std::memcpy(previous, name, sizeof name);
        }
    }
    return names;
}

void BM_StreetPasses(benchmark::State& state)
{
    Fixture& index = Index();
    for (auto _ : state) {
        Opened opened(index.image);
        benchmark::DoNotOptimize(StreetPasses(opened.state, index.kept));
    }
}

void BM_Estimate(benchmark::State& state)
{
    Fixture& index = Index();
    for (auto _ : state) {
        Opened opened(index.image);
        mdr::Trimmer_t trimmer(opened.state);
        benchmark::DoNotOptimize(trimmer.EstimateSize(index.kept));
    }
}

BENCHMARK(BM_ReadIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Trim)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StreetPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Estimate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
