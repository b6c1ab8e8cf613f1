#pragma once
// Map images for the tile reader's fuzz targets: sub-files put into an image through the test
// tile builder, written into a private folder of the run, opened as the map layer opens them.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "mpl/MPL_DiskImage.h"
#include "tests/support/TileBuilder.h"
#include "thr/THR_Event.h"

#include <filesystem>
#include <string>

namespace fuzztiles {

// The image of the files, rewritten whole (under a new name, so that no old bytes stay).
inline mpl::DiskImage_t Image(const tiletest::Files& files)
{
    static thr::Event_t never(true, false);
    const std::string path = FuzzScratchFolder("fuzz-tiles") + "/tile.img";
    std::filesystem::remove(path);
    tiletest::WriteImage(path, files);
    return mpl::DiskImage_t(path, true, never, 4);
}

} // namespace fuzztiles
