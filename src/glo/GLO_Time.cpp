/*
 * Converts between second counts and calendar fields with pure integer date arithmetic, so no
 * result depends on the computer's zone. The constructors and Add turn fields and spans into
 * seconds since 1970 and enforce the MinSeconds to MaxSeconds range. ToUtc and ToZoneFields split
 * a count back into fields through FieldsOf. Only the current-time constructor and UtcOffset
 * consult the system clock or zone.
 */
#include "glo/GLO_Time.h"

#include "glo/GLO_Exception.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace glo {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
{
    // Years are shifted to start in March, so the leap day falls at the end of the year. The dates
    // are grouped in 400-year eras of 146097 days. For example, for 1970-01-01, year becomes 1969,
    // era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080. Then 584388 + 135080 - 719468 gives
    // 0.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CalendarFields_t FieldsOf(std::int64_t seconds) noexcept
{
    std::int64_t days = seconds / secondsPerDay;
    std::int64_t rest = seconds % secondsPerDay;
    // The day count is floored so that negative counts work. For example, -1 second gives days -1
    // and rest 86399, which is 23:59:59 of the day before.
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    // Civil date from days since 1970-01-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfShiftedYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // This inverts the March-based day count. For day 0, z is 719468, which gives dayOfShiftedYear
    // 306 and shiftedMonth 10. That becomes month 1, day 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t shiftedMonth = (5 * dayOfShiftedYear + 2) / 153;
    const std::int64_t day = dayOfShiftedYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2);

    CalendarFields_t fields;
    fields.year = static_cast<int>(year - 1900);
    fields.month = static_cast<int>(month - 1);
    fields.day = static_cast<int>(day);
    fields.hour = static_cast<int>(rest / 3600);
    fields.minute = static_cast<int>(rest / 60 % 60);
    fields.second = static_cast<int>(rest % 60);
    // days % 7 lies between -6 and 6, so adding 11 keeps the sum positive. Day 0 gives 4
    // (Thursday) and day -1 gives 3.
    fields.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    fields.dayOfYear = static_cast<int>(days - DaysFromCivil(year, 1, 1));
    return fields;
}

// The UTC reading of the fields, carrying over out-of-range months and the like.
std::int64_t SecondsOf(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                       std::int64_t second) noexcept
{
    std::int64_t monthIndex = month - 1;
    // The month is carried into the year with floored division. Month 13 becomes January of the
    // next year, and month 0 becomes December of the year before. Days, hours, minutes and seconds
    // carry over by plain addition.
    year += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
    monthIndex -= (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12) * 12;
    const std::int64_t days = DaysFromCivil(year, monthIndex + 1, 1) + day - 1;
    return days * secondsPerDay + hour * 3600 + minute * 60 + second;
}

bool InRange(double seconds) noexcept
{
    return seconds >= static_cast<double>(Time_t::MinSeconds) && seconds <= static_cast<double>(Time_t::MaxSeconds);
}

} // namespace

double RoundHalfAway(double value) noexcept
{
    return std::round(value);
}

Time_t::Time_t()
{
    const std::time_t now = std::time(nullptr);
    Verify(now != static_cast<std::time_t>(-1), GLO_UNIT("GLO_Time", 27));
    m_seconds = static_cast<std::int64_t>(now);
}

Time_t::Time_t(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
               std::uint16_t second)
    : Time_t(year, month, day, hour, minute, second, TimeSpan_t(0.0))
{
}

Time_t::Time_t(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
               std::uint16_t second, TimeSpan_t zoneOffset)
{
    // Only the seconds and the offset go through double rounding. For example, second 30 with an
    // offset one hour ahead adds -3570. A non-finite offset makes the sum non-finite, which the
    // check below rejects.
    const double utc = static_cast<double>(SecondsOf(year, month, day, hour, minute, 0)) +
                       RoundHalfAway(static_cast<double>(second) - zoneOffset.Seconds());
    if (!std::isfinite(utc) || !InRange(utc))
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 62));
    m_seconds = static_cast<std::int64_t>(utc);
}

Time_t Time_t::FromSeconds(std::int64_t secondsSince1970)
{
    if (secondsSince1970 < MinSeconds || secondsSince1970 > MaxSeconds)
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 62));
    return Time_t(secondsSince1970, 0);
}

Time_t Time_t::FromReceiverTime(std::uint32_t secondsSince1989)
{
    // No range check is needed. Even the largest 32-bit count gives 4926032895, which is below
    // MaxSeconds.
    return Time_t(ReceiverEpoch + static_cast<std::int64_t>(secondsSince1989), 0);
}

std::uint32_t Time_t::ToReceiverTime() const
{
    const std::int64_t since = m_seconds - ReceiverEpoch;
    // The result must fit in 32 bits: from ReceiverEpoch up to 4294967295 seconds later.
    if (since < 0 || since > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 62));
    return static_cast<std::uint32_t>(since);
}

TimeSpan_t Time_t::Difference(const Time_t& first, const Time_t& second) noexcept
{
    // Both counts lie in the range, so the difference fits well within a double's exact integers.
    return TimeSpan_t(static_cast<double>(first.m_seconds - second.m_seconds));
}

void Time_t::Add(TimeSpan_t span)
{
    const double result = static_cast<double>(m_seconds) + RoundHalfAway(span.Seconds());
    // m_seconds is assigned only after both checks, so a rejected span leaves the time unchanged.
    if (std::isnan(result) || result < static_cast<double>(MinSeconds))
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 130));
    if (result > static_cast<double>(MaxSeconds))
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 141));
    m_seconds = static_cast<std::int64_t>(result);
}

CalendarFields_t Time_t::ToUtc() const
{
    if (m_seconds < MinSeconds || m_seconds > MaxSeconds)
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 167));
    return FieldsOf(m_seconds);
}

CalendarFields_t Time_t::ToZoneFields(TimeSpan_t zoneOffset) const
{
    // Whole seconds of the offset; the moved time may leave the range by up to a day or so.
    double offset = std::trunc(zoneOffset.Seconds());
    // The bound keeps the sum far from 64-bit overflow and keeps the derived year inside int. No
    // range check follows, so the moved time may fall outside MinSeconds to MaxSeconds.
    if (!std::isfinite(offset) || std::fabs(offset) > 1e12)
        throw OutOfRange_t(GLO_UNIT("GLO_Time", 167));
    return FieldsOf(m_seconds + static_cast<std::int64_t>(offset));
}

// The sign is flipped from the library's west-positive value. For example, a zone one hour east of
// UTC has timezone -3600, so this returns 3600.
std::int64_t UtcOffset()
{
    const std::time_t now = std::time(nullptr);
    Verify(now != static_cast<std::time_t>(-1), GLO_UNIT("GLO_Time", 297));
    std::tm local{};
    Verify(::localtime_r(&now, &local) != nullptr, GLO_UNIT("GLO_Time", 300));
    // localtime_r has read the zone; `timezone` is the standard offset, west positive.
    return -static_cast<std::int64_t>(::timezone);
}

} // namespace glo
