#pragma once
// The files of a map image's partition, written through the image layer and read back by name.

#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_PrivPartition.h"
#include "mpl/MPL_FileMedia.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace test {

// Writes each (name, bytes) of `files` into the root folder of a formatted partition.
template <class Files>
void WriteImageFiles(dsk::PrivPartition_t& partition, const Files& files)
{
    for (const auto& [name, bytes] : files) {
        dsk::File_t file(name, partition.GetRootDirectory(), dsk::File_t::ModeWrite);
        file.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        file.Close();
    }
}

inline std::map<std::string, std::string> ImageFiles(const std::filesystem::path& image)
{
    thr::Event_t never(true, false);
    mpl::FileMedia_t medium(image.string(), true, std::string(), nullptr, never);
    dsk::Disk_t disk(medium, 8);
    std::map<std::string, std::string> files;
    for (const dsk::File_t& entry : disk.GetPartition(0).GetRootDirectory()) {
        if (entry.IsSystem())
            continue;
        dsk::File_t file(entry);
        file.Open(dsk::File_t::ModeRead);
        std::string bytes(file.GetSize(), '\0');
        file.Read(bytes.data(), file.GetSize());
        files[entry.GetName()] = bytes;
    }
    return files;
}

} // namespace test
