// A map image built from 256 MiB of installed map images (64 maps of one tile each, its region
// data 4 MiB) by gdx::MapBuilder_t into a host file, against `cp` of the same source images
// followed by `sync` of the copies (the builder, too, ends with its image flushed to the disk;
// goal: at most 1.5 times the time of cp). PICORA_BENCH_DIR chooses the folder (default: the
// temporary folder).

#include "bench/BenchSupport.h"
#include "gdb/GDB_Database.h"
#include "gdx/GDX_MapBuilder.h"
#include "tests/support/ProductFileWriter.h"
#include "tests/support/RegistryFixture.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"
#include "thr/THR_Progress.h"
#include "tui/TUI_ProgressDlgIntf.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds 64 installed one-tile map images, each with 4 MiB of region data, lists them in one
// product file and records that product in a sandboxed registry file. It then times two ways of
// putting their bytes on disk. Products() builds this fixture once and both benchmarks share it,
// outside their timed loops. BM_CopySources times `cp` of the source images followed by `sync` of
// the copies. BM_BuildImage loads the fixture's maps into a database and times
// gdx::MapBuilder_t::BuildImageFile writing one image. Each benchmark reports the mebibytes it
// produced as a counter.
constexpr std::uint32_t kProduct = 0x20001;
constexpr std::uint32_t kMaps = 64;
// 4 << 20 is 4,194,304 bytes, so the 64 regions add up to 256 MiB.
constexpr std::size_t kRegionBytes = std::size_t{4} << 20;

// Zero-pads the number to eight digits, so 7 gives "00000007.img". Those 12 characters and the
// terminator fit in the 16-byte buffer.
std::string LeafImageName(std::uint32_t number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%08u.img", static_cast<unsigned>(number));
    return name;
}

