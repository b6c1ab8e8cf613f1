// The language module reader over arbitrary bytes. The checksum and size fields of the input
// are set right before it is read, so that the fuzzer reaches the entry table and the data
// instead of stopping at the checksum; the raw input is read too. A bad module must raise
// win::Error_t and nothing else; a module that is accepted must hand out only bytes inside it.

#include "FuzzCheck.h"
#include "win/WIN_Exception.h"
#include "win/WIN_ResourceModule.h"
#include "win/WIN_ResourceModuleFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t MaxInput = 65536;

void Check(const std::string& image)
{
    try {
        const win::ResourceModule_t module(image, "fuzz");
        for (const std::uint32_t id : module.GetStringIds()) {
            const auto text = module.FindString(id);
            FUZZ_CHECK(text && !text->empty() && text->size() <= image.size());
        }
        const auto icon = module.FindIcon(128);
        if (icon)
            FUZZ_CHECK(icon->size() <= image.size());
    } catch (const win::Error_t&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    std::string image(reinterpret_cast<const char*>(data), size);
    Check(image);
    if (size >= win::resfmt::HeaderSize) {
        for (std::size_t i = 0; i < 4; ++i)
            image[28 + i] = static_cast<char>(size >> (8 * i) & 0xFF);
        const std::uint32_t crc = win::resfmt::ModuleChecksum(reinterpret_cast<const unsigned char*>(image.data()), size);
        for (std::size_t i = 0; i < 4; ++i)
            image[win::resfmt::ChecksumOffset + i] = static_cast<char>(crc >> (8 * i) & 0xFF);
        Check(image);
    }
    return 0;
}
