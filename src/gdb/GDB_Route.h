#pragma once
// Routes: an ordered list of route points, each naming a waypoint by its key and
// carrying the leg from it to the next point.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gdb/GDB_Key.h"
#include "gdb/GDB_Waypoint.h"
#include "geo/GEO_Box.h"
#include "geo/GEO_Position.h"

namespace gdb {

class Database_t;

class RouteId_t : public Key_t {
public:
    // Name "" with the automatic-name flag set.
    RouteId_t() = default;
    RouteId_t(const Name_t& name, std::uint8_t automaticName) : m_name(name), m_automaticName(automaticName) {}
    RouteId_t(const RouteId_t&) = default;
    RouteId_t& operator=(const RouteId_t&) = default;

    std::string Describe() const override { return "Route: " + m_name.GetText(); }

    const Name_t& GetName() const { return m_name; }
    void SetName(const Name_t& name) { m_name = name; }
    // Set: inserting the route names it after its first and last waypoint.
    std::uint8_t GetAutomaticName() const { return m_automaticName; }
    void SetAutomaticName(std::uint8_t flag) { m_automaticName = flag; }

    // The name, then the flag as one byte; read into a default key and copied into this one
    // only when the stream is still good.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    Name_t m_name;
    std::uint8_t m_automaticName = 1;
};

// The leg from one route point to the next.
class Path_t {
public:
    // 0 to 3.
    using Type_t = std::uint32_t;
    // 0 to 2.
    using Direction_t = std::uint32_t;

    Path_t();
    Path_t(const Path_t&) = default;
    Path_t& operator=(const Path_t&) = default;

    const std::string& GetIdent() const { return m_ident; }
    void SetIdent(const std::string& ident) { m_ident = ident; }
    Type_t GetType() const { return m_type; }
    void SetType(Type_t type) { m_type = type; }
    std::uint32_t GetLinkWord1() const { return m_linkWord1; }
    void SetLinkWord1(std::uint32_t word) { m_linkWord1 = word; }
    const std::vector<std::uint8_t>& GetSubclassBytes() const { return m_subclassBytes; }
    void SetSubclassBytes(const std::vector<std::uint8_t>& bytes) { m_subclassBytes = bytes; }
    std::uint32_t GetLinkWord2() const { return m_linkWord2; }
    void SetLinkWord2(std::uint32_t word) { m_linkWord2 = word; }
    // A code above 255 cannot be sent to a receiver.
    std::uint16_t GetLinkCode() const { return m_linkCode; }
    void SetLinkCode(std::uint16_t code) { m_linkCode = code; }
    Direction_t GetDirection() const { return m_direction; }
    void SetDirection(Direction_t direction) { m_direction = direction; }

    const std::vector<geo::Position_t>& GetPoints() const { return m_points; }
    // Replaces the intermediate positions; the bounds become the union of the
    // normalised boxes of the steps between neighbours (empty without positions).
    void SetPoints(const std::vector<geo::Position_t>& points);
    geo::Box_t GetBox() const { return m_bounds; }
    // Sets the bounds as stored, without recomputing them from the points.
    void SetBox(const geo::Box_t& bounds) { m_bounds = bounds; }

    // The highest leg type and direction a record may carry.
    static constexpr Type_t MaxType = 3;
    static constexpr Direction_t MaxDirection = 2;

    // A leg in the layout of data version 108 (GDB_Records).
    void Write(doc::FileHeaderIo_t& io) const;
    // In the layout of the context's data version; a type above 3 or a direction above 2 marks
    // the stream bad. Points and bounds are taken as stored. Assigned only when still good.
    void Read(doc::FileHeaderIo_t& io);

private:
    std::string m_ident;
    Type_t m_type = 3;
    std::uint32_t m_linkWord1 = 0xFFFFFFFF;
    std::vector<std::uint8_t> m_subclassBytes;
    std::uint32_t m_linkWord2 = 0;
    std::uint16_t m_linkCode = 0;
    Direction_t m_direction = 0;
    std::vector<geo::Position_t> m_points;
    geo::Box_t m_bounds;
};

class RouteWaypoint_t {
public:
    RouteWaypoint_t(const WaypointId_t& waypoint, const Path_t& leg) : m_waypoint(waypoint), m_leg(leg) {}

    const WaypointId_t& GetWaypoint() const { return m_waypoint; }
    void SetWaypoint(const WaypointId_t& waypoint) { m_waypoint = waypoint; }
    const Path_t& GetLeg() const { return m_leg; }
    void SetLeg(const Path_t& leg) { m_leg = leg; }

    // The waypoint key, then the leg; both are assigned only when both were read.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    WaypointId_t m_waypoint;
    Path_t m_leg;
};

class Route_t {
public:
    using Points_t = std::list<RouteWaypoint_t>;

    Route_t() = default;
    Route_t(const Route_t&) = default;
    Route_t& operator=(const Route_t& other);

    const Points_t& GetPoints() const { return m_points; }
    Points_t& GetPoints() { return m_points; }
    const geo::Box_t& GetBounds() const { return m_bounds; }
    void SetBounds(const geo::Box_t& bounds) { m_bounds = bounds; }
    const std::string& GetComment() const { return m_comment; }
    void SetComment(const std::string& comment) { m_comment = comment; }

    // Empties the point list.
    void Clear() { m_points.clear(); }
    // The given leg becomes the leg of the current last point; the new point gets a
    // default leg; the bounds are recomputed.
    void AppendWaypoint(const WaypointId_t& waypoint, const Path_t& leg);
    // The union of the boxes of all legs, in list order.
    void UpdateBounds();

    // The points that go to a receiver: the first point always, then every later one, except,
    // when `skip` is set, a special point whose waypoint has no extra text 1 (the receiver cannot
    // place it). Moves `position` to the next point sent after it, or to the end; a waypoint
    // missing from the database raises KeyNotFound_t.
    void NextSentWaypoint(const Database_t& database, Points_t::const_iterator& position, bool skip) const;
    // The number of points sent; 0 for a route without points.
    std::size_t CountSentWaypoints(const Database_t& database, bool skip) const;

    // The body of an 'R' record after the key: the bounds as stored, the points with their
    // legs as stored (not through AppendWaypoint), the comment. Read in the layout of the
    // context's data version and assigned only when the stream is still good.
    void Write(doc::FileHeaderIo_t& io) const;
    void Read(doc::FileHeaderIo_t& io);

private:
    Points_t m_points;
    geo::Box_t m_bounds;
    std::string m_comment;
};

// Whether a route point's waypoint key names a special map feature (first subclass byte 0x1F or
// 0x21): no route starts at one, and some receivers and files leave them out.
bool IsSpecialRoutePoint(const WaypointId_t& key);

} // namespace gdb
