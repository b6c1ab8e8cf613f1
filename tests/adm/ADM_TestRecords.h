/*
 * Lays out handheld file records by hand. Each record struct writes its fields in table order,
 * with texts at the fixed widths that Widened and the header-table functions put into the
 * descriptor tables. WaypointFile, RouteFile and TrackFile wrap the records into whole files
 * through test::handheld. For routes and tracks each record's header is a callable given its first
 * point's offset, since that offset is known only once TwoTableList lays out the list. Steps makes
 * a simple track with chosen segment starts.
 */
#pragma once
// Records of the handheld files laid out by hand for the standard tables with fixed text widths,
// and whole files of them.

#include "tests/support/HandheldFiles.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace admtest {

namespace hh = test::handheld;
using test::Bytes;

// The text widths of the records below.
constexpr std::uint16_t NameWidth = 8;
constexpr std::uint16_t CommentWidth = 8;
constexpr std::uint16_t AddressWidth = 4;

// Gives fields 20 and 40 the name width, 21 the comment width, and 41 and 42 the address width.
// The records below must write their texts at exactly these widths or the record sizes disagree
// with the table.
inline hh::Fields Widened(hh::Fields fields)
{
    fields = hh::WithSize(fields, 20, NameWidth);
    fields = hh::WithSize(fields, 21, CommentWidth);
    fields = hh::WithSize(fields, 40, NameWidth);
    fields = hh::WithSize(fields, 41, AddressWidth);
    return hh::WithSize(fields, 42, AddressWidth);
}

inline hh::Fields WaypointTable() { return Widened(hh::WaypointFields()); }
inline hh::Fields RoutePointTable() { return Widened(hh::RoutePointFields()); }
inline hh::Fields RouteHeaderTable() { return hh::WithSize(hh::RouteHeaderFields(), 200, NameWidth); }
inline hh::Fields TrackHeaderTable() { return hh::WithSize(hh::TrackHeaderFields(), 300, NameWidth); }

// A record of the waypoint table (content kind 0).
struct Wpt {
    // The defaults write symbol 18, display 3, and time 0xFFFFFFFF, the value written for no time.
    Wpt(std::string name_, std::int32_t latitude_, std::int32_t longitude_, std::string comment_ = "",
        std::uint16_t symbol_ = 18, std::uint8_t display_ = 3, std::uint32_t time_ = 0xFFFFFFFF)
        : name(std::move(name_)), latitude(latitude_), longitude(longitude_), comment(std::move(comment_)),
          symbol(symbol_), display(display_), time(time_)
    {
    }

    std::string name;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::string comment;
    std::uint16_t symbol = 18;
    std::uint8_t display = 3;
    std::uint32_t time = 0xFFFFFFFF;

    // Field order is the class byte 0, latitude, longitude, name, comment, symbol, display, two
    // empty values and the time.
    std::string Bytes0() const
    {
        Bytes b;
        b.u8(0).s32(latitude).s32(longitude).raw(hh::Text(name, NameWidth)).raw(hh::Text(comment, CommentWidth));
        b.u16(symbol).u8(display).raw(hh::NoValue()).raw(hh::NoValue()).u32(time);
        return b.str();
    }
};

// A record of the route point table: class 0 for a user waypoint, 1 to 5 for map points.
struct RoutePoint {
    RoutePoint(std::string name_, std::uint8_t class_, std::int32_t latitude_, std::int32_t longitude_,
               std::string comment_ = "", std::uint8_t firstSubclassByte_ = 0xFF)
        : name(std::move(name_)), waypointClass(class_), latitude(latitude_), longitude(longitude_),
          comment(std::move(comment_)), firstSubclassByte(firstSubclassByte_)
    {
    }

    std::string name;
    std::uint8_t waypointClass = 0;
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::string comment;
    std::uint8_t firstSubclassByte = 0xFF;

