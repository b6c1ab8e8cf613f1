// Reading a product family's index file whose bytes are the input.
// Checks: a file is refused with mpl::MapException_t or read whole: every complete record after
// the 14-byte header, a partial last one dropped, each found again by its map id when the ids
// ascend.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "mpl/MPL_Exception.h"
#include "mpl/MPL_MapIndex.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string path = FuzzScratchFolder("fuzz-map-index") + "/family.idx";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.flush());
    }
    try {
        const mpl::MapIndex_t index(path);
        FUZZ_CHECK(size >= mpl::MapIndex_t::kHeaderSize);
        const auto& records = index.GetRecords();
        FUZZ_CHECK(records.size() == (size - mpl::MapIndex_t::kHeaderSize) / mpl::MapIndex_t::kRecordSize);
        bool ascending = true;
        for (std::size_t i = 1; i < records.size(); ++i)
            ascending = ascending && records[i - 1].mapId < records[i].mapId;
        if (ascending)
            for (const auto& record : records)
                FUZZ_CHECK(index.Find(record.mapId) == &record);
    } catch (const mpl::MapException_t&) {
    }
    return 0;
}
