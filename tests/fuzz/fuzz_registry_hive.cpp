// A registry hive file of arbitrary bytes, as a person or another program may leave it.
// Checks: it either reads or is refused with a located fault; a hive that reads writes back to
// a text that reads again to the same text (nothing is lost or changed by a rewrite).

#include "FuzzCheck.h"
#include "os/OS_RegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
constexpr std::size_t MaxInput = 1 << 16;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto hive = os::ParseHive(text, "HKEY_CURRENT_USER");
        FUZZ_CHECK(hive != nullptr);
        const std::string written = os::FormatHive(*hive);
        const auto again = os::ParseHive(written, "HKEY_CURRENT_USER");
        FUZZ_CHECK(os::FormatHive(*again) == written);
    } catch (const os::RegistryFileError_t& fault) {
        FUZZ_CHECK(fault.Line() <= size + 1);
    }
    return 0;
}
