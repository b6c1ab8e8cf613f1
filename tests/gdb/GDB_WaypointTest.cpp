/*
 * Checks a waypoint's defaults, the order of its long constructor's arguments, how its comment is
 * trimmed, which fields equality compares, and that copies do not share state. Sample gives every
 * field a value unlike its default, so each case below can change just one field and see the
 * effect.
 */
#include <functional>

#include <gtest/gtest.h>

#include "gdb/GDB_Waypoint.h"

namespace {

using gdb::Waypoint_t;

// Wraps a value as a set optional, for the constructor's optional arguments and setters.
glo::Optional_t<double> Opt(double value) { return glo::Optional_t<double>(value); }

Waypoint_t Sample()
{
    // The arguments follow constructor order: position with altitude 12, comment, proximity 50,
    // display mode 2, colour 3, symbol 4, city, state, facility, subclass byte 5, depth 6,
    // address, cross road, estimated time 7 and extra text 2. The comment loses its trailing
    // spaces.
    Waypoint_t w(geo::Position_t(100, 200, Opt(12.0)), "comment  ", Opt(50.0), 2, 3, 4, "city", "state",
                 "facility", 5, Opt(6.0), "address", "cross", 7.0, "extra2");
    // Temperature, time, categories and extra text 1 are not constructor arguments, so they are
    // set afterwards.
    w.SetTemperature(Opt(21.5));
    w.SetTime(glo::Time_t::FromSeconds(1000000));
    w.SetCategories(0x8001);
    w.SetExtraText1("extra1");
    return w;
}

TEST(Waypoint, DefaultWaypoint)
{
    const Waypoint_t w;
    EXPECT_EQ(w.GetPosition().GetLatitude(), 0);
    EXPECT_EQ(w.GetPosition().GetLongitude(), 0);
    EXPECT_FALSE(w.GetPosition().GetAltitude().IsSet());
    EXPECT_EQ(w.GetComment(), "");
    EXPECT_FALSE(w.GetProximityDistance().IsSet());
    EXPECT_EQ(w.GetDisplayMode(), 1u);
    EXPECT_EQ(w.GetColor(), 0u);
    EXPECT_EQ(w.GetSymbol(), 18u);
    EXPECT_FALSE(w.GetTemperature().IsSet());
    EXPECT_FALSE(w.GetTime().IsSet());
    EXPECT_FALSE(w.GetDepth().IsSet());
    EXPECT_EQ(w.GetSubclassByte(), 0);
    EXPECT_EQ(w.GetEstimatedTimeEnRoute(), 0.0);
    EXPECT_EQ(w.GetCategories(), 0u);
}

TEST(Waypoint, FullConstructorOrderAndComment)
{
    const Waypoint_t w = Sample();
    EXPECT_EQ(w.GetPosition().GetAltitude().Get(), 12.0);
    EXPECT_EQ(w.GetComment(), "comment");
    EXPECT_EQ(w.GetProximityDistance().Get(), 50.0);
    EXPECT_EQ(w.GetDisplayMode(), 2u);
    EXPECT_EQ(w.GetColor(), 3u);
    EXPECT_EQ(w.GetSymbol(), 4u);
    EXPECT_EQ(w.GetCity(), "city");
    EXPECT_EQ(w.GetState(), "state");
    EXPECT_EQ(w.GetFacility(), "facility");
    EXPECT_EQ(w.GetSubclassByte(), 5);
    EXPECT_EQ(w.GetDepth().Get(), 6.0);
    EXPECT_EQ(w.GetAddress(), "address");
    EXPECT_EQ(w.GetCrossRoad(), "cross");
    EXPECT_EQ(w.GetEstimatedTimeEnRoute(), 7.0);
    EXPECT_EQ(w.GetExtraText2(), "extra2");

    // Even when built through the full constructor, the fields it does not take stay unset or
    // empty.
    const Waypoint_t fresh(geo::Position_t(), "x", {}, 1, 0, 18, "", "", "", 0, {}, "", "", 0.0, "");
    EXPECT_FALSE(fresh.GetTemperature().IsSet());
    EXPECT_FALSE(fresh.GetTime().IsSet());
    EXPECT_EQ(fresh.GetExtraText1(), "");
    EXPECT_EQ(fresh.GetCategories(), 0u);

    Waypoint_t w2;
    // Only trailing whitespace is cut, tab included, and leading spaces stay.
    w2.SetComment("  keep leading, drop trailing \t ");
    EXPECT_EQ(w2.GetComment(), "  keep leading, drop trailing \t");
    // A comment made only of spaces trims to empty.
    w2.SetComment("   ");
    EXPECT_EQ(w2.GetComment(), "");
}

TEST(Waypoint, EqualityIgnoresTimeEstimatedTimeAndExtraText1)
{
    const Waypoint_t base = Sample();
    Waypoint_t other = base;
    EXPECT_TRUE(base == other);
    // Time, estimated time en route and extra text 1 all differ, yet the waypoints still compare
    // equal, and clearing time below keeps them equal.
    other.SetTime(glo::Time_t::FromSeconds(2000000));
    other.SetEstimatedTimeEnRoute(99.0);
    other.SetExtraText1("different");
    EXPECT_TRUE(base == other);
    other.SetTime({});
    EXPECT_TRUE(base == other);
}

TEST(Waypoint, EveryOtherFieldCountsForEquality)
{
    // The comment case and city cases show that these strings compare case-sensitively, and
    // categories 0x0001 differs from Sample's 0x8001 by a single bit.
    const struct {
        const char* name;
        std::function<void(Waypoint_t&)> change;
    } cases[] = {
        {"latitude", [](Waypoint_t& w) { w.SetPosition(geo::Position_t(101, 200, Opt(12.0))); }},
        {"longitude", [](Waypoint_t& w) { w.SetPosition(geo::Position_t(100, 201, Opt(12.0))); }},
        {"altitude absent", [](Waypoint_t& w) { w.SetPosition(geo::Position_t(100, 200)); }},
        {"altitude", [](Waypoint_t& w) { w.SetPosition(geo::Position_t(100, 200, Opt(12.5))); }},
        {"comment case", [](Waypoint_t& w) { w.SetComment("Comment"); }},
        {"proximity absent", [](Waypoint_t& w) { w.SetProximityDistance({}); }},
        {"display mode", [](Waypoint_t& w) { w.SetDisplayMode(0); }},
        {"colour", [](Waypoint_t& w) { w.SetColor(4); }},
        {"symbol", [](Waypoint_t& w) { w.SetSymbol(5); }},
        {"temperature", [](Waypoint_t& w) { w.SetTemperature(Opt(22.0)); }},
        {"city", [](Waypoint_t& w) { w.SetCity("City"); }},
        {"state", [](Waypoint_t& w) { w.SetState("x"); }},
        {"facility", [](Waypoint_t& w) { w.SetFacility("x"); }},
        {"subclass byte", [](Waypoint_t& w) { w.SetSubclassByte(6); }},
        {"depth", [](Waypoint_t& w) { w.SetDepth({}); }},
        {"address", [](Waypoint_t& w) { w.SetAddress("x"); }},
        {"cross road", [](Waypoint_t& w) { w.SetCrossRoad("x"); }},
        {"extra text 2", [](Waypoint_t& w) { w.SetExtraText2("x"); }},
        {"categories", [](Waypoint_t& w) { w.SetCategories(0x0001); }},
    };
    const Waypoint_t base = Sample();
    for (const auto& c : cases) {
        // Each case changes one field of a fresh copy, and == is tried in both directions so a
        // one-sided comparison still fails.
        Waypoint_t changed = base;
        c.change(changed);
        EXPECT_FALSE(base == changed) << c.name;
        EXPECT_FALSE(changed == base) << c.name;
    }
}

TEST(Waypoint, CopiesAreIndependent)
{
    Waypoint_t a = Sample();
    const Waypoint_t b(a);
    // Changing the source's depth and position after the copy leaves the copy's depth, altitude,
    // time and extra text 1 as Sample set them.
    a.SetDepth(Opt(-1.0));
    a.SetPosition(geo::Position_t(1, 1, Opt(1.0)));
    EXPECT_EQ(b.GetDepth().Get(), 6.0);
    EXPECT_EQ(b.GetPosition().GetAltitude().Get(), 12.0);
    EXPECT_EQ(b.GetTime().Get(), glo::Time_t::FromSeconds(1000000));
    EXPECT_EQ(b.GetExtraText1(), "extra1");
}

} // namespace
