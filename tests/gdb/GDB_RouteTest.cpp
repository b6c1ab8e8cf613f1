/*
 * Checks how a path leg bounds its points and how a route pairs each waypoint with the leg that
 * leads on to the next one. Deg turns degrees into the 32-bit angle these types store. Leg and Wpt
 * build a leg or a waypoint key from plain values. The tests look at leg defaults, boxes across
 * the 180th meridian, how AppendWaypoint hands each leg back to the point before it, and route
 * copy, assignment and Clear.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "gdb/GDB_Route.h"

namespace {

// Scales so that 180 degrees is 2^31, so Deg(90) is 0x40000000 and Deg(-2) comes out negative. The
// value is rounded to 64 bits, cut to 32 and read as signed, so Deg(180) wraps to the lowest
// int32, the same angle as -180.
std::int32_t Deg(double degrees)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(
        std::llround(degrees * 2147483648.0 / 180.0))));
}

gdb::Path_t Leg(std::vector<geo::Position_t> points)
{
    gdb::Path_t leg;
    leg.SetPoints(points);
    return leg;
}

gdb::WaypointId_t Wpt(const char* name)
{
    gdb::WaypointId_t key;
    key.SetName(name);
    return key;
}

TEST(Path, Defaults)
{
    const gdb::Path_t leg;
    EXPECT_EQ(leg.GetIdent(), "");
    EXPECT_EQ(leg.GetType(), 3u);
    EXPECT_EQ(leg.GetLinkWord1(), 0xFFFFFFFFu);
    // A default leg carries the shared default subclass bytes and not its own.
    EXPECT_EQ(leg.GetSubclassBytes(), gdb::DefaultSubclass());
    EXPECT_EQ(leg.GetLinkWord2(), 0u);
    EXPECT_EQ(leg.GetLinkCode(), 0u);
    EXPECT_EQ(leg.GetDirection(), 0u);
    EXPECT_TRUE(leg.GetPoints().empty());
    EXPECT_TRUE(leg.GetBox().IsEmpty());
}

TEST(Path, SetPointsBoundsEachStep)
{
    // Eastward across the 180th meridian: the box is the 3-degree strip over it, not
    // the 357 degrees the other way round.
    const gdb::Path_t across = Leg({geo::Position_t(Deg(1), Deg(179)), geo::Position_t(Deg(-2), Deg(-179)),
                                    geo::Position_t(Deg(0.5), Deg(-178))});
    const geo::Box_t box = across.GetBox();
    EXPECT_EQ(box.GetWest(), Deg(179));
    EXPECT_EQ(box.GetEast(), Deg(-178));
    EXPECT_EQ(box.GetNorth(), Deg(1));
    EXPECT_EQ(box.GetSouth(), Deg(-2));
    EXPECT_EQ(across.GetPoints().size(), 3u);

    // One position: a box of that single position.
    const gdb::Path_t one = Leg({geo::Position_t(Deg(5), Deg(6))});
    EXPECT_EQ(one.GetBox().GetNorth(), Deg(5));
    EXPECT_EQ(one.GetBox().GetSouth(), Deg(5));
    // A single position gives a box of zero width whose north and south are that latitude.
    EXPECT_EQ(one.GetBox().Width(), 0u);

    // New points replace the old ones and their box.
    gdb::Path_t leg = across;
    // An empty list clears both the points and the box, so a box left over from the earlier points
    // would fail here.
    leg.SetPoints({});
    EXPECT_TRUE(leg.GetPoints().empty());
    EXPECT_TRUE(leg.GetBox().IsEmpty());
}

TEST(Route, AppendWaypointMovesTheLegToThePreviousPoint)
{
    gdb::Route_t route;
    // On the first append there is no earlier point to take this leg, so it is dropped and the
    // route's bounds stay empty.
    route.AppendWaypoint(Wpt("A"), Leg({geo::Position_t(0, 0), geo::Position_t(Deg(1), Deg(1))}));
    // The first point takes a default leg; the given one has nowhere to go.
    ASSERT_EQ(route.GetPoints().size(), 1u);
    EXPECT_TRUE(route.GetPoints().front().GetLeg().GetPoints().empty());
    EXPECT_TRUE(route.GetBounds().IsEmpty());

    const gdb::Path_t ab = Leg({geo::Position_t(0, 0), geo::Position_t(Deg(1), Deg(2))});
    // B's leg goes to A, the point before it, and B, now last, holds an empty leg until another
    // point follows. The bounds come from the legs, so they span 0 to 1 north and 0 to 2 east.
    route.AppendWaypoint(Wpt("B"), ab);
    ASSERT_EQ(route.GetPoints().size(), 2u);
    EXPECT_EQ(route.GetPoints().front().GetWaypoint().GetName().GetText(), "A");
    EXPECT_EQ(route.GetPoints().front().GetLeg().GetPoints().size(), 2u);
    EXPECT_EQ(route.GetPoints().back().GetWaypoint().GetName().GetText(), "B");
    EXPECT_TRUE(route.GetPoints().back().GetLeg().GetPoints().empty());
    EXPECT_EQ(route.GetBounds().GetNorth(), Deg(1));
    EXPECT_EQ(route.GetBounds().GetEast(), Deg(2));
    EXPECT_EQ(route.GetBounds().GetWest(), 0);

    // C's leg is given to B and the bounds grow to the union of both legs: south moves to -3 and
    // east to 4, while north and west stay as A's leg set them.
    route.AppendWaypoint(Wpt("C"), Leg({geo::Position_t(Deg(1), Deg(2)), geo::Position_t(Deg(-3), Deg(4))}));
    EXPECT_EQ(route.GetBounds().GetNorth(), Deg(1));
    EXPECT_EQ(route.GetBounds().GetSouth(), Deg(-3));
    EXPECT_EQ(route.GetBounds().GetWest(), 0);
    EXPECT_EQ(route.GetBounds().GetEast(), Deg(4));
}

TEST(Route, LegsWithoutPointsGiveEmptyBounds)
{
    gdb::Route_t route;
    for (const char* name : {"A", "B", "C"})
        route.AppendWaypoint(Wpt(name), gdb::Path_t());
    EXPECT_EQ(route.GetPoints().size(), 3u);
    EXPECT_TRUE(route.GetBounds().IsEmpty());
}

TEST(Route, AssignmentAndClear)
{
    gdb::Route_t route;
    route.SetComment("scenic");
    route.AppendWaypoint(Wpt("A"), gdb::Path_t());
    route.AppendWaypoint(Wpt("B"), Leg({geo::Position_t(0, 0), geo::Position_t(10, 10)}));

    const gdb::Route_t& self = route;
    // Self-assignment through a reference must leave both points in place.
    route = self;
    EXPECT_EQ(route.GetPoints().size(), 2u);

    gdb::Route_t other;
    other.AppendWaypoint(Wpt("X"), gdb::Path_t());
    other.AppendWaypoint(Wpt("Y"), gdb::Path_t());
    other.AppendWaypoint(Wpt("Z"), gdb::Path_t());
    // Assigning a shorter route replaces all three old points instead of overwriting only the
    // first two. It also carries over the comment and the bounds.
    other = route;
    ASSERT_EQ(other.GetPoints().size(), 2u);
    EXPECT_EQ(other.GetPoints().front().GetWaypoint().GetName().GetText(), "A");
    EXPECT_EQ(other.GetComment(), "scenic");
    EXPECT_FALSE(other.GetBounds().IsEmpty());

    // Clearing the copy leaves the source with its two points, so the two routes do not share
    // their point lists.
    other.Clear();
    EXPECT_TRUE(other.GetPoints().empty());
    EXPECT_EQ(route.GetPoints().size(), 2u);
}

TEST(RouteId, DefaultsAndCopy)
{
    const gdb::RouteId_t id;
    EXPECT_EQ(id.GetName().GetText(), "");
    // A default key has automatic name 1, while the named key below passes 0.
    EXPECT_EQ(id.GetAutomaticName(), 1);
    const gdb::RouteId_t named("Way home  ", 0);
    const gdb::RouteId_t copy(named);
    // The trailing spaces are dropped from the name, and the copy keeps both the trimmed name and
    // the 0.
    EXPECT_EQ(copy.GetName().GetText(), "Way home");
    EXPECT_EQ(copy.GetAutomaticName(), 0);
}

} // namespace
