#pragma once
// Map images for the tile reader's fuzz targets: sub-files put into an image through the test
// tile builder, written into a private folder of the run, opened as the map layer opens them.

#include "FuzzCheck.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzztiles {

inline const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-tiles-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        static std::string path = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        });
        return pattern;
    }();
    return folder;
}

// The image of the files, rewritten whole (under a new name, so that no old bytes stay).
inline mpl::DiskImage_t Image(const tiletest::Files& files)
{
    static thr::Event_t never(true, false);
    const std::string path = Folder() + "/tile.img";
    std::filesystem::remove(path);
    tiletest::WriteImage(path, files);
    return mpl::DiskImage_t(path, true, never, 4);
}

} // namespace fuzztiles
