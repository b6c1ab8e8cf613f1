// A map product file over arbitrary bytes: read whole from its file and again across buffer
// edges, then checked against its signature block. Checks: reading ends in the product or in
// a failure of the product-file family, the same both ways; the region total is the sum of
// the leaves (each linked once); every region prints and is found by its id; the check accepts,
// refuses the file or finds its block misshapen, nothing else.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "bin/BIN_Stream.h"
#include "tdb/TDB_CompositeRegion.h"
#include "tdb/TDB_LeafRegion.h"
#include "tdb/TDB_Product.h"
#include "tdb/TDB_ProductDir.h"
#include "tests/support/ChunkedBuffer.h"
#include "win/WIN_FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t MaxInput = 1 << 18;

tdb::Product_t Described(const std::string& path)
{
    return tdb::Product_t("/maps", "BASE", path, "", {}, {}, false);
}

// The source file of the failure, or nothing when the product was read.
std::optional<std::string> Read(tdb::Product_t& product, bin::istream& in)
{
    try {
        product.Read(in);
        return std::nullopt;
    } catch (const glo::Exception_t& failure) {
        // Verify fails only where a header has no legacy row or file date (the date's line is
        // fixed: TDB_Product 182).
        if (dynamic_cast<const glo::Assert_t*>(&failure) != nullptr)
            FUZZ_CHECK(std::strcmp(failure.GetSourceFile(), "TDB_Product.cpp") == 0 ||
                       (std::strcmp(failure.GetSourceFile(), "TDB_Product") == 0 && failure.GetLine() == 182));
        return std::string(failure.GetSourceFile());
    }
}

void CheckRegions(const tdb::RegionDir_t& dir)
{
    std::uint32_t leaves = 0;
    std::ostringstream lines;
    for (const auto& [id, region] : dir.GetRegions()) {
        FUZZ_CHECK(region != nullptr && region->GetId() == id && dir.GetRegion(id) == region);
        if (const auto* leaf = dynamic_cast<const tdb::LeafRegion_t*>(region)) {
            leaves += leaf->totalSize;
            std::uint32_t sum = 0;
            for (const auto& subFile : leaf->subFiles)
                sum += subFile.size;
            FUZZ_CHECK(sum == leaf->totalSize);
        }
        region->Print(lines);
    }
    FUZZ_CHECK(dir.GetDataSize() == leaves);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = FuzzScratchFolder("fuzz-product") + "/PRODUCT.TDB";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Last written in 1999 (UTC): legacy products of a family without version take its date.
    const struct timespec times[2] = {{915148800, 0}, {915148800, 0}};
    FUZZ_CHECK(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);

    tdb::Product_t whole = Described(path);
    win::FileInputStream_t file(path);
    const std::optional<std::string> failure = Read(whole, file);

    test::ChunkedBuffer buffer(bytes, 1 + size % 7);
    bin::istream chunked(&buffer);
    tdb::Product_t split = Described(path);
    FUZZ_CHECK(Read(split, chunked) == failure);
    if (failure)
        return 0;

    FUZZ_CHECK(split.productId == whole.productId && split.name == whole.name);
    FUZZ_CHECK(split.regionDir.GetRegions().size() == whole.regionDir.GetRegions().size());
    FUZZ_CHECK(split.notices.notices.size() == whole.notices.notices.size() && !whole.notices.notices.empty());
    CheckRegions(whole.regionDir);

    const tdb::Product_t moved(std::move(whole));
    CheckRegions(moved.regionDir);
    try {
        tdb::ProductDir_t::CheckSignature(moved);
    } catch (const tdb::ProductDir_t::TdbFileError_t&) {
    } catch (const glo::Assert_t& misshapen) {
        FUZZ_CHECK(std::strcmp(misshapen.GetSourceFile(), "TDB_ProductDir.cpp") == 0);
    }
    return 0;
}
