#include "geo/GEO_Course.h"

#include <cmath>

#include <gtest/gtest.h>

#include "geo/GEO_Constants.h"
#include "tests/geo/GEO_TestUtil.h"

namespace {

using geo::Course_t;
using geo::Position_t;
using geo::Segment_t;
using geo::test::Alt;
using geo::test::Deg;

struct BearingCase {
    const char* name;
    Position_t from, to;
    double bearing;
    double tolerance;
};

class CourseBearing : public testing::TestWithParam<BearingCase> {};

TEST_P(CourseBearing, InitialBearing)
{
    const Course_t course(Segment_t(GetParam().from, GetParam().to));
    EXPECT_NEAR(course.GetBearing(), GetParam().bearing, GetParam().tolerance);
    EXPECT_GE(course.GetBearing(), 0.0);
    EXPECT_LT(course.GetBearing(), 360.0);
}

INSTANTIATE_TEST_SUITE_P(
    Course, CourseBearing,
    testing::Values(
        // With the shortened pi, due east along the equator lands one unit in the
        // last place above 90.
        BearingCase{"EastAlongEquator", Position_t(0, 0), Position_t(0, Deg(1)), 90.0000000000001, 1e-13},
        BearingCase{"West", Position_t(0, 0), Position_t(0, Deg(-1)), 270.0, 1e-12},
        BearingCase{"North", Position_t(0, 0), Position_t(Deg(1), 0), 0.0, 1e-12},
        BearingCase{"South", Position_t(0, 0), Position_t(Deg(-1), 0), 180.0, 1e-12},
        BearingCase{"EastAcross180", Position_t(0, Deg(179.5)), Position_t(0, Deg(-179.5)), 90.0, 1e-9},
        BearingCase{"NorthEastAt45", Position_t(Deg(45), 0), Position_t(Deg(45.001), Deg(0.001 * std::sqrt(2.0))),
                    45.0, 0.1},
        // At a pole the frame is fixed: north points along +y, east along +x.
        BearingCase{"FromNorthPoleTowards90East", Position_t(0x40000000, 0), Position_t(Deg(80), Deg(90)), 0.0, 1e-9},
        BearingCase{"FromNorthPoleTowards0", Position_t(0x40000000, Deg(30)), Position_t(Deg(80), 0), 90.0, 1e-9},
        BearingCase{"CoincidentPoints", Position_t(Deg(12), Deg(34)), Position_t(Deg(12), Deg(34)), 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Course, IdenticalPositionsHaveZeroDistanceAndBearing)
{
    const Position_t p(Deg(-33.9), Deg(18.4), Alt(20.0));
    const Course_t course(Segment_t(p, p));
    EXPECT_EQ(course.GetDistance(), 0.0);
    EXPECT_EQ(course.GetBearing(), 0.0);
    EXPECT_EQ(course.GetOrigin().GetLatitude(), p.GetLatitude());
    EXPECT_EQ(course.GetOrigin().GetAltitude().Get(), 20.0);
}

TEST(Course, DistanceAlongEquatorIsTheArcOnTheRadius)
{
    // No correction on the equator: both latitude sines are 0.
    const Course_t course(Segment_t(Position_t(0, 0), Position_t(0, Deg(90))));
    EXPECT_NEAR(course.GetDistance(), 6378137.0 * 3.14159265358979 / 2, 1e-6);
}

TEST(Course, EllipsoidCorrection)
{
    // Below the threshold sine of the central angle there is none.
    const double tenKm = 10000.0 / geo::EquatorialRadius;
    EXPECT_EQ(geo::EllipsoidCorrection(0.7, 0.7001, tenKm), 0.0);
    EXPECT_EQ(geo::EllipsoidCorrection(0.7, 0.7, 0.00290435536), 0.0);
    // On the equator there is none at any distance.
    EXPECT_EQ(geo::EllipsoidCorrection(0.0, 0.0, 1.0), 0.0);
    // Symmetric in the two latitudes.
    EXPECT_DOUBLE_EQ(geo::EllipsoidCorrection(0.3, 0.8, 0.5), geo::EllipsoidCorrection(0.8, 0.3, 0.5));

    // 100 km northward along a meridian from 45 degrees north comes out about 160 m shorter.
    Position_t from(Deg(45), 0);
    Position_t to(0, 0);
    to.SetLatitudeRadians(45 * 3.14159265358979 / 180 + 100000.0 / geo::EquatorialRadius);
    const double sphere = std::acos(geo::Dot(geo::ToUnitVector(from), geo::ToUnitVector(to))) * geo::EquatorialRadius;
    const Course_t course(Segment_t(from, to));
    EXPECT_NEAR(sphere - course.GetDistance(), 160.0, 1.0);
    EXPECT_NEAR(course.GetBearing(), 0.0, 1e-9);

    // Points 10 km apart get no correction.
    Position_t near(0, 0);
    near.SetLatitudeRadians(45 * 3.14159265358979 / 180 + tenKm);
    EXPECT_NEAR(Course_t(Segment_t(from, near)).GetDistance(), 10000.0, 0.01);
}

TEST(GreatCirclePoints, FiftyKilometresGiveTwoPointsInBetween)
{
    Position_t to(0, 0, Alt(250.0));
    to.SetLongitudeRadians(50000.0 / geo::EquatorialRadius);
    const Position_t from(0, 0, Alt(100.0));
    const auto points = geo::GreatCirclePoints(Segment_t(from, to));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points.front().GetAltitude().Get(), 100.0);
    EXPECT_EQ(points.back().GetLongitude(), to.GetLongitude());
    EXPECT_EQ(points.back().GetAltitude().Get(), 250.0);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        EXPECT_FALSE(points[i].GetAltitude().IsSet()) << i;
        EXPECT_EQ(points[i].GetLatitude(), 0) << i;
        EXPECT_NEAR(Course_t(Segment_t(points[i - 1], points[i])).GetDistance(), 18000.0, 0.1) << i;
    }
    EXPECT_NEAR(Course_t(Segment_t(points[2], points[3])).GetDistance(), 14000.0, 0.1);
}

TEST(GreatCirclePoints, StepsStayWithinEighteenKilometresOnLongArcs)
{
    const struct {
        const char* name;
        Position_t from, to;
    } cases[] = {
        {"London to New York", Position_t(Deg(51.5), Deg(-0.1)), Position_t(Deg(40.7), Deg(-74.0))},
        // Just far enough from antipodal to be cut: more than a thousand steps.
        {"Almost half the equator", Position_t(0, 0), Position_t(0, Deg(179.8))},
        {"Over the pole", Position_t(Deg(80), Deg(10)), Position_t(Deg(70), Deg(-170))},
    };
    for (const auto& c : cases) {
        const auto points = geo::GreatCirclePoints(Segment_t(c.from, c.to));
        const double arc = std::acos(geo::Dot(geo::ToUnitVector(c.from), geo::ToUnitVector(c.to)));
        EXPECT_EQ(points.size(), static_cast<std::size_t>(std::ceil(arc / geo::DensificationStep)) + 1) << c.name;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double step = std::acos(
                std::min(1.0, geo::Dot(geo::ToUnitVector(points[i - 1]), geo::ToUnitVector(points[i]))));
            // Rounding to whole semicircles moves each end by up to 7.3e-10 radians.
            EXPECT_LE(step, geo::DensificationStep + 1.5e-9) << c.name << " " << i;
        }
    }
}

