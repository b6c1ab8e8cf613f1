/*
 * Checks how a track takes points one at a time into blocks and keeps a running summary: count,
 * distance, cross sum, duration, first and last point, latitude range and bounds. Point builds a
 * trackpoint at degree positions with an optional time. SamePoint compares only position and time,
 * the fields those builders set. The tests cover a first point, 250 points over three blocks
 * across the 180th meridian, which steps count toward duration, how the filter follows copies,
 * what Clear keeps, and how MakeFreeTrackId finds a free name.
 */
#include <cmath>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "gdb/GDB_Track.h"
#include "geo/GEO_Course.h"
#include "glo/GLO_Exception.h"

namespace {

using gdb::Track_t;
using gdb::Trackpoint_t;

// Same scale as in the route tests, 2^31 per 180 degrees. A longitude past 180 wraps round, so
// Deg(181.49) gives the angle of -178.51.
std::int32_t Deg(double degrees)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(
        std::llround(degrees * 2147483648.0 / 180.0))));
}

Trackpoint_t Point(double latitude, double longitude, std::optional<std::int64_t> seconds = std::nullopt)
{
    glo::Optional_t<glo::Time_t> time;
    if (seconds)
        time = glo::Time_t::FromSeconds(*seconds);
    return Trackpoint_t(geo::Position_t(Deg(latitude), Deg(longitude)), time, {}, {});
}

// Altitude and the other two arguments of Point are not compared, so two points that agree on
// position and time count as the same.
bool SamePoint(const Trackpoint_t& a, const Trackpoint_t& b)
{
    return a.GetPosition().GetLatitude() == b.GetPosition().GetLatitude()
        && a.GetPosition().GetLongitude() == b.GetPosition().GetLongitude()
        && a.GetTime().IsSet() == b.GetTime().IsSet()
        && (!a.GetTime().IsSet() || a.GetTime().Get() == b.GetTime().Get());
}

TEST(Track, FirstPoint)
{
    // Runs the same checks for a timed and an untimed point. Only duration differs: it is set to 0
    // for the timed point and unset otherwise.
    for (const bool timed : {true, false}) {
        Track_t track;
        const Trackpoint_t p = timed ? Point(12, 34, 5000) : Point(12, 34);
        EXPECT_EQ(track.Append(p), 1u);
        ASSERT_EQ(track.GetBlocks().size(), 1u);
        EXPECT_EQ(track.GetBlocks().front().points.size(), 1u);
        const Track_t::Summary_t& s = track.GetSummary();
        EXPECT_EQ(s.count, 1u);
        EXPECT_EQ(s.distance, 0.0);
        EXPECT_EQ(s.crossSum, 0.0);
        EXPECT_TRUE(SamePoint(s.firstPoint.Get(), p));
        EXPECT_TRUE(SamePoint(s.lastPoint.Get(), p));
        EXPECT_EQ(s.bounds.GetNorth(), Deg(12));
        EXPECT_EQ(s.bounds.GetSouth(), Deg(12));
        EXPECT_EQ(s.bounds.GetWest(), Deg(34));
        EXPECT_EQ(s.bounds.Width(), 0u);
        EXPECT_EQ(s.lowestLatitude, Deg(12));
        EXPECT_EQ(s.highestLatitude, Deg(12));
        EXPECT_EQ(s.duration.IsSet(), timed);
        if (timed) {
            EXPECT_EQ(s.duration.Get().Seconds(), 0.0);
        }
    }
}

// A zigzag eastward across the 180th meridian, one point a minute.
Trackpoint_t Zigzag(int i)
{
    // Latitude cycles through seven steps from -0.02 to 0.04. Longitude climbs 0.01 a point from
    // 179, so point 249 sits at 181.49, past the meridian. Time rises 60 seconds a point.
    return Point((i % 7) * 0.01 - 0.02, 179.0 + i * 0.01, 600000 + i * 60);
}

