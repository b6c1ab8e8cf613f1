/*
 * Converts track points (packet 34) between frames, database trackpoints and the byte stream. One
 * base holds every field plus a mask that each layout's constructor sets. Read and Write walk
 * latitude, longitude and time, then only the masked fields in Altitude, Depth, Temperature, Spare
 * order, then the new-track flag, so the mask fixes the byte layout. ToDatabase builds the point
 * through Point(). D303 overrides it only to turn an out-of-range position into its own exception.
 */
#include "iog/IOG_TrackPoint.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Time.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {
constexpr detail::CodecSite_t TrackPointSites{
    {GLO_UNIT("IOG_TrackPoint", 58)}, {GLO_UNIT("IOG_TrackPoint", 66)}, {GLO_UNIT("IOG_TrackPoint", 81)}};
}

void TrackPoint_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, TrackPointSites);
}

iol::Frame_t TrackPoint_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, TrackPointSites);
}

void D300Base_t::FromDatabase(const gdb::Trackpoint_t& point, bool newTrack)
{
    m_latitude = point.GetPosition().GetLatitude();
    m_longitude = point.GetPosition().GetLongitude();
    const auto& time = point.GetTime();
    // An unset time, or one before the receiver epoch, is sent as 0.
    m_time = time.IsSet() && time.Get() >= ioa::GetTimeEpoch() ? ioa::Time_t::FromTime(time.Get()) : 0;
    m_altitude = ToWireFloat(point.GetPosition().GetAltitude());
    m_depth = ToWireFloat(point.GetDepth());
    m_temperature = ToWireFloat(point.GetTemperature());
    m_newTrack = newTrack ? 1 : 0;
}

gdb::Trackpoint_t D300Base_t::Point() const
{
    // A field outside the mask reaches the database as absent even when the member holds a value.
    // For example, D300 ignores the altitude that FromDatabase stored.
    const float absent = AbsentFloat();
    gdb::Trackpoint_t point;
    point.SetTime(ioa::ToOptionalTime(m_time));
    point.SetPosition(
        geo::Position_t(m_latitude, m_longitude, FromWireFloat((m_fields & Altitude) != 0 ? m_altitude : absent)));
    point.SetDepth(FromWireFloat((m_fields & Depth) != 0 ? m_depth : absent));
    point.SetTemperature(FromWireFloat((m_fields & Temperature) != 0 ? m_temperature : absent));
    return point;
}

void D300Base_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    // Reset first, so a throw from Point() leaves an empty point behind.
    point = gdb::Trackpoint_t();
    // Set before the position, so that a point dropped for it still starts its new track.
    newTrack = m_newTrack != 0;
    point = Point();
}

void D300Base_t::Read(bin::istream& in)
{
    bin::Read(in, m_latitude);
    bin::Read(in, m_longitude);
    bin::Read(in, m_time);
    // For example, D301 has mask 3 and reads 4+4+4+4+4+1 = 21 bytes, while D303 has mask 9 and
    // reads 4+4+4+4+1+1 = 18 bytes.
    if ((m_fields & Altitude) != 0)
        bin::Read(in, m_altitude);
    if ((m_fields & Depth) != 0)
        bin::Read(in, m_depth);
    if ((m_fields & Temperature) != 0)
        bin::Read(in, m_temperature);
    if ((m_fields & Spare) != 0)
        bin::Read(in, m_spare);
    // The new-track flag always comes last, whatever the mask.
    bin::Read(in, m_newTrack);
}

void D300Base_t::Write(bin::ostream& out) const
{
    bin::Write(out, m_latitude);
    bin::Write(out, m_longitude);
    bin::Write(out, m_time);
    if ((m_fields & Altitude) != 0)
        bin::Write(out, m_altitude);
    if ((m_fields & Depth) != 0)
        bin::Write(out, m_depth);
    if ((m_fields & Temperature) != 0)
        bin::Write(out, m_temperature);
    if ((m_fields & Spare) != 0)
        bin::Write(out, m_spare);
    bin::Write(out, m_newTrack);
}

void D303TrkPt_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    point = gdb::Trackpoint_t();
    newTrack = m_newTrack != 0;
    // newTrack is already set at this point. Only glo::OutOfRange_t is translated, and the new
    // exception carries the flag so the caller can still start the track.
    try {
        point = Point();
    } catch (const glo::OutOfRange_t&) {
        throw TrackPositionUnknown_t(GLO_UNIT("IOG_D303TrkPt", 64), newTrack);
    }
}

} // namespace iog