    // The class byte is 2 for any map point and 0 for a user waypoint. The name is written again
    // in the second name-width slot, and the address slots stay blank.
    std::string Bytes2() const
    {
        Bytes b;
        b.u8(waypointClass != 0 ? 2 : 0).s32(latitude).s32(longitude).raw(hh::Text(name, NameWidth));
        b.raw(hh::Text(comment, CommentWidth)).u16(18).u8(3).raw(hh::NoValue()).raw(hh::Text(name, NameWidth));
        b.raw(hh::Text("", AddressWidth)).raw(hh::Text("", AddressWidth)).u16(0).u8(0).u32(0).u32(0xFFFFFFFF);
        // The first subclass byte, seven 0xFF bytes, then the waypoint class itself.
        b.u8(firstSubclassByte).fill(0xFF, 7).u8(waypointClass).raw(hh::NoValue()).u32(0xFFFFFFFF);
        return b.str();
    }
};

// Version 100 is the default, the one the writer puts in its files.
inline std::string WaypointFile(const std::vector<Wpt>& records, std::uint32_t version = 100)
{
    std::vector<std::string> bytes;
    for (const Wpt& record : records)
        bytes.push_back(record.Bytes0());
    return hh::File(0, hh::WaypointList(WaypointTable(), bytes), version);
}

struct Rte {
    std::string name;
    std::vector<RoutePoint> points;
};

inline hh::Compound RouteRecord(const Rte& route)
{
    hh::Compound record;
    const std::string name = route.name;
    const auto count = static_cast<std::uint32_t>(route.points.size());
    // Name and count are captured by value, so the callable still works after route is gone. The
    // header is the name, a 32-bit count and the 32-bit first-point offset.
    record.header = [name, count](std::uint32_t first) {
        return Bytes().raw(hh::Text(name, NameWidth)).u32(count).u32(first).str();
    };
    for (const RoutePoint& point : route.points)
        record.points.push_back(point.Bytes2());
    return record;
}

inline std::string RouteFile(const std::vector<Rte>& routes)
{
    std::vector<hh::Compound> records;
    for (const Rte& route : routes)
        records.push_back(RouteRecord(route));
    return hh::File(2, hh::TwoTableList(RouteHeaderTable(), RoutePointTable(), records));
}

struct TrkPoint {
    std::int32_t latitude = 0;
    std::int32_t longitude = 0;
    std::uint32_t time = 0;
    bool newSegment = false;

    std::string Bytes5() const
    {
        // Latitude, longitude, time, an empty value, 1 when the point starts a segment, and
        // another empty value.
        return Bytes().s32(latitude).s32(longitude).u32(time).raw(hh::NoValue()).u8(newSegment ? 1 : 0)
            .raw(hh::NoValue()).str();
    }
};

struct Trk {
    Trk(std::string name_, std::vector<TrkPoint> points_) : name(std::move(name_)), points(std::move(points_)) {}

    std::string name;
    std::vector<TrkPoint> points;
    std::uint8_t display = 1;
    std::uint8_t color = 0;
};

inline std::string TrackFile(const std::vector<Trk>& tracks)
{
    std::vector<hh::Compound> records;
    for (const Trk& track : tracks) {
        hh::Compound record;
        // The track is copied into the callable. Its header writes the point count as 16 bits,
        // then the display and colour bytes and the first-point offset.
        record.header = [track](std::uint32_t first) {
            return Bytes().raw(hh::Text(track.name, NameWidth)).u16(static_cast<std::uint16_t>(track.points.size()))
                .u8(track.display).u8(track.color).u32(first).str();
        };
        for (const TrkPoint& point : track.points)
            record.points.push_back(point.Bytes5());
        records.push_back(record);
    }
    return hh::File(3, hh::TwoTableList(TrackHeaderTable(), hh::TrackPointFields(), records));
}

// A track of `count` points one step apart, with new segments at the given point numbers (1-based).
inline Trk Steps(const std::string& name, int count, std::vector<int> segmentStarts = {})
{
    Trk track{name, {}};
    for (int i = 1; i <= count; ++i) {
        // Point i lies at (i*1000, i*2000) with time 5000+i.
        TrkPoint point{i * 1000, i * 2000, static_cast<std::uint32_t>(5000 + i), false};
        for (int start : segmentStarts)
            point.newSegment = point.newSegment || start == i;
        track.points.push_back(point);
    }
    return track;
}

} // namespace admtest
