#pragma once
// The program's time: a 64-bit count of seconds since 1970-01-01 00:00:00 UTC, from that
// instant up to the end of the year 9999, with spans and calendar conversions that do not
// depend on the computer's zone. Every receiver time (seconds since 1989-12-31 00:00:00 UTC in
// 32 bits) converts.

#include <compare>
#include <cstdint>

namespace glo {

// A number of seconds, may be negative or fractional.
class TimeSpan_t {
public:
    constexpr explicit TimeSpan_t(double seconds = 0.0) noexcept : m_seconds(seconds) {}
    // ((days x 24 + hours) x 60 + minutes) x 60 + seconds
    constexpr TimeSpan_t(double days, double hours, double minutes, double seconds) noexcept
        : m_seconds(((days * 24 + hours) * 60 + minutes) * 60 + seconds) {}

    constexpr double Seconds() const noexcept { return m_seconds; }

private:
    double m_seconds;
};

// Calendar fields in the run-time library's form: the year counts from 1900, the month from 0.
struct CalendarFields_t {
    int year = 70;      // years since 1900
    int month = 0;      // 0 to 11
    int day = 1;        // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 4;  // 0 is Sunday
    int dayOfYear = 0;  // 0 to 365
};

class Time_t {
public:
    // 1970-01-01 00:00:00 UTC and 9999-12-31 23:59:59 UTC.
    static constexpr std::int64_t MinSeconds = 0;
    static constexpr std::int64_t MaxSeconds = 253402300799;
    // 1989-12-31 00:00:00 UTC, where receiver times start.
    static constexpr std::int64_t ReceiverEpoch = 631065600;

    // The current time; a failing clock raises glo::Assert_t ("GLO_Time", 27).
    Time_t();
    // The time whose UTC calendar fields these are (month 1 to 12, day 1 to 31); fields out of
    // their range carry over as the run-time library's conversion does. A result outside the
    // range raises glo::OutOfRange_t ("GLO_Time", 62).
    Time_t(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
           std::uint16_t second);
    // The fields are read in a zone that lies `zoneOffset` ahead of UTC.
    Time_t(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour, std::uint16_t minute,
           std::uint16_t second, TimeSpan_t zoneOffset);

    // Raises glo::OutOfRange_t ("GLO_Time", 62) outside the range.
    static Time_t FromSeconds(std::int64_t secondsSince1970);
    static Time_t FromReceiverTime(std::uint32_t secondsSince1989);
    // Raises glo::OutOfRange_t ("GLO_Time", 62) for a time before 1989-12-31 or after 2126-02-06.
    std::uint32_t ToReceiverTime() const;

    std::int64_t Seconds() const noexcept { return m_seconds; }

    static TimeSpan_t Difference(const Time_t& first, const Time_t& second) noexcept;

    // Advances by the span rounded half away from zero. A result before 1970 raises
    // glo::OutOfRange_t ("GLO_Time", 130), one after the range line 141; the time is then unchanged.
    void Add(TimeSpan_t span);

    CalendarFields_t ToUtc() const;
    // The calendar fields of the time moved by the offset, the fraction of the offset dropped.
    CalendarFields_t ToZoneFields(TimeSpan_t zoneOffset) const;

    friend bool operator==(const Time_t&, const Time_t&) = default;
    friend auto operator<=>(const Time_t&, const Time_t&) = default;

private:
    explicit Time_t(std::int64_t seconds, int) noexcept : m_seconds(seconds) {}
    std::int64_t m_seconds;
};

// The computer's standard-time offset from UTC in seconds, east positive, without daylight saving.
std::int64_t UtcOffset();

// The nearest whole number, halves away from zero.
double RoundHalfAway(double value) noexcept;

} // namespace glo
