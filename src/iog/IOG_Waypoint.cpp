/*
 * Gives the waypoint record base its position-only layout and its packet id. The protocol fixes
 * the id at construction. Decode and Encode pass through the shared codec helpers, which call the
 * virtual Read and Write, so derived records change only the field layout. ToDatabase resets both
 * targets before setting the position.
 */
#include "iog/IOG_Waypoint.h"

#include "glo/GLO_Exception.h"
#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {
// Three source locations handed to the codec helpers for the failures they report.
constexpr detail::CodecSite_t WaypointSites{
    {GLO_UNIT("IOG_Waypoint", 76)}, {GLO_UNIT("IOG_Waypoint", 84)}, {GLO_UNIT("IOG_Waypoint", 99)}};
}

// For example, A200 gives 30. A protocol tag other than 'A', or any other number, raises
// glo::Assert_t.
std::uint16_t WaypointPacketId(const ioa::ProtocolEntry_t& protocol)
{
    glo::Verify(protocol.tag == 'A', GLO_UNIT("IOG_Waypoint", 49));
    switch (protocol.number) {
    case 100:
        return Waypoint_t::WaypointId;
    case 200:
    case 201:
        return Waypoint_t::RouteWaypointId;
    case 400:
        return Waypoint_t::ProximityId;
    default:
        throw glo::Assert_t(GLO_UNIT("IOG_Waypoint", 64));
    }
}

// The id is computed before the packet base exists, so an unsupported protocol raises before a
// record is built.
Waypoint_t::Waypoint_t(const ioa::ProtocolEntry_t& protocol) : iol::Packet_t(WaypointPacketId(protocol))
{
}

// At this level only the position is taken; the key is left for derived records.
void Waypoint_t::FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint)
{
    m_latitude = waypoint.GetPosition().GetLatitude();
    m_longitude = waypoint.GetPosition().GetLongitude();
}

void Waypoint_t::ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const
{
    ResetToPosition(key, waypoint, {});
}

void Waypoint_t::ResetToPosition(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint,
                                 const glo::Optional_t<double>& altitude) const
{
    // Both targets are reset before the position is built. If building it raises, they are already
    // at their defaults.
    key = gdb::WaypointId_t();
    waypoint = gdb::Waypoint_t();
    waypoint.SetPosition(geo::Position_t(m_latitude, m_longitude, altitude));
}

// The base keeps no link, so the link passed in is dropped.
void Waypoint_t::SetLinkInfo(const gdb::Path_t&)
{
}

void Waypoint_t::LinkInfo(gdb::Path_t& link) const
{
    // Without a stored link, the caller gets a default path.
    link = gdb::Path_t();
}

bool Waypoint_t::IsTransferable() const
{
    return true;
}

void Waypoint_t::Read(bin::istream& in)
{
    ReadPosition(in);
}

void Waypoint_t::Write(bin::ostream& out) const
{
    WritePosition(out);
}

// The latitude is read before the longitude, each as a 32-bit value. Write keeps the same order.
void Waypoint_t::ReadPosition(bin::istream& in)
{
    bin::Read(in, m_latitude);
    bin::Read(in, m_longitude);
}

void Waypoint_t::WritePosition(bin::ostream& out) const
{
    bin::Write(out, m_latitude);
    bin::Write(out, m_longitude);
}

void Waypoint_t::Decode(const iol::Frame_t& frame)
{
    // Decoding is checked against this record's own id, which the protocol chose.
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, WaypointSites);
}

iol::Frame_t Waypoint_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, WaypointSites);
}

} // namespace iog
