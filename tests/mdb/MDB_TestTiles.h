#pragma once
// Tiles built by the test tile builder, written as map images into a private folder and
// opened through the map layer, as the reader's callers do.

#include "mdb/MDB_Reader.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_MapVolume.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace mdbtest {

// A folder of its own for the test program, removed at exit.
inline const std::string& ScratchFolder()
{
    static const test::TempFolder folder("picora-mdb");
    static const std::string path = folder.Path().string();
    return path;
}

inline std::string WriteImage(const tiletest::Files& files, const std::string& name = "tiles.img")
{
    static int serial = 0;
    const std::string path = ScratchFolder() + "/" + std::to_string(++serial) + "-" + name;
    tiletest::WriteImage(path, files);
    return path;
}

inline mpl::DiskImage_t OpenImage(const tiletest::Files& files, std::uint32_t cacheSize = 8)
{
    static thr::Event_t never(true, false);
    return mpl::DiskImage_t(WriteImage(files), true, never, cacheSize);
}

// An opened tile record with its image.
struct OpenedTile {
    mpl::DiskImage_t image;
    std::unique_ptr<MDB_map_info_type> state = std::make_unique<MDB_map_info_type>();
    int result = -1;
};

inline OpenedTile OpenTile(const tiletest::Files& files, const char* name, const char* sortName = nullptr)
{
    OpenedTile tile;
    tile.image = OpenImage(files);
    tile.result = MDB_open_map(tile.state.get(), name, sortName, mpl::MapVolume_t(tile.image));
    return tile;
}

inline OpenedTile OpenTile(const tiletest::TileSpec& spec, const char* sortName = nullptr)
{
    return OpenTile(tiletest::BuildTile(spec), spec.name.c_str(), sortName);
}

} // namespace mdbtest

namespace mdbtest {

// Every result a reader call gave while a tile was read whole.
struct ReadOutcome {
    int open = -1;
    std::set<int> results;
    std::size_t objects = 0;
    std::size_t points = 0;
};

// Opens the tile and reads every object of every subdivision (at most `limit` of each kind),
// in order and then backwards, as a caller walking the tile would.
inline ReadOutcome ReadEverything(const mpl::DiskImage_t& image, const char* name, std::uint16_t limit = 300)
{
    ReadOutcome outcome;
    auto state = std::make_unique<MDB_map_info_type>();
    outcome.open = MDB_open_map(state.get(), name, nullptr, mpl::MapVolume_t(image));
    outcome.results.insert(outcome.open);
    if (outcome.open != MDB_OK)
        return outcome;
    const std::uint32_t total = std::min<std::uint32_t>(state->tre.total_subdivisions, 64);
    MDB_object_type object{};
    for (std::uint32_t sub = 1; sub <= total + 1; ++sub) {
        for (const std::uint16_t extended : {std::uint16_t{0}, MDB_REF_EXTENDED}) {
            for (int kind = 0; kind < 3; ++kind) {
                const auto read = [&](std::uint16_t n, bool forward) {
                    const MDB_object_ref_type ref{static_cast<std::uint16_t>(n | extended), static_cast<std::uint16_t>(sub)};
                    const int r = kind == 0   ? MDB_read_point(state.get(), ref, &object)
                                  : kind == 1 ? MDB_read_polyline(state.get(), ref, 0x7FFF, &object)
                                              : MDB_read_polygon(state.get(), ref, 0x7FFF, &object);
                    outcome.results.insert(r);
                    if (r == MDB_OK && forward) {
                        ++outcome.objects;
                        outcome.points += object.points.size();
                    }
                    return r;
                };
                std::uint16_t found = 0;
                while (found < limit && read(static_cast<std::uint16_t>(found + 1), true) == MDB_OK)
                    ++found;
                for (std::uint16_t n = found; n >= 1 && n + 3 > found; --n)
                    read(n, false); // backwards: the section cursor starts over
            }
        }
    }
    outcome.results.insert(MDB_close_map(state.get()));
    return outcome;
}

} // namespace mdbtest