// One installed product whose folder holds the maps' images, listed in its product file.
struct Fixture {
    Fixture()
    {
        root = bench::FreshFolder("picora-build-image-bench");
        const fs::path& sandbox = test::Sandbox("picora-build-image-registry");
        const fs::path folder = root / "product";
        fs::create_directories(folder);
        fs::create_directories(root / "Trovista" / "Updates");
        fs::create_directories(root / "copies");

        test::tdbfile::Header header;
        header.productId = kProduct;
        header.name = "Bench Roads";
        test::tdbfile::ProductFileWriter writer;
        writer.Add(header);
        // The generator state carries over from map to map, so each region gets different filler
        // bytes.
        std::uint32_t x = 1;
        for (std::uint32_t number = 1; number <= kMaps; ++number) {
            char name[16];
            std::snprintf(name, sizeof name, "B%07u", static_cast<unsigned>(number));
            tiletest::TileSpec tile = tiletest::SmallTile(name);
            tile.tre.mapNumber = 0x100000 + number;
            tiletest::Files files = tiletest::BuildTile(tile);
            // The region data made large with bytes nothing reads: only its size matters here.
            std::vector<std::uint8_t>& region = files.at(std::string(name) + ".RGN");
            region.reserve(kRegionBytes);
            while (region.size() < kRegionBytes) {
                // This is a linear congruential step. Only the top byte is kept because the low
                // bits of such a generator repeat with short periods.
                x = x * 1664525u + 1013904223u;
                region.push_back(static_cast<std::uint8_t>(x >> 24));
            }
            const fs::path image = folder / LeafImageName(number);
            tiletest::WriteImage(image.string(), files);
            sources.push_back(image);
            // Sums each whole image file with all its parts, so the total is at least 256 MiB.
            // BM_CopySources reports it as its counter.
            sourceBytes += fs::file_size(image);

            test::tdbfile::Leaf leaf = test::tdbfile::LeafOf(number, 0, "Map " + std::to_string(number), {});
            leaf.part1 = std::make_pair(std::array<std::uint8_t, 2>{1, 2}, std::uint32_t{7});
            leaf.names.emplace();
            for (const auto& [file, bytes] : files) {
                // Sizes and names are pushed in the same order, so the leaf's i-th size belongs to
                // its i-th name.
                leaf.sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
                leaf.names->push_back(file);
            }
            writer.Add(leaf);
            maps.emplace_back(number, "Map " + std::to_string(number), kProduct, "Description", "Third");
        }
        const fs::path productFile = root / "bench.tdb";
        writer.Signature().WriteTo(productFile);

        test::HiveText hive;
        test::trovista::AddRoot(hive, (root / "Trovista").string());
        test::trovista::ProductKey key;
        key.tdb = productFile.string();
        key.loc = folder.string();
        test::trovista::AddProduct(hive, "Bench Roads", key);
        test::trovista::FamilyKey family;
        // The family id comes from the product's upper 16 bits: 0x20001 >> 16 = 2.
        family.id = test::trovista::FamilyId(static_cast<std::uint16_t>(kProduct >> 16));
        test::trovista::AddFamily(hive, "Bench", family);
        std::ofstream(sandbox / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << hive.Text();
    }
    ~Fixture() { fs::remove_all(root); }

    fs::path root;
    std::vector<fs::path> sources;
    std::uint64_t sourceBytes = 0;
    std::vector<gdb::Map_t> maps;
};

// The function-local static is built on the first call and is destroyed at program exit. Its
// destructor then removes the whole folder.
Fixture& Products()
{
    static Fixture fixture;
    return fixture;
}

// Every message box the build raises throws with its text. A build that would stop to ask
// something therefore fails the benchmark instead of waiting for an answer.
class NoBoxes_t : public tui::MessageBoxIntf_t {
public:
    int Show(const std::string& text, std::uint32_t, std::uint32_t) override
    {
        throw std::runtime_error("the build asks: " + text);
    }
    void ShowAsync(const std::string& text, std::uint32_t type, std::uint32_t helpId) override
    {
        Show(text, type, helpId);
    }
    int ShowCaptioned(const std::string&, const std::string& text, std::uint32_t type, std::uint32_t helpId) override
    {
        return Show(text, type, helpId);
    }
};

// A nonzero status from the shell, such as a failed cp or sync, throws so the benchmark does not
// report a bogus time.
void Shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

void BM_CopySources(benchmark::State& state)
{
    Fixture& products = Products();
    const fs::path copies = products.root / "copies";
    std::string files;
    std::string copied;
    // The command line is assembled once, outside the timed loop, with each path single-quoted for
    // the shell.
    for (const fs::path& source : products.sources) {
        files += " '" + source.string() + "'";
        copied += " '" + (copies / source.filename()).string() + "'";
    }
    for (auto _ : state) {
        // The copies folder is cleared with timing paused, so cp never finds old copies and only
        // cp and sync are timed.
        state.PauseTiming();
        fs::remove_all(copies);
        fs::create_directories(copies);
        state.ResumeTiming();
        Shell("cp" + files + " '" + copies.string() + "' && sync" + copied);
    }
    state.counters["MiB"] = static_cast<double>(products.sourceBytes) / (1 << 20);
}

void BM_BuildImage(benchmark::State& state)
{
    Fixture& products = Products();
    const fs::path image = products.root / "built.img";
    const fs::path dataFile = products.root / "data.tva";
    // The database is filled once and reused by every iteration's build.
    gdb::Database_t database("Bench", 10);
    for (const gdb::Map_t& map : products.maps)
        database.InsertMap(map);
    thr::Event_t never(true, false);
    NoBoxes_t boxes;
    std::uint64_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the previous iteration's image while timing is paused, so each build starts from
        // no file.
        fs::remove(image);
        thr::Progress_t progress;
        state.ResumeTiming();
        // Only the size returned by the last build survives the loop and feeds the MiB counter.
        size = gdx::MapBuilder_t::BuildImageFile(image.string(), std::uint64_t{1} << 30, never, boxes, database, {},
                                                 dataFile.string(), progress, true);
    }
    state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
}

// Each benchmark runs exactly three iterations and measures wall-clock time, so the disk waits in
// sync and in the builder's flush are counted.
BENCHMARK(BM_CopySources)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BuildImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) { return bench::Main(argc, argv); }