TEST(Track, BlocksRepeatTheBoundaryPointAndTotalsRunOn)
{
    Track_t track;
    // Distance and cross sum are rebuilt here from consecutive pairs, to compare with the track's
    // own running totals.
    double distance = 0.0;
    double crossSum = 0.0;
    for (int i = 0; i < 250; ++i) {
        const Trackpoint_t p = Zigzag(i);
        if (i > 0) {
            const Trackpoint_t q = Zigzag(i - 1);
            distance += geo::Course_t(geo::Segment_t(q.GetPosition(), p.GetPosition())).GetDistance();
            // The cross sum adds lon(q)*lat(p) - lon(p)*lat(q) for each step from q to p, with the
            // angles taken as doubles.
            crossSum += double(q.GetPosition().GetLongitude()) * p.GetPosition().GetLatitude()
                      - double(p.GetPosition().GetLongitude()) * q.GetPosition().GetLatitude();
        }
        // Append returns the track's total count so far, not the size of the current block.
        EXPECT_EQ(track.Append(p), static_cast<std::uint32_t>(i + 1));

        if (i + 1 == 100) {
            ASSERT_EQ(track.GetBlocks().size(), 1u);
            EXPECT_EQ(track.GetBlocks().back().points.size(), 100u);
        }
        if (i + 1 == 101) {
            // The 101st point opens a second block that starts with the 100th again.
            ASSERT_EQ(track.GetBlocks().size(), 2u);
            const Track_t::Block_t& second = track.GetBlocks().back();
            // The new block holds point 99 again plus point 100, and its own summary counts both.
            // The track's count is still 101, so the repeated point is not counted twice.
            ASSERT_EQ(second.points.size(), 2u);
            EXPECT_TRUE(SamePoint(second.points[0], Zigzag(99)));
            EXPECT_TRUE(SamePoint(second.points[1], Zigzag(100)));
            EXPECT_EQ(second.summary.count, 2u);
            EXPECT_EQ(track.GetSummary().count, 101u);
            EXPECT_NEAR(track.GetSummary().distance, distance, 1e-6);
            EXPECT_DOUBLE_EQ(track.GetSummary().duration.Get().Seconds(), 100 * 60.0);
        }
    }

    const auto& blocks = track.GetBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    // Blocks hold 100 points. The second repeats one point and adds 99, and the third repeats one
    // and adds 51: 100 + 99 + 51 = 250.
    const std::size_t sizes[] = {100, 100, 52};
    const Trackpoint_t* previousLast = nullptr;
    std::size_t index = 0;
    for (const Track_t::Block_t& block : blocks) {
        EXPECT_EQ(block.points.size(), sizes[index]);
        EXPECT_EQ(block.summary.count, block.points.size());
        // Each block after the first must begin with the point the block before it ended on.
        if (previousLast != nullptr) {
            EXPECT_TRUE(SamePoint(block.points.front(), *previousLast)) << index;
        }
        previousLast = &block.points.back();
        ++index;
    }

    const Track_t::Summary_t& s = track.GetSummary();
    EXPECT_EQ(s.count, 250u);
    EXPECT_NEAR(s.distance, distance, 1e-6);
    // The tolerance is relative, 1e-12 of the expected total.
    EXPECT_NEAR(s.crossSum, crossSum, std::fabs(crossSum) * 1e-12);
    EXPECT_DOUBLE_EQ(s.duration.Get().Seconds(), 249 * 60.0);
    EXPECT_TRUE(SamePoint(s.firstPoint.Get(), Zigzag(0)));
    EXPECT_TRUE(SamePoint(s.lastPoint.Get(), Zigzag(249)));
    EXPECT_EQ(s.lowestLatitude, Deg(-0.02));
    // These follow Zigzag's range: i % 7 = 0 gives -0.02 and i % 7 = 6 gives 0.04.
    EXPECT_EQ(s.highestLatitude, Deg(0.04));
    // The bounds run from 179 east across the meridian to -178.51, not the long way.
    EXPECT_EQ(s.bounds.GetWest(), Deg(179.0));
    // Deg(181.49) wraps to a negative angle, so east is numerically below west, yet the box still
    // covers only the 2.49 degrees between them.
    EXPECT_EQ(s.bounds.GetEast(), Deg(179.0 + 249 * 0.01));
    EXPECT_EQ(s.bounds.GetNorth(), Deg(0.04));
    EXPECT_EQ(s.bounds.GetSouth(), Deg(-0.02));
}

