/*
 * Tests geo::Box_t, a latitude and longitude box with optional upper and lower altitudes.
 * Longitudes are 32-bit values that wrap, so a range is read eastward from west to east and may
 * cross the 180th meridian. Normalise turns a box into its shorter arc with north above south, and
 * Union and Extend join boxes the short way round. An empty box throws glo::OutOfRange_t from its
 * corner, altitude and size accessors.
 */
#include "geo/GEO_Box.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "glo/GLO_Exception.h"
#include "tests/geo/GEO_TestUtil.h"

namespace {

using geo::Box_t;
using geo::Position_t;
using geo::test::Alt;
using geo::test::Deg;

// These are the longitudes of a box covering the whole circle, one unit short of a full turn.
constexpr std::int32_t WholeWest = INT32_MIN;
constexpr std::int32_t WholeEast = INT32_MAX;

// A box from degrees: north, south, west, east (in reading order of a range).
Box_t Range(double north, double south, double west, double east,
            glo::Optional_t<double> upper = {}, glo::Optional_t<double> lower = {})
{
    // Box_t takes east before west, so the reading-order arguments are swapped here.
    return Box_t(Deg(north), Deg(south), Deg(east), Deg(west), upper, lower);
}

std::optional<double> Value(const glo::Optional_t<double>& o)
{
    // Turns the box's optional into std::optional so EXPECT_EQ can compare it with a number or
    // nullopt.
    return o.IsSet() ? std::optional<double>(o.Get()) : std::nullopt;
}

TEST(Box, DefaultIsEmptyAndEveryAccessorRefusesIt)
{
    const Box_t empty;
    EXPECT_TRUE(empty.IsEmpty());
    // An empty box holds no longitude and overlaps nothing, whichever side of the call it is on.
    EXPECT_FALSE(empty.ContainsLongitude(0));
    EXPECT_FALSE(empty.LongitudesOverlap(Range(10, 0, -180, 179)));
    EXPECT_FALSE(Range(10, 0, -180, 179).LongitudesOverlap(empty));

    const struct {
        const char* name;
        std::function<void(const Box_t&)> accessor;
        // Width shares GetWest's expected source position and Height shares MinAltitude's, so
        // their refusal comes from those accessors' checks.
        int line;
    } cases[] = {
        {"GetNorth", [](const Box_t& b) { b.GetNorth(); }, 188},
        {"GetSouth", [](const Box_t& b) { b.GetSouth(); }, 202},
        {"GetEast", [](const Box_t& b) { b.GetEast(); }, 216},
        {"GetWest", [](const Box_t& b) { b.GetWest(); }, 230},
        {"MaxAltitude", [](const Box_t& b) { b.MaxAltitude(); }, 244},
        {"MinAltitude", [](const Box_t& b) { b.MinAltitude(); }, 258},
        {"Width", [](const Box_t& b) { b.Width(); }, 230},
        {"Height", [](const Box_t& b) { b.Height(); }, 258},
    };
    for (const auto& c : cases) {
        try {
            c.accessor(empty);
            ADD_FAILURE() << c.name << ": no throw";
        } catch (const glo::OutOfRange_t& e) {
            EXPECT_STREQ(e.GetSourceFile(), "GEO_Box") << c.name;
            EXPECT_EQ(e.GetLine(), c.line) << c.name;
        }
    }
}

TEST(Box, CornerConstructorChecksLatitudesButDoesNotNormalise)
{
    // Only latitude is range-checked; the other corners below are kept as given, even with north
    // under south, east west of west and the lower altitude above the upper.
    EXPECT_THROW(Box_t(0x40000001, 0, 0, 0, {}, {}), glo::OutOfRange_t);
    const Box_t b(Deg(10), Deg(20), Deg(-10), Deg(10), Alt(1.0), Alt(5.0));
    EXPECT_EQ(b.GetNorth(), Deg(10));
    EXPECT_EQ(b.GetSouth(), Deg(20));
    EXPECT_EQ(b.GetEast(), Deg(-10));
    EXPECT_EQ(b.GetWest(), Deg(10));
    EXPECT_EQ(Value(b.MaxAltitude()), 1.0);
    EXPECT_EQ(Value(b.MinAltitude()), 5.0);
    // Height is MaxAltitude minus MinAltitude, 1 - 5 = -4 here, and unset when either altitude is
    // missing.
    EXPECT_EQ(Value(b.Height()), -4.0);
    EXPECT_EQ(Value(Range(1, 0, 0, 1, Alt(3.0)).Height()), std::nullopt);
}

TEST(Box, AcrossTheAntimeridian)
{
    const Box_t b = Range(10, -10, 170, -170);
    // The arc runs eastward from 170 to -170, 20 degrees; NEAR allows a difference of one unit.
    EXPECT_NEAR(static_cast<double>(b.Width()), static_cast<double>(Deg(20)), 1.0);
    const struct {
        double longitude;
        bool inside;
    } cases[] = {
        {180, true}, {-180, true}, {175, true}, {170, true}, {-170, true},
        {0, false}, {169.9, false}, {-169.9, false}, {90, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.ContainsLongitude(Deg(c.longitude)), c.inside) << c.longitude;
}

TEST(Box, SingleMeridianAndWholeCircle)
{
    // West equal to east is a zero-width box holding exactly that one longitude.
    const Box_t meridian = Range(1, 0, 45, 45);
    EXPECT_EQ(meridian.Width(), 0u);
    EXPECT_TRUE(meridian.ContainsLongitude(Deg(45)));
    EXPECT_FALSE(meridian.ContainsLongitude(Deg(45) + 1));
    EXPECT_FALSE(meridian.ContainsLongitude(Deg(45) - 1));

    const Box_t whole(1, 0, WholeEast, WholeWest, {}, {});
    // From INT32_MIN east to INT32_MAX is 0xFFFFFFFF units, and every longitude lies inside.
    EXPECT_EQ(whole.Width(), 0xFFFFFFFFu);
    for (std::int32_t l : {INT32_MIN, -1, 0, 1, INT32_MAX})
        EXPECT_TRUE(whole.ContainsLongitude(l)) << l;
}

TEST(Box, LongitudesOverlap)
{
    const Box_t a = Range(1, 0, 170, -170);
    EXPECT_TRUE(a.LongitudesOverlap(Range(50, 40, -175, 0)));
    EXPECT_TRUE(Range(50, 40, -175, 0).LongitudesOverlap(a));
    EXPECT_TRUE(a.LongitudesOverlap(Range(1, 0, 160, 20))); // its west lies inside the other
    EXPECT_TRUE(Range(1, 0, 175, 176).LongitudesOverlap(a)); // wholly inside
    // -160 eastward to 160 spans 320 degrees through 0 and stops short of a's 170 to -170, so
    // neither holds an end of the other.
    EXPECT_FALSE(a.LongitudesOverlap(Range(1, 0, -160, 160)));
}

struct NormaliseCase {
    const char* name;
    Box_t given;
    std::int32_t north, south, east, west;
    std::optional<double> upper, lower;
};

class BoxNormalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(BoxNormalise, Corners)
{
    const NormaliseCase& c = GetParam();
    Box_t b = c.given;
    b.Normalise();
    EXPECT_EQ(b.GetNorth(), c.north);
    EXPECT_EQ(b.GetSouth(), c.south);
    EXPECT_EQ(b.GetEast(), c.east);
    EXPECT_EQ(b.GetWest(), c.west);
    EXPECT_EQ(Value(b.MaxAltitude()), c.upper);
    EXPECT_EQ(Value(b.MinAltitude()), c.lower);
}

// Worked: west 170 and east -170 already span the 20 degrees eastward and stay; in the equal-arcs
// case east 180 is expected as INT32_MIN, where Deg(180) wraps; a lone altitude is dropped rather
// than used for both.
INSTANTIATE_TEST_SUITE_P(
    Box, BoxNormalise,
    testing::Values(
        // West 10 and east 350 (-10) degrees: the shorter arc is from -10 to 10.
        NormaliseCase{"TakesShorterArc", Range(5, 1, 10, -10), Deg(5), Deg(1), Deg(10), Deg(-10), {}, {}},
        NormaliseCase{"KeepsShortArcAcross180", Range(5, 1, 170, -170), Deg(5), Deg(1), Deg(-170), Deg(170), {}, {}},
        // Half a circle either way: the given order stays.
        NormaliseCase{"EqualArcsKeepOrder", Range(5, 1, 0, 180), Deg(5), Deg(1), INT32_MIN, 0, {}, {}},
        NormaliseCase{"SwapsLatitudes", Range(-30, 60, 0, 1), Deg(60), Deg(-30), Deg(1), 0, {}, {}},
        NormaliseCase{"SwapsAltitudes", Range(1, 0, 0, 1, Alt(-5.0), Alt(100.0)), Deg(1), 0, Deg(1), 0, 100.0, -5.0},
        NormaliseCase{"DropsLoneUpperAltitude", Range(1, 0, 0, 1, Alt(7.0)), Deg(1), 0, Deg(1), 0, {}, {}},
        NormaliseCase{"DropsLoneLowerAltitude", Range(1, 0, 0, 1, {}, Alt(7.0)), Deg(1), 0, Deg(1), 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Box, NormaliseLeavesEmptyBoxAlone)
{
    Box_t b;
    b.Normalise();
    // Normalise has no corners to reorder here and leaves the box empty.
    EXPECT_TRUE(b.IsEmpty());
}

TEST(Box, FromCornersTakesFromAsNorthEastThenNormalises)
{
    // The from point gives north 10 and east 20, and the to point gives south 30 and west 5;
    // Normalise then swaps the latitudes to 30 over 10 and the altitudes to 9 over 3, while the
    // 15-degree arc from 5 to 20 stays.
    const Box_t b = Box_t::FromCorners(geo::Segment_t(Position_t(Deg(10), Deg(20), Alt(3.0)),
                                                      Position_t(Deg(30), Deg(5), Alt(9.0))));
    EXPECT_EQ(b.GetNorth(), Deg(30));
    EXPECT_EQ(b.GetSouth(), Deg(10));
    EXPECT_EQ(b.GetEast(), Deg(20));
    EXPECT_EQ(b.GetWest(), Deg(5));
    EXPECT_EQ(Value(b.MaxAltitude()), 9.0);
    EXPECT_EQ(Value(b.MinAltitude()), 3.0);

    // A step eastward across the 180th meridian gives the short box over it.
    const Box_t across = Box_t::FromCorners(geo::Segment_t(Position_t(0, Deg(179)), Position_t(0, Deg(-179))));
    // Taken as given, west -179 to east 179 spans 358 degrees, so Normalise swaps it to the
    // 2-degree arc.
    EXPECT_EQ(across.GetWest(), Deg(179));
    EXPECT_EQ(across.GetEast(), Deg(-179));
}

struct UnionCase {
    const char* name;
    Box_t a, b;
    std::int32_t north, south, east, west;
    std::optional<double> upper, lower;
};

class BoxUnion : public testing::TestWithParam<UnionCase> {};

TEST_P(BoxUnion, Corners)
{
    const UnionCase& c = GetParam();
    const Box_t u = Box_t::Union(c.a, c.b);
    ASSERT_FALSE(u.IsEmpty());
    EXPECT_EQ(u.GetNorth(), c.north);
    EXPECT_EQ(u.GetSouth(), c.south);
    EXPECT_EQ(u.GetEast(), c.east);
    EXPECT_EQ(u.GetWest(), c.west);
    EXPECT_EQ(Value(u.MaxAltitude()), c.upper);
    EXPECT_EQ(Value(u.MinAltitude()), c.lower);

    // Extend is the union in place.
    Box_t extended = c.a;
    // Only the longitudes of the extended box are compared with the union.
    extended.Extend(c.b);
    EXPECT_EQ(extended.GetEast(), c.east);
    EXPECT_EQ(extended.GetWest(), c.west);
}

// Worked: 170..175 and -175..-170 joined across 180 span 20 degrees and 350 the other way, so the
// union runs from 170 to -170; 10..20 and -20..-10 join through 0, from -20 to 20; a box with no
// altitudes adds none and leaves the other's.
INSTANTIATE_TEST_SUITE_P(
    Box, BoxUnion,
    testing::Values(
        // Disjoint ranges are joined the short way, across the 180th meridian.
        UnionCase{"DisjointAcross180", Range(10, 5, 170, 175), Range(-5, -10, -175, -170),
                  Deg(10), Deg(-10), Deg(-170), Deg(170), {}, {}},
        UnionCase{"DisjointAcross180Swapped", Range(-5, -10, -175, -170), Range(10, 5, 170, 175),
                  Deg(10), Deg(-10), Deg(-170), Deg(170), {}, {}},
        UnionCase{"DisjointNearZero", Range(1, 0, 10, 20), Range(1, 0, -20, -10),
                  Deg(1), 0, Deg(20), Deg(-20), {}, {}},
        UnionCase{"Overlapping", Range(1, 0, 0, 10), Range(2, 0, 5, 20), Deg(2), 0, Deg(20), 0, {}, {}},
        UnionCase{"OverlappingAcross180", Range(1, 0, 160, -170), Range(1, 0, 175, -150),
                  Deg(1), 0, Deg(-150), Deg(160), {}, {}},
        UnionCase{"SecondInsideFirst", Range(1, 0, 0, 20), Range(1, 0, 5, 10), Deg(1), 0, Deg(20), 0, {}, {}},
        UnionCase{"FirstInsideSecond", Range(1, 0, 5, 10), Range(1, 0, 0, 20), Deg(1), 0, Deg(20), 0, {}, {}},
        UnionCase{"SameRange", Range(1, 0, 30, 40), Range(3, 2, 30, 40), Deg(3), 0, Deg(40), Deg(30), {}, {}},
        UnionCase{"SameMeridian", Range(1, 0, 30, 30), Range(1, 0, 30, 30), Deg(1), 0, Deg(30), Deg(30), {}, {}},
        // Each covers the other's ends: together they go all the way round.
        UnionCase{"CoverEachOther", Range(1, 0, 0, -90), Range(1, 0, 180, 90), Deg(1), 0, WholeEast, WholeWest, {}, {}},
        UnionCase{"AltitudesMerged", Range(1, 0, 0, 1, Alt(10.0), Alt(2.0)), Range(1, 0, 0, 1, Alt(5.0), Alt(-3.0)),
                  Deg(1), 0, Deg(1), 0, 10.0, -3.0},
        UnionCase{"AltitudesOfOneBox", Range(1, 0, 0, 1), Range(1, 0, 0, 1, Alt(5.0), Alt(-3.0)),
                  Deg(1), 0, Deg(1), 0, 5.0, -3.0},
        UnionCase{"WithEmptyKeepsAltitudes", Range(8, 7, 3, 4, Alt(5.0), Alt(1.0)), Box_t(),
                  Deg(8), Deg(7), Deg(4), Deg(3), 5.0, 1.0},
        UnionCase{"EmptyWithBox", Box_t(), Range(8, 7, 3, 4, Alt(5.0), Alt(1.0)),
                  Deg(8), Deg(7), Deg(4), Deg(3), 5.0, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Box, UnionOfTwoEmptyBoxesIsEmpty)
{
    EXPECT_TRUE(Box_t::Union(Box_t(), Box_t()).IsEmpty());
}

} // namespace
