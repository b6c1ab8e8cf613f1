/*
 * Builds the database that the round-trip tests write out and read back, with helpers the tests
 * also call on their own. Key and Point make a bare waypoint id and waypoint, and At turns seconds
 * after the receiver epoch into an optional time. RouteThrough builds each leg as a great-circle
 * path between waypoints already in the database, and TrackOf builds a track whose optional point
 * values are present on different strides. Fill inserts the waypoints first, then the routes that
 * look them up, then tracks of 101 and 250 points, and calls EndTransaction last.
 */
#pragma once
// A database holding every kind of record the handheld files carry in full: user waypoints and
// map points with proximity distances, two routes and two tracks of hundreds of points.

#include "gdb/GDB_Database.h"
#include "geo/GEO_Course.h"

#include <string>
#include <vector>

namespace admtest {

// The type is 0 unless one is given.
inline gdb::WaypointId_t Key(const std::string& name, gdb::WaypointId_t::Type_t type = 0)
{
    gdb::WaypointId_t key;
    key.SetName(gdb::Name_t(name));
    key.SetType(type);
    return key;
}

// Seconds count from ReceiverEpoch. The result is optional, so it can go straight to the time
// setters.
inline glo::Optional_t<glo::Time_t> At(std::int64_t receiverSeconds)
{
    return glo::Time_t::FromSeconds(glo::Time_t::ReceiverEpoch + receiverSeconds);
}

inline gdb::Waypoint_t Point(std::int32_t latitude, std::int32_t longitude, const std::string& comment)
{
    gdb::Waypoint_t waypoint;
    waypoint.SetPosition(geo::Position_t(latitude, longitude));
    waypoint.SetComment(comment);
    return waypoint;
}

// A route through the keys, each leg along the great circle, as the reader builds it.
inline gdb::Route_t RouteThrough(const gdb::Database_t& db, const std::vector<gdb::WaypointId_t>& keys)
{
    gdb::Route_t route;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        gdb::Path_t leg;
        if (i + 1 < keys.size())
            leg.SetPoints(geo::GreatCirclePoints(geo::Segment_t(db.GetWaypoints().find(keys[i])->second.GetPosition(),
                                                                db.GetWaypoints().find(keys[i + 1])->second.GetPosition())));
        route.GetPoints().emplace_back(keys[i], leg);
    }
    route.UpdateBounds();
    return route;
}

inline gdb::Track_t TrackOf(int count, bool display, gdb::Color_t color)
{
    gdb::Track_t track;
    track.SetDisplay(display);
    track.SetColor(color);
    for (int i = 0; i < count; ++i) {
        // Positions step 5000 and 7000 from a fixed start, and times are 3 s apart. Point 0 has no
        // time, depth 0 and temperature 20.25. Point 15 has a time, depth 7.5 and temperature
        // 5.25.
        gdb::Trackpoint_t point(geo::Position_t(0x01000000 + i * 5000, -0x02000000 + i * 7000), At(1000000 + i * 3), {}, {});
        if (i % 7 == 0)
            point.SetTime({});
        if (i % 5 == 0)
            point.SetDepth(i * 0.5);
        if (i % 3 == 0)
            point.SetTemperature(20.25 - i);
        track.Append(point);
    }
    return track;
}

// Every kind of record the format carries in full.
inline void Fill(gdb::Database_t& db)
{
    // HOME has every optional waypoint value set, Camp site has an empty comment and a symbol, and
    // ALARM has a proximity distance.
    gdb::Waypoint_t home = Point(0x10000000, 0x08000000, "Front door");
    home.SetDepth(12.5);
    home.SetTemperature(-3.25);
    home.SetTime(At(0x12345678));
    home.SetDisplayMode(2);
    db.InsertWaypoint(Key("HOME"), home);
    gdb::Waypoint_t camp = Point(-0x10000000, -0x08000000, "");
    camp.SetDisplayMode(0);
    camp.SetSymbol(563);
    db.InsertWaypoint(Key("Camp site"), camp);
    gdb::Waypoint_t alarm = Point(0x00100000, 0x00200000, "Shallows");
    alarm.SetProximityDistance(150.0);
    db.InsertWaypoint(Key("ALARM"), alarm);

    // A typed map point with every subclass field, an address, a cross road and a proximity
    // distance.
    gdb::WaypointId_t fuel = Key("FUEL", 9);
    fuel.SetSubclassWord1(0x01020304);
    fuel.SetSubclassWord2(0x05060708);
    fuel.SetSubclassBytes({9, 10, 11, 12, 13, 14, 15, 16});
    fuel.SetSubclassCode(0x1234);
    gdb::Waypoint_t station = Point(0x00300000, 0x00400000, "Diesel");
    station.SetAddress("1 Quay Road");
    station.SetCrossRoad("Mill Lane");
    station.SetSubclassByte(7);
    station.SetProximityDistance(2500.0);
    station.SetSymbol(150);
    db.InsertWaypoint(fuel, station);

    gdb::WaypointId_t inn = Key("INN", 10);
    inn.SetSubclassBytes({0, 1, 2, 3, 4, 5, 6, 7});
    gdb::Waypoint_t innPoint = Point(0x00500000, 0x00600000, "Rooms");
    innPoint.SetAddress("High St");
    db.InsertWaypoint(inn, innPoint);
    gdb::WaypointId_t wreck = Key("WRECK", 3);
    wreck.SetSubclassWord1(77);
    gdb::Waypoint_t wreckPoint = Point(0x00700000, 0x00800000, "");
    wreckPoint.SetDepth(30.0);
    db.InsertWaypoint(wreck, wreckPoint);

    // Routes come after the waypoints because RouteThrough reads their positions from db.
    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("TRIP"), 0), RouteThrough(db, {Key("HOME"), inn, wreck, Key("Camp site")}));
    db.InsertRoute(gdb::RouteId_t(gdb::Name_t("BACK"), 0), RouteThrough(db, {Key("Camp site"), Key("HOME")}));
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("LOG")), TrackOf(101, true, 1));
    db.InsertTrack(gdb::TrackId_t(gdb::Name_t("Morning run")), TrackOf(250, false, 17));
    db.EndTransaction();
}

} // namespace admtest
