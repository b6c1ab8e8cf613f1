// The first sector of a map image over arbitrary bytes, plain and scrambled.
// Checks: a sector is accepted or refused as damaged, nothing else; an accepted sector
// scrambled with any other key reads back the same; its partition table lies within the geometry.

#include "FuzzCheck.h"
#include "dsk/DSK_Exception.h"
#include "dsk/DSK_FirstImageSector.h"
#include "../dsk/DSK_TestMedia.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
constexpr std::size_t MaxInput = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    dsk::test::MemoryMedia_t media(std::vector<std::uint8_t>(data, data + size), true);
    try {
        const auto sector = dsk::FirstImageSector_t::Read(media);
        const auto& plain = sector.Bytes();
        FUZZ_CHECK(sector.GetPartitionCount() <= 4);
        FUZZ_CHECK(sector.GetUnpartitionedSectors() <= sector.GetGeometry().CapacityInSectors());
        std::uint64_t next = 0;
        for (std::size_t i = 0; i < sector.GetPartitionCount(); ++i) {
            const auto entry = sector.GetPartition(i);
            FUZZ_CHECK(entry.FirstLba() == next);
            next += entry.SectorCount();
        }
        FUZZ_CHECK(next <= sector.GetGeometry().CapacityInSectors());

        const auto key = static_cast<std::uint8_t>(sector.GetXorByte() + 0x35);
        std::uint8_t scrambled[512];
        for (std::size_t i = 0; i < 512; ++i)
            scrambled[i] = static_cast<std::uint8_t>(plain[i] ^ key);
        const auto again = dsk::FirstImageSector_t::FromStoredBytes(scrambled);
        FUZZ_CHECK(again.Bytes() == plain);
        FUZZ_CHECK(again.GetXorByte() == key);
    } catch (const dsk::BadStream_t&) {
    }
    return 0;
}
