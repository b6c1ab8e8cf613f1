/*
 * Keeps a track's totals current point by point. Each Block_t carries a Summary_t of its own
 * steps, and Track_t::Append folds the last block's summary into the track summary: it takes the
 * old block totals out, appends the point, then adds the new totals back. A full block starts a
 * new one seeded with the previous last point, so a step across a block border is counted once in
 * the track totals. Copying a track clones its filter, so the copies do not share one filter
 * object. MakeFreeTrackId probes numbered names until the caller's predicate reports one free.
 */
#include "gdb/GDB_Track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geo/GEO_Course.h"
#include "geo/GEO_Segment.h"

namespace gdb {

namespace {

glo::TimeSpan_t Sum(const glo::TimeSpan_t& a, const glo::TimeSpan_t& b)
{
    return glo::TimeSpan_t(a.Seconds() + b.Seconds());
}

glo::TimeSpan_t Difference(const glo::TimeSpan_t& a, const glo::TimeSpan_t& b)
{
    return glo::TimeSpan_t(a.Seconds() - b.Seconds());
}

} // namespace

bool NullFilter_t::Offer(Track_t& track, const Trackpoint_t& point)
{
    track.Append(point);
    return false;
}

Track_t::Summary_t Track_t::Summary_t::Segment(const Trackpoint_t& a, const Trackpoint_t& b)
{
    Summary_t s;
    s.AddStep(a, b);
    return s;
}

void Track_t::Summary_t::AddStep(const Trackpoint_t& a, const Trackpoint_t& b)
{
    const geo::Segment_t segment(a.GetPosition(), b.GetPosition());
    bounds.Extend(geo::Box_t::FromCorners(segment));
    distance += geo::Course_t(segment).GetDistance();
    count += 1;
    const double latA = a.GetPosition().GetLatitude();
    const double lonA = a.GetPosition().GetLongitude();
    const double latB = b.GetPosition().GetLatitude();
    const double lonB = b.GetPosition().GetLongitude();
    // The sign follows the direction of travel: swapping a and b negates the term.
    crossSum += lonA * latB - lonB * latA;
    if (a.GetTime().IsSet() && b.GetTime().IsSet()) {
        // The absolute gap counts, so times of 10 s and 4 s add 6 s in either order. A step with
        // an untimed end adds nothing, and duration stays unset until a timed step arrives.
        const glo::TimeSpan_t step(std::fabs(glo::Time_t::Difference(b.GetTime().Get(), a.GetTime().Get()).Seconds()));
        duration = duration.IsSet() ? Sum(duration.Get(), step) : step;
    }
    lowestLatitude = std::min(lowestLatitude, std::min(a.GetPosition().GetLatitude(), b.GetPosition().GetLatitude()));
    highestLatitude = std::max(highestLatitude, std::max(a.GetPosition().GetLatitude(), b.GetPosition().GetLatitude()));
    // Only the first step sets firstPoint; lastPoint follows every step.
    if (!firstPoint.IsSet())
        firstPoint = a;
    lastPoint = b;
}

void Track_t::Summary_t::Add(const Summary_t& s)
{
    bounds.Extend(s.bounds);
    distance += s.distance;
    count += s.count;
    crossSum += s.crossSum;
    // An unset duration in s leaves this one as it was; a summary that never saw a timed step
    // stays unset.
    if (s.duration.IsSet())
        duration = duration.IsSet() ? Sum(duration.Get(), s.duration.Get()) : s.duration.Get();
    lowestLatitude = std::min(lowestLatitude, s.lowestLatitude);
    highestLatitude = std::max(highestLatitude, s.highestLatitude);
    if (!firstPoint.IsSet())
        firstPoint = s.firstPoint;
    if (s.lastPoint.IsSet())
        lastPoint = s.lastPoint;
}

void Track_t::Block_t::Append(Trackpoint_t&& point)
{
    // A block's first point is paired with itself. This zero-length step still widens the bounds
    // and latitude range and raises the block's step count.
    summary.AddStep(points.empty() ? point : points.back(), point);
    points.push_back(std::move(point));
}

Track_t::Track_t() : m_filter(new NullFilter_t)
{
}

Track_t::Track_t(const Track_t& other)
    : m_display(other.m_display),
      m_color(other.m_color),
      m_blocks(other.m_blocks),
      m_summary(other.m_summary),
      m_filter(other.m_filter->Clone()),
      m_extraText(other.m_extraText)
{
}

Track_t& Track_t::operator=(const Track_t& other)
{
    if (this == &other)
        return *this;
    m_filter.Reset(other.m_filter->Clone());
    m_display = other.m_display;
    m_color = other.m_color;
    m_blocks = other.m_blocks;
    m_summary = other.m_summary;
    m_extraText = other.m_extraText;
    return *this;
}

std::uint32_t Track_t::Append(Trackpoint_t&& point)
{
    // The first point opens the first block and becomes the track's firstPoint.
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().points.reserve(BlockSize);
        m_summary.firstPoint = point;
    } else if (m_blocks.back().points.size() >= BlockSize) {
        // The new block repeats the boundary point, so each block's totals cover
        // the step into it; the track totals already hold the full block.
        Block_t next;
        next.points.reserve(BlockSize);
        next.Append(m_blocks.back().points.back());
        m_blocks.push_back(std::move(next));
    } else {
        // The block's additive totals are taken out here and the updated ones added back below,
        // which keeps the track totals exact without a rescan. Bounds and latitude extremes only
        // grow, so they need no removal.
        const Summary_t& block = m_blocks.back().summary;
        m_summary.distance -= block.distance;
        if (block.duration.IsSet() && m_summary.duration.IsSet())
            m_summary.duration = Difference(m_summary.duration.Get(), block.duration.Get());
        m_summary.crossSum -= block.crossSum;
    }

    Block_t& last = m_blocks.back();
    last.Append(std::move(point));

    const Summary_t& block = last.summary;
    m_summary.distance += block.distance;
    m_summary.bounds.Extend(block.bounds);
    if (block.duration.IsSet())
        m_summary.duration = m_summary.duration.IsSet() ? Sum(m_summary.duration.Get(), block.duration.Get())
                                                        : block.duration.Get();
    m_summary.crossSum += block.crossSum;
    m_summary.lowestLatitude = std::min(m_summary.lowestLatitude, block.lowestLatitude);
    m_summary.highestLatitude = std::max(m_summary.highestLatitude, block.highestLatitude);

    m_summary.lastPoint = last.points.back();
    // The track count counts appended points, not steps or boundary copies: after the first Append
    // it returns 1.
    return ++m_summary.count;
}

void Track_t::Clear()
{
    m_blocks.clear();
    m_summary = Summary_t();
}

void Track_t::ResetFilter()
{
    m_filter.Reset(new NullFilter_t);
}

TrackId_t MakeFreeTrackId(const TrackId_t& key, const std::function<bool(const TrackId_t&)>& isTaken)
{
    if (!isTaken(key))
        return key;
    // The loop has no bound. It returns only once isTaken rejects a candidate, and the key itself
    // was tried first.
    for (std::uint64_t counter = 1;; ++counter) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(counter));
        const TrackId_t candidate(Name_t(key.GetText() + " " + digits));
        if (!isTaken(candidate))
            return candidate;
    }
}

} // namespace gdb
