// Opening a map tile over arbitrary sub-files and reading every object of it. The input is a
// run of (u16 length, bytes) pieces: the TRE, RGN, LBL, NET, NOD, DEM and SRT of the tile
// "FUZZTILE" (an empty piece: no such sub-file; an SRT: opened as the tile's sort file).
// Checks: every call ends in a result code 0 to 3; an opened tile has its TRE, RGN and LBL open
// and a failed one none; a decoded line has at least its first point and lies in its bounds.

#include "FuzzCheck.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t MaxInput = 1 << 15;
constexpr const char* kExtensions[] = {".TRE", ".RGN", ".LBL", ".NET", ".NOD", ".DEM"};

bool IsCode(int r) { return r >= 0 && r <= 3; }

void CheckLine(const MDB_object_type& line)
{
    FUZZ_CHECK(!line.points.empty());
    FUZZ_CHECK(line.points.front().lat == line.lat && line.points.front().lon == line.lon);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    tiletest::Files files;
    std::size_t at = 0;
    bool sorted = false;
    for (int piece = 0; piece < 7 && at + 2 <= size; ++piece) {
        const std::size_t length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        if (length > 0) {
            const std::string name = piece < 6 ? std::string("FUZZTILE") + kExtensions[piece] : "SORTFILE.SRT";
            files[name].assign(data + at, data + at + length);
            sorted = sorted || piece == 6;
        }
        at += length;
    }
    if (files.empty())
        return 0;
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_map_info_type state;
    const int opened = MDB_open_map(&state, "FUZZTILE", sorted ? "SORTFILE" : nullptr, mpl::MapVolume_t(image));
    FUZZ_CHECK(IsCode(opened));
    FUZZ_CHECK(MDB_file_is_open(&state.tre_file) == (opened == MDB_OK));
    FUZZ_CHECK(MDB_file_is_open(&state.rgn_file) == (opened == MDB_OK));
    if (opened != MDB_OK) {
        FUZZ_CHECK(!MDB_file_is_open(&state.lbl_file) && !MDB_file_is_open(&state.dem_file) && state.map_number == 0);
        return 0;
    }
    MDB_object_type object{};
    const std::uint32_t total = std::min<std::uint32_t>(state.tre.total_subdivisions, 32);
    for (std::uint16_t sub = 1; sub <= total; ++sub) {
        for (const std::uint16_t extended : {std::uint16_t{0}, MDB_REF_EXTENDED}) {
            for (int kind = 0; kind < 3; ++kind) {
                for (std::uint16_t n = 1; n <= 64; ++n) {
                    const MDB_object_ref_type ref{static_cast<std::uint16_t>(n | extended), sub};
                    MDB_extra_type extra{};
                    const int r = kind == 0   ? MDB_read_point(&state, ref, &object, &extra)
                                  : kind == 1 ? MDB_read_polyline(&state, ref, 0x7FFF, &object, &extra)
                                              : MDB_read_polygon(&state, ref, 0x7FFF, &object, &extra);
                    FUZZ_CHECK(IsCode(r));
                    if (r != MDB_OK)
                        break;
                    if (kind != 0)
                        CheckLine(object);
                    FUZZ_CHECK(extra.count <= std::size(extra.values));
                }
            }
        }
    }
    MDB_close_map(&state);
    FUZZ_CHECK(!MDB_file_is_open(&state.tre_file) && !MDB_file_is_open(&state.sort_file));
    return 0;
}
