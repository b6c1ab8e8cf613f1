#pragma once
// Every waypoint and proximity record of the receiver (D100 to D110, D150 to D155, D400, D403)
// has two faces: the waypoint interface, through which the data channel converts it to and
// from the GPS database, and a link packet, through which it is decoded from a frame and
// encoded into one. The packet id follows the application protocol the record travels under:
// A100 waypoints 35, A200/A201 route waypoints 30, A400 proximity waypoints 19.

#include "bin/BIN_Stream.h"
#include "gdb/GDB_Route.h"
#include "gdb/GDB_Waypoint.h"
#include "ioa/IOA_Protocols.h"
#include "iol/IOL_Packet.h"

#include <cstdint>

namespace iog {

class WaypointInterface_t {
public:
    virtual ~WaypointInterface_t() = default;

    // Fills the record's fields from a database key and waypoint.
    virtual void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) = 0;
    // Fills a database key and waypoint from the fields: both start from their defaults, so a
    // field the record does not carry arrives with its default.
    virtual void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const = 0;
    // Takes the route link that leaves this waypoint (no record keeps it).
    virtual void SetLinkInfo(const gdb::Path_t& link) = 0;
    // The route link that leaves this waypoint.
    virtual void LinkInfo(gdb::Path_t& link) const = 0;
    // Whether the database may take the waypoint over unchanged.
    virtual bool IsTransferable() const = 0;
    // The fields from a packet stream; a refused value or missing bytes fail the stream.
    virtual void Read(bin::istream& in) = 0;
    virtual void Write(bin::ostream& out) const = 0;

protected:
    WaypointInterface_t() = default;
    WaypointInterface_t(const WaypointInterface_t&) = default;
    WaypointInterface_t& operator=(const WaypointInterface_t&) = default;
};

// The packet id of waypoints sent under an application protocol; anything but A100, A200, A201
// and A400 is the program's own mistake.
std::uint16_t WaypointPacketId(const ioa::ProtocolEntry_t& protocol);

class Waypoint_t : public WaypointInterface_t, public iol::Packet_t {
public:
    static constexpr std::uint16_t WaypointId = 35;
    static constexpr std::uint16_t RouteWaypointId = 30;
    static constexpr std::uint16_t ProximityId = 19;

    // Position 0/0.
    explicit Waypoint_t(const ioa::ProtocolEntry_t& protocol);

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // Raises glo::OutOfRange_t for a latitude beyond the poles, after the targets were reset.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void SetLinkInfo(const gdb::Path_t& link) override;
    void LinkInfo(gdb::Path_t& link) const override;
    bool IsTransferable() const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    // A frame whose bytes do not decode raises iol::BadFrame_t; a waypoint of a locked class
    // raises iog::WaypointLocked_t.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::int32_t GetLatitude() const noexcept { return m_latitude; }
    std::int32_t GetLongitude() const noexcept { return m_longitude; }

protected:
    // The position fields alone, as most layouts place them among other fields.
    void ReadPosition(bin::istream& in);
    void WritePosition(bin::ostream& out) const;
    // Both targets at their defaults, then the position (latitude checked).
    void ResetToPosition(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint, const glo::Optional_t<double>& altitude) const;

    std::int32_t m_latitude = 0;
    std::int32_t m_longitude = 0;
};

} // namespace iog
