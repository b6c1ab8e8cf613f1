#include "gdx/GDX_SizeMessage.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"


namespace gdx {

namespace {

// Rounded to the nearest kilobyte, halves up; formed in 64 bits so that 2^32 - 1 does not wrap.
std::uint64_t Kilobytes(std::uint32_t bytes)
{
    return (static_cast<std::uint64_t>(bytes) + 512) / 1024;
}

// In the system locale's notation, as the user reads numbers, and never the process-wide C
// locale's, which a user interface library may have set to something else.
std::string Megabytes(std::uint32_t bytes, int decimals)
{
    return glo::SystemLocale().FormatFixed(static_cast<double>(bytes) / 1048576.0, decimals);
}

} // namespace

std::string FormatSizeMessage(std::uint32_t requiredBytes, std::uint32_t availableBytes)
{
    const std::uint64_t availableKb = Kilobytes(availableBytes);
    std::string required;
    std::string available;
    if (availableKb < 1000) {
        const glo::StringResource_t unit(10101, GLO_HERE);
        required = unit.Format(std::to_string(Kilobytes(requiredBytes)), GLO_HERE);
        available = unit.Format(std::to_string(availableKb), GLO_HERE);
    } else {
        const int decimals = availableKb < 10000 ? 2 : 1;
        const glo::StringResource_t unit(10102, GLO_HERE);
        required = unit.Format(Megabytes(requiredBytes, decimals), GLO_HERE);
        available = unit.Format(Megabytes(availableBytes, decimals), GLO_HERE);
    }
    return glo::StringResource_t(5746, GLO_HERE).Format({required, available}, GLO_HERE);
}

} // namespace gdx
