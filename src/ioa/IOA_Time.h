#pragma once
// Receiver time: an unsigned 32-bit count of seconds since 1989-12-31 00:00:00.

#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

#include <cstdint>

namespace ioa {

// 1989-12-31 00:00:00, built once.
const glo::Time_t& GetTimeEpoch();

// Empty for 0, 2^31 - 1 and 2^32 - 1, which receivers send for "no time"; else the epoch plus
// the seconds.
glo::Optional_t<glo::Time_t> ToOptionalTime(std::uint32_t seconds);

struct Time_t {
    // The receiver's count for a time. A time before the epoch is the caller's mistake
    // (verified); one past the 32-bit range raises glo::OutOfRange_t.
    static std::uint32_t FromTime(const glo::Time_t& time);
};

} // namespace ioa