TEST(GreatCirclePoints, ShortAndDegenerateSegments)
{
    // Equal ends: just the one position.
    const Position_t p(Deg(10), Deg(20), Alt(5.0));
    EXPECT_EQ(geo::GreatCirclePoints(Segment_t(p, p)).size(), 1u);
    // Same place, other altitude: both ends.
    const auto twoAltitudes = geo::GreatCirclePoints(Segment_t(p, Position_t(Deg(10), Deg(20), Alt(6.0))));
    ASSERT_EQ(twoAltitudes.size(), 2u);
    EXPECT_EQ(twoAltitudes[1].GetAltitude().Get(), 6.0);
    // Closer than one step: both ends.
    EXPECT_EQ(geo::GreatCirclePoints(Segment_t(p, Position_t(Deg(10.1), Deg(20)))).size(), 2u);
    // Antipodal ends: the sine test stops at once.
    const auto antipodal = geo::GreatCirclePoints(Segment_t(Position_t(0, 0), Position_t(0, INT32_MIN)));
    EXPECT_EQ(antipodal.size(), 2u);
    // Pole to pole.
    EXPECT_EQ(geo::GreatCirclePoints(Segment_t(Position_t(0x40000000, 0), Position_t(-0x40000000, 0))).size(), 2u);
}

} // namespace
