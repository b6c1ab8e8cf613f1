/*
 * Checks glo::Time_t against the C library's calendar: building from calendar fields with an
 * optional zone offset, conversion to UTC and zone fields, the receiver's 32-bit time count, range
 * checks and rounded addition of spans. The helpers turn a thrown glo::OutOfRange_t into checks on
 * the file and line it records, and compare CalendarFields_t with gmtime_r field by field. A few
 * unit constants are checked at the end.
 */
#include "glo/GLO_Exception.h"
#include "glo/GLO_Time.h"
#include "glo/GLO_Units.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Any exception other than glo::OutOfRange_t escapes the lambda and gtest reports it as a test
// failure. The line argument is the throw site inside GLO_Time, so each caller names which check
// refused.
void ExpectOutOfRange(const std::function<void()>& action, int line)
{
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "GLO_Time");
        EXPECT_EQ(e.GetLine(), line);
    }
}

// The C library's 64-bit gmtime serves as an independent reference for the calendar.
void ExpectFieldsLikeGmtime(const glo::CalendarFields_t& fields, std::int64_t seconds)
{
    // These comparisons require CalendarFields_t to follow struct tm: year counted from 1900,
    // month from 0, day of week from Sunday as 0 and day of year from 0. ASSERT_NE only leaves
    // this helper, not the calling test.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm reference{};
    ASSERT_NE(::gmtime_r(&t, &reference), nullptr);
    EXPECT_EQ(fields.year, reference.tm_year) << seconds;
    EXPECT_EQ(fields.month, reference.tm_mon) << seconds;
    EXPECT_EQ(fields.day, reference.tm_mday) << seconds;
    EXPECT_EQ(fields.hour, reference.tm_hour) << seconds;
    EXPECT_EQ(fields.minute, reference.tm_min) << seconds;
    EXPECT_EQ(fields.second, reference.tm_sec) << seconds;
    EXPECT_EQ(fields.dayOfWeek, reference.tm_wday) << seconds;
    EXPECT_EQ(fields.dayOfYear, reference.tm_yday) << seconds;
}

TEST(Time, FieldsAndSecondsAgree)
{
    struct Case_t {
        std::uint16_t year, month, day, hour, minute, second;
        std::int64_t seconds;
    };
    // Constructor months and days are 1-based, unlike the fields compared with gmtime. Each row
    // pins Seconds to its count since the start of 1970.
    const Case_t cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {1989, 12, 31, 0, 0, 0, 631065600},
        {2000, 2, 29, 12, 0, 0, 951825600},
        {2005, 3, 16, 13, 23, 42, 1110979422},
        {2038, 1, 19, 3, 14, 7, 2147483647},
        {2038, 1, 19, 3, 14, 8, 2147483648},      // past the 32-bit limit
        {2106, 2, 7, 6, 28, 16, 4294967296},      // past the unsigned 32-bit limit
        {2126, 2, 6, 6, 28, 15, 4926032895},      // the last receiver time
        {9999, 12, 31, 23, 59, 59, 253402300799}, // the last time at all
    };
    for (const Case_t& c : cases) {
        const glo::Time_t time(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(time.Seconds(), c.seconds) << c.year;
        ExpectFieldsLikeGmtime(time.ToUtc(), c.seconds);
    }
}

