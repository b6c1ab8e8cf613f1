/*
 * These tests cover Position_t. Latitude is held in semicircles and must lie within the two poles,
 * both included, while every longitude is valid. A value out of range, or a radian value that is
 * not finite, throws glo::OutOfRange_t naming "GEO_Position" and leaves the position as it was.
 * The tests also cover rounding and wrapping of radians to semicircles, the round trip through
 * unit vectors, and the local north/east frame, including its fixed form at a pole.
 */
#include "geo/GEO_Position.h"

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "tests/geo/GEO_TestUtil.h"
#include "glo/GLO_Exception.h"

namespace {

using geo::Position_t;
using geo::test::Alt;

// The poles in semicircles: Deg maps 180 degrees to 2^31, so 90 degrees is 2^30, which is
// 0x40000000.
constexpr std::int32_t North = 0x40000000;
constexpr std::int32_t South = -0x40000000;

TEST(Position, LatitudeLimitsAreInclusive)
{
    EXPECT_EQ(Position_t(North, 5).GetLatitude(), North);
    EXPECT_EQ(Position_t(South, 5, Alt(12.5)).GetLatitude(), South);
    Position_t p;
    p.SetLatitude(North);
    EXPECT_EQ(p.GetLatitude(), North);
    // Every longitude is valid.
    p.SetLongitude(INT32_MIN);
    EXPECT_EQ(p.GetLongitude(), INT32_MIN);
}

// Each case wraps one throwing call in a std::function, so constructors, setters and radian
// setters share one test body; line is the line the exception must report.
struct OutOfRangeCase {
    const char* name;
    std::function<void()> action;
    int line;
};

class LatitudeOutOfRange : public testing::TestWithParam<OutOfRangeCase> {};

// Only OutOfRange_t is caught: any other exception escapes and fails the test, and a call that
// returns normally reaches FAIL.
TEST_P(LatitudeOutOfRange, RaisesWithSourceAndLine)
{
    try {
        GetParam().action();
        FAIL() << "no throw";
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "GEO_Position");
        EXPECT_EQ(e.GetLine(), GetParam().line);
    }
}

// The expected lines split into three groups: the constructors share one check, SetLatitude
// another, and the radian setters a third. NAN and INFINITY hit that third check just as 1.6 does,
// since 1.6 is above pi/2 (about 1.5708). This holds even for longitude, where every finite value
// would wrap.
INSTANTIATE_TEST_SUITE_P(
    Position, LatitudeOutOfRange,
    testing::Values(
        OutOfRangeCase{"ConstructorAboveNorth", [] { Position_t(North + 1, 0); }, 62},
        OutOfRangeCase{"ConstructorBelowSouth", [] { Position_t(South - 1, 0); }, 62},
        OutOfRangeCase{"ConstructorWithAltitude", [] { Position_t(INT32_MAX, 0, Alt(1.0)); }, 62},
        OutOfRangeCase{"Setter", [] { Position_t().SetLatitude(North + 1); }, 129},
        OutOfRangeCase{"Radians", [] { Position_t().SetLatitudeRadians(1.6); }, 74},
        OutOfRangeCase{"RadiansNotFinite", [] { Position_t().SetLatitudeRadians(NAN); }, 74},
        OutOfRangeCase{"LongitudeRadiansNotFinite", [] { Position_t().SetLongitudeRadians(INFINITY); }, 74}),
    [](const auto& info) { return std::string(info.param.name); });

// Both setters must check before storing anything: neither coordinate nor the altitude may change
// after a throw.
TEST(Position, FailedSetLeavesPositionUnchanged)
{
    Position_t p(1000, 2000, Alt(3.0));
    EXPECT_THROW(p.SetLatitude(North + 1), glo::OutOfRange_t);
    EXPECT_THROW(p.SetLatitudeRadians(-1.6), glo::OutOfRange_t);
    EXPECT_EQ(p.GetLatitude(), 1000);
    EXPECT_EQ(p.GetLongitude(), 2000);
    EXPECT_EQ(p.GetAltitude().Get(), 3.0);
}

// The copy keeps its own altitude. Assigning a position built without an altitude clears it
// instead of keeping the old value.
TEST(Position, CopyOwnsItsAltitude)
{
    Position_t a(1, 2, Alt(7.0));
    Position_t b(a);
    a.SetAltitude(Alt(8.0));
    EXPECT_EQ(b.GetAltitude().Get(), 7.0);
    b = Position_t(3, 4);
    EXPECT_FALSE(b.GetAltitude().IsSet());
    EXPECT_EQ(a.GetAltitude().Get(), 8.0);
}

