// The bitmap file reader over arbitrary file contents. Checks: only the bitmap failure is
// raised, and what is read is exactly the bytes the header places.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "glo/GLO_Exception.h"
#include "win/WIN_Utilities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes each input to a scratch file, reads it back through the bitmap reader and compares the
// result with header fields decoded straight from the input bytes. A refusal must be a file error
// that names that scratch file and comes from one of three listed source lines. A success must
// split the file into the header-info bytes and the pixel bytes exactly as the header's offsets
// place them. Inputs over 1 MiB are skipped.
constexpr std::size_t MaxInput = 1 << 20;

std::uint32_t U32(const std::uint8_t* p)
{
    // Reads a little-endian 32-bit value, so bytes 01 02 00 00 give 513.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string input = FuzzScratchFolder("fuzz-bitmap") + "/input.bmp";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<unsigned char> info, pixels;
    try {
        win::ReadBitmapFile(input, info, pixels);
    } catch (const glo::FileError_t& e) {
        FUZZ_CHECK(e.GetFileName() == input);
        FUZZ_CHECK(e.GetLine() == 450 || e.GetLine() == 461 || e.GetLine() == 472);
        return 0;
    }
    // A read that succeeds implies at least the 14-byte file header with the "BM" signature.
    FUZZ_CHECK(size >= 14 && data[0] == 'B' && data[1] == 'M');
    const std::uint32_t fileSize = U32(data + 2), dataOffset = U32(data + 10);
    // Info spans byte 14 up to the data offset, and pixels run from the offset to the stated file
    // size; an offset of 54 gives 40 info bytes.
    FUZZ_CHECK(info.size() == dataOffset - 14u && pixels.size() == fileSize - std::size_t{dataOffset});
    FUZZ_CHECK(std::equal(info.begin(), info.end(), data + 14));
    FUZZ_CHECK(std::equal(pixels.begin(), pixels.end(), data + dataOffset));
    return 0;
}
