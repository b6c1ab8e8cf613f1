// The coordinate delta decoder over arbitrary streams. Input: bits per coordinate (1 to 32),
// decoder flags (0 to 7), a u16 stream length, then the stream's bytes (in a sub-file of their
// own, so that a length past them meets the sub-file's end). Checks: the first point is the
// start; no more points than the bits allow; without an extra field every point lies within
// the bounds, which are tight.

#include "FuzzCheck.h"
#include "FuzzTiles.h"
#include "mdb/MDB_Reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t MaxInput = 1 << 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || size > MaxInput)
        return 0;
    const auto bits = static_cast<std::uint8_t>(data[0] % 32 + 1);
    const auto flags = static_cast<std::uint8_t>(data[1] & 7);
    const std::uint32_t length = data[2] | (data[3] << 8);
    tiletest::Files files;
    files["STREAM.RGN"].assign(data + 4, data + size);
    files["STREAM.RGN"].push_back(0xA5); // the file is never empty; its last byte is no stream's
    const mpl::DiskImage_t image = fuzztiles::Image(files);
    MDB_map_info_type tile;
    FUZZ_CHECK(MDB_file_open(mpl::MapVolume_t(image), &tile.rgn_file, "STREAM.RGN") == MDB_OK);
    MPL_delta_stream_type stream{};
    stream.shift = bits;
    stream.flags = flags;
    stream.length = length;
    stream.start_lat = 0x12345600;
    stream.start_lon = -0x789A00;
    stream.tile = &tile;
    std::vector<MPL_point_type> points;
    const std::uint32_t n = MPL_UnpackDeltas(stream, points, 1);
    FUZZ_CHECK(n == points.size() && n >= 1);
    // Two bits a point at the least, after the header byte and two sign bits.
    const std::uint64_t streamBits = 8 * std::uint64_t{std::min<std::size_t>(length, size - 4 + 1)};
    FUZZ_CHECK(n <= 1 + streamBits / 4);
    FUZZ_CHECK(points[0].lon == stream.start_lon);
    if ((flags & 2) == 0)
        FUZZ_CHECK(points[0].lat == stream.start_lat);
    const bool extraField = (flags & 5) != 0;
    if (!extraField) {
        std::int32_t north = INT32_MIN, south = INT32_MAX, eastRel = INT32_MIN, westRel = INT32_MAX;
        for (const MPL_point_type& p : points) {
            north = std::max(north, p.lat);
            south = std::min(south, p.lat);
            const auto rel = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.lon) - static_cast<std::uint32_t>(stream.start_lon));
            eastRel = std::max(eastRel, rel);
            westRel = std::min(westRel, rel);
        }
        FUZZ_CHECK(stream.north == north && stream.south == south);
        FUZZ_CHECK(stream.east == static_cast<std::int32_t>(static_cast<std::uint32_t>(eastRel) + static_cast<std::uint32_t>(stream.start_lon)));
        FUZZ_CHECK(stream.west == static_cast<std::int32_t>(static_cast<std::uint32_t>(westRel) + static_cast<std::uint32_t>(stream.start_lon)));
    }
    return 0;
}