struct RadiansCase {
    const char* name;
    double radians;
    std::int32_t semicircles;
};

class RadiansToSemicircles : public testing::TestWithParam<RadiansCase> {};

// Worked case: 3*pi/2 wraps to -pi/2 and gives -0x40000000. A value just under pi rounds to 2^31,
// which does not fit and comes out as INT32_MIN, the same meridian as -pi, with either value of
// pi.
TEST_P(RadiansToSemicircles, RoundsAndWraps)
{
    EXPECT_EQ(geo::RadiansToSemicircles(GetParam().radians), GetParam().semicircles);
}

INSTANTIATE_TEST_SUITE_P(
    Position, RadiansToSemicircles,
    testing::Values(
        RadiansCase{"Zero", 0.0, 0},
        // Just short of pi rounds to 2^31, which is stored as -2^31: the same meridian.
        RadiansCase{"JustBelowPi", 3.14159265358979 - 1e-12, INT32_MIN},
        RadiansCase{"JustBelowFullPi", M_PI - 1e-12, INT32_MIN},
        RadiansCase{"MinusPi", -3.14159265358979, INT32_MIN},
        RadiansCase{"HalfPi", 3.14159265358979 / 2, 0x40000000},
        RadiansCase{"MinusHalfPi", -3.14159265358979 / 2, -0x40000000},
        // Angles beyond a turn are brought back into [-pi, pi).
        RadiansCase{"ThreeHalfPi", 3 * 3.14159265358979 / 2, -0x40000000},
        RadiansCase{"MinusFiveHalfPi", -5 * 3.14159265358979 / 2, -0x40000000},
        // Halves round away from zero.
        RadiansCase{"PositiveHalf", 2.5 / 683565275.5764323, 3},
        RadiansCase{"NegativeHalf", -2.5 / 683565275.5764323, -3}),
    [](const auto& info) { return std::string(info.param.name); });

// The latitude may come back one semicircle off from rounding. The longitude must be exact except
// at the two poles, and both the INT32_MIN and 2000000000 longitudes are included.
TEST(Position, UnitVectorRoundTrip)
{
    const Position_t cases[] = {
        {0, 0}, {0x40000000, 12345}, {-0x40000000, -7}, {123456789, INT32_MIN}, {-98765432, 2000000000},
    };
    for (const Position_t& p : cases) {
        const geo::Vector_t v = geo::ToUnitVector(p);
        EXPECT_NEAR(geo::Dot(v, v), 1.0, 1e-15);
        const Position_t back = geo::FromUnitVector(v, Alt(42.0));
        EXPECT_NEAR(back.GetLatitude(), p.GetLatitude(), 1) << p.GetLatitude();
        if (std::abs(p.GetLatitude()) != 0x40000000) { // the longitude of a pole is arbitrary
            EXPECT_EQ(back.GetLongitude(), p.GetLongitude()) << p.GetLatitude();
        }
        EXPECT_EQ(back.GetAltitude().Get(), 42.0);
    }
    // Longitude 0x40000000 is 90 degrees east and lies on +y. Here x gets the looser 1e-14 because
    // the cosine of pi/2 is not exactly zero in doubles.
    const geo::Vector_t east = geo::ToUnitVector(Position_t(0, 0x40000000));
    EXPECT_NEAR(east.x, 0.0, 1e-14);
    EXPECT_NEAR(east.y, 1.0, 1e-15);
    EXPECT_NEAR(east.z, 0.0, 1e-15);
}

// LocalFrame takes a unit vector and returns the north and east directions at that point.
TEST(Position, LocalFrame)
{
    // At latitude 0 / longitude 0 north is +z and east is +y.
    const geo::LocalFrame_t origin = geo::LocalFrame({1.0, 0.0, 0.0});
    EXPECT_DOUBLE_EQ(origin.north.z, 1.0);
    EXPECT_DOUBLE_EQ(origin.east.y, 1.0);
    // Within a millimetre of a pole the frame is fixed.
    const geo::LocalFrame_t pole = geo::LocalFrame({0.0, 0.0, 1.0});
    EXPECT_EQ(pole.east.x, 1.0);
    EXPECT_EQ(pole.north.y, 1.0);
    EXPECT_EQ(pole.north.z, 0.0);
    // A rounding excess of z does not give a NaN.
    const geo::LocalFrame_t over = geo::LocalFrame({0.0, 0.0, 1.0000000000000002});
    EXPECT_FALSE(std::isnan(over.north.y));
}

} // namespace