TEST(Time, CalendarMatchesReferenceAcrossCenturies)
{
    // Steps of a prime number of seconds cross every kind of month and leap-year boundary.
    for (std::int64_t seconds = 0; seconds < 8'000'000'000; seconds += 7'777'777)
        ExpectFieldsLikeGmtime(glo::Time_t::FromSeconds(seconds).ToUtc(), seconds);
}

TEST(Time, ZoneOffsetsMoveTheFields)
{
    const glo::Time_t utc(2005, 3, 16, 13, 23, 42);
    const glo::Time_t ahead(2005, 3, 16, 13, 23, 42, glo::TimeSpan_t(3600));
    // Difference(a, b) is a minus b, so the zoned instant is 3600 seconds before the UTC one.
    EXPECT_EQ(glo::Time_t::Difference(utc, ahead).Seconds(), 3600.0) << "fields an hour ahead of UTC are an hour earlier";

    // The offset is -18003.75 seconds. Taking 18003 whole seconds from 13:23:42 gives 08:23:39, so
    // the 0.75 s fraction does not move the second.
    const glo::CalendarFields_t moved = utc.ToZoneFields(glo::TimeSpan_t(-5 * 3600.75));
    EXPECT_EQ(moved.hour, 8);
    EXPECT_EQ(moved.minute, 23);
    EXPECT_EQ(moved.second, 39);
    // Moving the first instant west lands in 1969.
    ExpectFieldsLikeGmtime(glo::Time_t::FromSeconds(0).ToZoneFields(glo::TimeSpan_t(-3600)), -3600);
    // Moving the last receiver time east goes past it.
    ExpectFieldsLikeGmtime(glo::Time_t::FromReceiverTime(0xFFFFFFFF).ToZoneFields(glo::TimeSpan_t(50400)),
                           4926032895 + 50400);
}

TEST(Time, EveryReceiverTimeConverts)
{
    for (const std::uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        const glo::Time_t time = glo::Time_t::FromReceiverTime(value);
        // Receiver time counts seconds from 631065600, the 1989 row above, so 0xFFFFFFFF lands on
        // 4926032895.
        EXPECT_EQ(time.Seconds(), 631065600 + static_cast<std::int64_t>(value));
        EXPECT_EQ(time.ToReceiverTime(), value);
        EXPECT_NO_THROW(time.ToUtc());
    }
    // One second either side of the receiver range fails at the same range check.
    ExpectOutOfRange([] { glo::Time_t::FromSeconds(631065599).ToReceiverTime(); }, 62);
    ExpectOutOfRange([] { glo::Time_t::FromSeconds(4926032896).ToReceiverTime(); }, 62);
}

TEST(Time, TimesBefore1970AreOutOfRange)
{
    ExpectOutOfRange([] { glo::Time_t(1969, 12, 31, 23, 59, 59); }, 62);
    // The fields are an hour ahead of UTC, so the instant is 23:30 on the last day of 1969.
    ExpectOutOfRange([] { glo::Time_t(1970, 1, 1, 0, 30, 0, glo::TimeSpan_t(3600)); }, 62);
    ExpectOutOfRange([] { glo::Time_t::FromSeconds(-1); }, 62);
    ExpectOutOfRange([] { glo::Time_t(10000, 1, 1, 0, 0, 0); }, 62);
}

TEST(Time, AddRoundsHalfAwayAndChecksTheRange)
{
    glo::Time_t time = glo::Time_t::FromSeconds(100);
    // Half a second rounds away from zero, up to 101 here and back down to 100 next.
    time.Add(glo::TimeSpan_t(0.5));
    EXPECT_EQ(time.Seconds(), 101);
    time.Add(glo::TimeSpan_t(-0.5));
    EXPECT_EQ(time.Seconds(), 100);
    // One day, two hours, three minutes and 4.4 seconds is 86400 + 7200 + 180 + 4.4 = 93784.4,
    // which rounds to 93784.
    time.Add(glo::TimeSpan_t(1, 2, 3, 4.4));
    EXPECT_EQ(time.Seconds(), 100 + 93784);

    glo::Time_t early = glo::Time_t::FromSeconds(10);
    // The result would be -1 and is refused at a different throw site from the huge span below.
    ExpectOutOfRange([&] { early.Add(glo::TimeSpan_t(-11)); }, 130);
    EXPECT_EQ(early.Seconds(), 10) << "a failed Add leaves the time";
    ExpectOutOfRange([&] { early.Add(glo::TimeSpan_t(1e300)); }, 141);

    // Past 2038 is fine.
    glo::Time_t late(2038, 1, 19, 3, 14, 7);
    late.Add(glo::TimeSpan_t(1));
    EXPECT_EQ(late.Seconds(), 2147483648);
}

TEST(Time, RoundHalfAway)
{
    const std::pair<double, double> cases[] = {{2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.49, 0}, {1.5, 2}, {-1.6, -2}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(glo::RoundHalfAway(value), rounded) << value;
}

TEST(Time, NowIsInRange)
{
    const glo::Time_t now;
    // The fixed bound only shows that the default constructor read the clock rather than leaving
    // zero.
    EXPECT_GT(now.Seconds(), 1600000000);
    EXPECT_NO_THROW(now.ToUtc());
}

TEST(Units, Constants)
{
    // The mile-to-fathom ratio must match within a few units in the last place, while the other
    // two products allow a fixed tolerance.
    EXPECT_DOUBLE_EQ(glo::MetresPerMile / glo::MetresPerFathom, 880.0);
    EXPECT_NEAR(glo::FeetPerNauticalMile * 0.3048, 1852.0, 1e-9);
    EXPECT_NEAR(glo::DegreesPerRadian * 3.14159265358979323846, 180.0, 1e-12);
}

} // namespace