TEST(Track, DurationCountsOnlyStepsBetweenTimedPoints)
{
    // Each case lists points and the expected duration, or none. In the first case, 0 and 20 are
    // split by an untimed point, so only 20 to 50 counts, giving 30. Going from 100 back to 40
    // counts as 60. A lone timed point after untimed ones leaves duration unset, unlike a timed
    // first point, which sets it to 0.
    const struct {
        const char* name;
        std::vector<Trackpoint_t> points;
        std::optional<double> duration;
    } cases[] = {
        {"untimed in between", {Point(0, 0, 0), Point(0, 0.1), Point(0, 0.2, 20), Point(0, 0.3, 50)}, 30.0},
        {"no times at all", {Point(0, 0), Point(0, 0.1), Point(0, 0.2)}, std::nullopt},
        {"times going back count their size", {Point(0, 0, 100), Point(0, 0.1, 40)}, 60.0},
        {"one timed point after untimed ones", {Point(0, 0), Point(0, 0.1), Point(0, 0.2, 7)}, std::nullopt},
    };
    for (const auto& c : cases) {
        Track_t track;
        for (const Trackpoint_t& p : c.points)
            track.Append(p);
        const auto& d = track.GetSummary().duration;
        EXPECT_EQ(d.IsSet(), c.duration.has_value()) << c.name;
        if (d.IsSet() && c.duration) {
            EXPECT_EQ(d.Get().Seconds(), *c.duration) << c.name;
        }
    }
}

TEST(Track, DurationAcrossBlocksWithUntimedStretches)
{
    // Timed points, then 150 untimed ones, then timed again: the sum of the timed steps.
    Track_t track;
    // Points 0 to 59 at times 1000 to 1059 give 59 seconds. Points 60 to 209 have no time, so
    // neither the step into that stretch nor the step out of it counts. Points 210 to 229 at 5210
    // to 5229 give 19 more. The 230 points fill three blocks, so the sum runs across block edges.
    for (int i = 0; i < 60; ++i)
        track.Append(Point(0, i * 0.001, 1000 + i));
    for (int i = 60; i < 210; ++i)
        track.Append(Point(0, i * 0.001));
    for (int i = 210; i < 230; ++i)
        track.Append(Point(0, i * 0.001, 5000 + i));
    EXPECT_EQ(track.GetSummary().duration.Get().Seconds(), 59.0 + 19.0);
}

TEST(Track, FilterIsAPassThroughThatCopiesClone)
{
    Track_t track;
    // A new track's filter is a NullFilter_t with setting word 1 and setting 0.
    auto* filter = dynamic_cast<gdb::NullFilter_t*>(&track.GetFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetSettingWord(), 1u);
    EXPECT_EQ(filter->GetSetting(0), 0.0);

    // Offer appends the point to the track it is handed (the count becomes 1) and returns false.
    EXPECT_FALSE(track.GetFilter().Offer(track, Point(1, 1)));
    EXPECT_EQ(track.GetSummary().count, 1u);

    // Copy construction gives the copy a filter object of its own, of the same type.
    Track_t copy(track);
    EXPECT_NE(&copy.GetFilter(), &track.GetFilter());
    EXPECT_NE(dynamic_cast<gdb::NullFilter_t*>(&copy.GetFilter()), nullptr);
    EXPECT_EQ(copy.GetSummary().count, 1u);

    Track_t assigned;
    const gdb::TrackFilterIntf_t* before = &assigned.GetFilter();
    // Assignment replaces the target's filter with a new object that is neither the source's
    // filter nor the target's earlier one.
    assigned = track;
    EXPECT_NE(&assigned.GetFilter(), &track.GetFilter());
    EXPECT_NE(&assigned.GetFilter(), before);
    const Track_t& self = assigned; // through a reference: self-assignment on purpose
    assigned = self;
    EXPECT_EQ(assigned.GetBlocks().size(), 1u);

    // The copy owns its filter: the original's can go without harm.
    track.ResetFilter();
    // Offering through the copy's filter adds to the copy only: the copy now has 2 points and the
    // original still has 1.
    EXPECT_FALSE(copy.GetFilter().Offer(copy, Point(2, 2)));
    EXPECT_EQ(copy.GetSummary().count, 2u);
    EXPECT_EQ(track.GetSummary().count, 1u);
}

