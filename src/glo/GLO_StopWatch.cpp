#include "glo/GLO_StopWatch.h"

#include <chrono>

namespace glo {

std::uint32_t GetTickCount() noexcept
{
    // The monotonic clock, in milliseconds, wrapping at 2^32 as the tick count does.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

} // namespace glo
