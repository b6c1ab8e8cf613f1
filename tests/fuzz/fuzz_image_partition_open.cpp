// Opening every partition of a map image over arbitrary bytes, on a read-only and on a
// writable medium. Checks: an image is opened or refused as damaged, nothing else; an opened
// partition's blocks are each free or owned by one file, and every listed block is in use.

#include "FuzzCheck.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FirstImageSector.h"
#include "dsk/DSK_PrivPartition.h"
#include "../dsk/DSK_TestMedia.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 16;

void OpenAll(dsk::Media_t& media)
{
    const auto sector = dsk::FirstImageSector_t::Read(media);
    for (std::size_t i = 0; i < sector.GetPartitionCount(); ++i) {
        try {
            const dsk::PrivPartition_t partition(media, 32, sector.GetPartition(i).FirstLba(), sector.GetXorByte());
            const std::uint64_t blockSize = partition.GetBlockSize();
            FUZZ_CHECK(partition.GetFreeBytes() + partition.GetUsedBytes() == partition.GetBlockCount() * blockSize);
            const auto& entries = partition.GetRootEntries();
            FUZZ_CHECK(!entries.empty() && entries.front().name.empty() && entries.front().directory);
            std::set<std::uint16_t> seen;
            for (const auto& entry : entries) {
                FUZZ_CHECK(entry.size <= entry.blocks.size() * blockSize);
                for (const std::uint16_t block : entry.blocks) {
                    FUZZ_CHECK(block < partition.GetBlockCount());
                    FUZZ_CHECK(!partition.IsBlockFree(block));
                    FUZZ_CHECK(seen.insert(block).second);
                }
            }
        } catch (const dsk::BadStream_t&) {
        }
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
            OpenAll(media);
        } catch (const dsk::BadStream_t&) {
        }
        // Opening writes nothing.
        FUZZ_CHECK(media.writes == 0);
    }
    return 0;
}
