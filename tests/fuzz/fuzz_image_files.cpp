// Opening a map image over arbitrary bytes as a container, listing every directory and reading
// every file in it. Checks: the image is opened or refused as damaged, nothing else; every listed
// file reads to its stated size; opening, reading and closing write nothing.

#include "FuzzCheck.h"
#include "dsk/DSK_Directory.h"
#include "dsk/DSK_Disk.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_File.h"
#include "dsk/DSK_PrivPartition.h"
#include "../dsk/DSK_TestMedia.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

void ReadDirectory(dsk::Directory_t& directory)
{
    std::vector<std::uint8_t> chunk(1000);
    for (const dsk::File_t& entry : directory) {
        if (entry.IsSystem() && !entry.GetName().empty()) {
            dsk::Directory_t* sub = directory.FindSubDirectory(entry.GetName());
            FUZZ_CHECK(sub != nullptr);
            ReadDirectory(*sub);
        }
        dsk::File_t file(entry);
        file.Open(dsk::File_t::ModeRead);
        const std::uint32_t size = file.GetSize();
        std::uint32_t done = 0;
        while (!file.IsEof()) {
            const std::uint32_t n = std::min<std::uint32_t>(1000, size - done);
            file.Read(chunk.data(), n);
            done += n;
        }
        FUZZ_CHECK(done == size && file.Tell() == size);
        file.Close();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    for (const bool readOnly : {true, false}) {
        dsk::test::MemoryMedia_t media(std::vector<std::uint8_t>(data, data + size), readOnly);
        try {
            dsk::Disk_t disk(media, 8);
            for (std::size_t i = 0; i < disk.GetPartitionCount(); ++i) {
                try {
                    ReadDirectory(disk.GetPartition(i).GetRootDirectory());
                } catch (const dsk::BadStream_t&) {
                } catch (const dsk::FileError_t&) {
                }
            }
            disk.Close();
        } catch (const dsk::BadStream_t&) {
        }
        FUZZ_CHECK(media.writes == 0);
    }
    return 0;
}
