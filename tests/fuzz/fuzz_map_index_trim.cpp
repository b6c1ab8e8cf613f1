// Trimming a map-directory index whose ".MDR" is the input (after one control byte: bits 0 to 5
// choose which of the first six maps of its map list to keep, bit 6 stops the trim through the
// progress callback once it passes 40 percent, bit 7 opens the sort file). The index belongs to
// the first family of a test product set, so that names without strings are read from tiles.
// Checks: a trim ends whole or in the trimmer's own failure; a failed or stopped trim leaves
// the old file at the path and nothing beside it; the progress never falls and a whole trim
// ends at 100 percent; a whole trim's header is 426 bytes long and every section lies inside
// the file.

#include "FuzzCheck.h"
#include "FuzzLanguage.h"
#include "FuzzScratch.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"
#include "mdr/MDR_Exception.h"
#include "mdr/MDR_Trimmer.h"
#include "tests/support/HostFiles.h"
#include "tests/support/MapProductSet.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 15;
constexpr char OldIndex[] = "the old index";

struct Progress {
    bool stop = false;
    unsigned last = 0;
};

bool Report(unsigned percent, void* user)
{
    auto* progress = static_cast<Progress*>(user);
    FUZZ_CHECK(percent <= 100);
    FUZZ_CHECK(percent >= progress->last);
    progress->last = percent;
    return !(progress->stop && percent > 40);
}

std::uint64_t Get(const std::vector<std::uint8_t>& b, std::size_t at, unsigned width)
{
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;)
        value = value << 8 | b.at(at + i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InstallLanguageModuleLoader();
    if (size > MaxInput || size < 1)
        return 0;
    static const test::MapProductSet products;
    static const std::vector<std::uint8_t> sort = mdrtest::ByteOrderSrt(mdrtest::SmallIndex());
    const std::string folder = FuzzScratchFolder("fuzz-trim") + "/out";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/trimmed.mdr";
    std::ofstream(path) << OldIndex;

    tiletest::Files files{{"FUZZ.MDR", std::vector<std::uint8_t>(data + 1, data + size)}, {"FUZZ.SRT", sort}};
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_mdr_info_type state;
    const bool withSort = (data[0] & 0x80) != 0;
    if (MDB_open_mdr(&state, "FUZZ", withSort ? "FUZZ" : nullptr, mpl::MapVolume_t(image)) != MDB_OK)
        return 0;
    if (!MDB_file_is_open(&state.mdr_file)) {
        MDB_close_mdr(&state);
        return 0;
    }
    state.family_id = 2;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t n = 1; n <= 6 && n <= state.section[1].count; ++n) {
        std::uint32_t id = 0;
        if ((data[0] >> (n - 1) & 1) != 0 && MDB_read_mdr_map_id(&state, n, &id) == MDB_OK)
            ids.push_back(id);
    }

    Progress progress;
    progress.stop = (data[0] & 0x40) != 0;
    bool whole = false;
    try {
        mdr::Trimmer_t trimmer(state);
        trimmer.EstimateSize(ids);
        trimmer.Trim(path, ids, Report, &progress);
        whole = true;
    } catch (const mdr::Exception_t&) {
    } catch (const mdr::Abort_t&) {
        FUZZ_CHECK(progress.stop);
    }
    MDB_close_mdr(&state);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    FUZZ_CHECK(entries == 1);
    const std::vector<std::uint8_t> out = test::ReadHostBytes(path);
    if (!whole) {
        FUZZ_CHECK(std::string(out.begin(), out.end()) == OldIndex);
        return 0;
    }
    FUZZ_CHECK(progress.last == 100);
    FUZZ_CHECK(out.size() >= 426 && Get(out, 0, 2) == 426);
    std::size_t at = 29;
    for (int section = 1; section <= 29; ++section) {
        FUZZ_CHECK(Get(out, at, 4) + Get(out, at + 4, 4) <= out.size());
        at += section == 10 || section == 17 ? 12 : section == 15 ? 9 : 14;
    }
    return 0;
}
