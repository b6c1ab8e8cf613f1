// Two threads, each with its own image of the same tile, read every object at once and get
// what one thread alone gets: the block buffers and the decoder's state belong to each read.

#include "tests/mdb/MDB_TestTiles.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

using namespace mdbtest;

// A tile of 40 subdivisions of random lines and polygons.
tiletest::TileSpec BusyTile()
{
    // The fixed seed makes every run build the same tile, so the single-thread reference and both
    // threads read identical bytes.
    std::mt19937 random(99);
    tiletest::TileSpec spec;
    spec.name = "BUSY0001";
    spec.levels = {{0, 24, false, std::nullopt}};
    for (int s = 0; s < 40; ++s) {
        tiletest::Subdivision sub;
        // Centres step 0x40000 north and 0x20000 west per subdivision, so the 40 subdivisions do
        // not share a centre.
        sub.centre = {s * 0x40000, -s * 0x20000};
        for (int l = 0; l < 12; ++l) {
            tiletest::LineObject line;
            line.type = static_cast<std::uint8_t>(l);
            line.label = static_cast<std::uint32_t>(s * 100 + l);
            tiletest::Point p = sub.centre;
            // Each line gets from 2 to 151 points, so a subdivision mixes short and long lines.
            const int count = 2 + static_cast<int>(random() % 150);
            for (int i = 0; i < count; ++i) {
                line.points.push_back(p);
                // The latitude step runs from -0x2000 to 0x1F00 and the longitude step from
                // -0x1000 to 0x1F00, in units of 0x100, so a line wanders around its centre.
                p.lat += static_cast<std::int32_t>(random() % 64) * 0x100 - 0x2000;
                p.lon += static_cast<std::int32_t>(random() % 48) * 0x100 - 0x1000;
            }
            (l % 3 == 0 ? sub.polygons : sub.polylines).push_back(line);
        }
        // Each subdivision also gets one point object at its centre, so the point reader is
        // exercised too.
        sub.points.push_back({1, 2, {}, sub.centre});
        spec.subdivisions.push_back(sub);
    }
    return spec;
}

// Everything the reader gives for every object, in reading order.
std::vector<std::int32_t> ReadAll(const mpl::DiskImage_t& image, const char* name)
{
    std::vector<std::int32_t> out;
    MDB_map_info_type state;
    // The open result is the first value, which the test checks before trusting the rest.
    out.push_back(MDB_open_map(&state, name, nullptr, mpl::MapVolume_t(image)));
    MDB_object_type object{};
    for (std::uint16_t sub = 1; sub <= state.tre.total_subdivisions; ++sub) {
        for (int kind = 0; kind < 3; ++kind) {
            // Objects are read from number 1 until the first non-OK code. That code is recorded
            // too, so the stream marks where each kind ends in each subdivision.
            for (std::uint16_t n = 1;; ++n) {
                const int r = kind == 0   ? MDB_read_point(&state, {n, sub}, &object)
                              : kind == 1 ? MDB_read_polyline(&state, {n, sub}, 0x7FFF, &object)
                                          : MDB_read_polygon(&state, {n, sub}, 0x7FFF, &object);
                out.push_back(r);
                if (r != MDB_OK)
                    break;
                out.insert(out.end(), {object.type, object.label, object.north, object.east, object.south, object.west});
                for (const MPL_point_type& p : object.points)
                    out.insert(out.end(), {p.lat, p.lon});
            }
        }
    }
    return out;
}

TEST(TwoThreads, EachOnItsOwnImageReadsWhatOneThreadReads)
{
    const tiletest::Files files = tiletest::BuildTile(BusyTile());
    const std::string first = WriteImage(files, "first.img");
    const std::string second = WriteImage(files, "second.img");
    thr::Event_t never(true, false);
    const std::vector<std::int32_t> alone = ReadAll(mpl::DiskImage_t(first, true, never, 8), "BUSY0001");
    ASSERT_EQ(alone.front(), MDB_OK);
    // 480 lines of about 76 points each give far more than 48000 values. A smaller count would
    // mean the reads stopped early instead of walking the tile.
    ASSERT_GT(alone.size(), 40u * 12 * 100);

    for (int round = 0; round < 3; ++round) {
        std::vector<std::int32_t> results[2];
        std::thread threads[2];
        for (int t = 0; t < 2; ++t) {
            // t is captured by value, so each thread keeps its own index and writes only its own
            // results slot.
            threads[t] = std::thread([&, t] {
                // Each thread has its own event and its own image of a separate file, so only the
                // reader code is shared between them.
                thr::Event_t own(true, false);
                const mpl::DiskImage_t image(t == 0 ? first : second, true, own, 8);
                results[t] = ReadAll(image, "BUSY0001");
            });
        }
        // Both threads are joined before comparing, so results are complete and no longer written.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(results[0], alone);
        EXPECT_EQ(results[1], alone);
    }
}

} // namespace