TEST(Track, ClearKeepsSettingsAndStartsOver)
{
    Track_t track;
    track.SetDisplay(false);
    track.SetColor(7);
    track.SetExtraText("note");
    track.Append(Point(1, 1, 10));
    track.Append(Point(2, 2, 20));
    const gdb::TrackFilterIntf_t* filter = &track.GetFilter();
    // Clear empties the blocks and the summary but keeps display, colour, extra text and the very
    // same filter object.
    track.Clear();
    EXPECT_TRUE(track.GetBlocks().empty());
    EXPECT_EQ(track.GetSummary().count, 0u);
    EXPECT_TRUE(track.GetSummary().bounds.IsEmpty());
    EXPECT_FALSE(track.GetSummary().duration.IsSet());
    EXPECT_FALSE(track.GetSummary().firstPoint.IsSet());
    // With no points, lowest latitude starts at 0x40000000, which is Deg(90), and highest at
    // -0x40000000, which is Deg(-90), so the first point sets both.
    EXPECT_EQ(track.GetSummary().lowestLatitude, 0x40000000);
    EXPECT_EQ(track.GetSummary().highestLatitude, -0x40000000);
    EXPECT_FALSE(track.GetDisplay());
    EXPECT_EQ(track.GetColor(), 7u);
    EXPECT_EQ(track.GetExtraText(), "note");
    EXPECT_EQ(&track.GetFilter(), filter);

    // After Clear the next point becomes a new first point, and no step is taken from the cleared
    // points, so distance stays 0.
    track.Append(Point(3, 3));
    EXPECT_TRUE(SamePoint(track.GetSummary().firstPoint.Get(), Point(3, 3)));
    EXPECT_EQ(track.GetSummary().distance, 0.0);
}

TEST(Track, DefaultsAndKey)
{
    const Track_t track;
    EXPECT_TRUE(track.GetDisplay());
    EXPECT_EQ(track.GetColor(), 0u);
    EXPECT_EQ(track.GetExtraText(), "");
    EXPECT_TRUE(track.GetSummary().bounds.IsEmpty());

    // Trailing spaces are dropped from a track name, and Describe puts "Track: " before it.
    const gdb::TrackId_t id(gdb::Name_t("Run  "));
    EXPECT_EQ(id.GetName().GetText(), "Run");
    EXPECT_EQ(id.Describe(), "Track: Run");
    const gdb::TrackId_t copy(id);
    EXPECT_EQ(copy.GetText(), "Run");
}

TEST(Track, MakeFreeTrackId)
{
    // tracks holds the taken keys under KeyLess, and taken looks a key up in that set.
    std::set<gdb::TrackId_t, gdb::KeyLess> tracks;
    const auto taken = [&](const gdb::TrackId_t& id) { return tracks.count(id) != 0; };
    // A name that is not taken comes back unchanged.
    EXPECT_EQ(gdb::MakeFreeTrackId(gdb::TrackId_t("A"), taken).GetText(), "A");

    tracks = {gdb::TrackId_t("a"), gdb::TrackId_t("A 001")};
    // A is not returned, so under KeyLess the key a counts as taking A. With A 001 taken as well,
    // the first free suffix is 002.
    EXPECT_EQ(gdb::MakeFreeTrackId(gdb::TrackId_t("A"), taken).GetText(), "A 002");

    for (int i = 2; i <= 999; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A %03d", i);
        tracks.insert(gdb::TrackId_t(name));
    }
    // With suffixes 001 to 999 all taken, the number goes on to 1000, which is wider than three
    // digits.
    EXPECT_EQ(gdb::MakeFreeTrackId(gdb::TrackId_t("A"), taken).GetText(), "A 1000");
}

} // namespace
