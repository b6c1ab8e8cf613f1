#pragma once
// Tiles built by the test tile builder, written as map images into a private folder and
// opened through the map layer, as the reader's callers do.

#include "mdb/MDB_Reader.h"
#include "mpl/MPL_DiskImage.h"
#include "mpl/MPL_MapVolume.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace mdbtest {

// A folder of its own for the test program, removed at exit.
inline const std::string& ScratchFolder()
{
    struct Folder {
        std::string path;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "picora-mdb-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path;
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
