/*
 * Converts between library times and the receiver's unsigned count of seconds from the epoch;
 * FromTime does the range checks, and ToOptionalSeconds screens the range first, so its call to
 * FromTime never fails.
 */
#include "ioa/IOA_Time.h"

#include "glo/GLO_Exception.h"

namespace ioa {

const glo::Time_t& GetTimeEpoch()
{
    static const glo::Time_t epoch(1989, 12, 31, 0, 0, 0);
    return epoch;
}

glo::Optional_t<glo::Time_t> ToOptionalTime(std::uint32_t seconds)
{
    // These three counts always read as empty, so a real time exactly 2^31 - 1 seconds after the
    // epoch cannot be told from "no time".
    if (seconds == 0 || seconds == 2147483647u || seconds == 4294967295u)
        return {};
    return glo::Time_t::FromSeconds(GetTimeEpoch().Seconds() + seconds);
}

std::optional<std::uint32_t> ToOptionalSeconds(const glo::Optional_t<glo::Time_t>& time)
{
    if (!time.IsSet())
        return std::nullopt;
    const std::int64_t seconds = time.Get().Seconds() - GetTimeEpoch().Seconds();
    if (seconds < 0 || seconds > 4294967295LL)
        return std::nullopt;
    return Time_t::FromTime(time.Get());
}

std::uint32_t Time_t::FromTime(const glo::Time_t& time)
{
    glo::Verify(time >= GetTimeEpoch(), GLO_UNIT("IOA_Time", 64));
    const std::int64_t seconds = time.Seconds() - GetTimeEpoch().Seconds();
    if (seconds > 4294967295LL)
        throw glo::OutOfRange_t(GLO_UNIT("IOA_Time", 73));
    return static_cast<std::uint32_t>(seconds);
}

} // namespace ioa
