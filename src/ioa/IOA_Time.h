#pragma once
// Receiver time: an unsigned 32-bit count of seconds since 1989-12-31 00:00:00.

#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

#include <cstdint>
#include <optional>

namespace ioa {

// 1989-12-31 00:00:00, built once.
const glo::Time_t& GetTimeEpoch();

// Empty for 0, 2^31 - 1 and 2^32 - 1, which receivers send for "no time"; else the epoch plus
// the seconds.
glo::Optional_t<glo::Time_t> ToOptionalTime(std::uint32_t seconds);

// The receiver's count for a time, or none for no time and for a time before the epoch or past
// the 32-bit range, which a receiver record cannot hold.
std::optional<std::uint32_t> ToOptionalSeconds(const glo::Optional_t<glo::Time_t>& time);

struct Time_t {
    // The receiver's count for a time. A time before the epoch is the caller's mistake
    // (verified); one past the 32-bit range raises glo::OutOfRange_t.
    static std::uint32_t FromTime(const glo::Time_t& time);
};

} // namespace ioa
