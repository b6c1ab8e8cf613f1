#include "iog/IOG_TrackPoint.h"

#include "glo/GLO_Exception.h"
#include "ioa/IOA_Time.h"
#include "iog/IOG_Exception.h"
#include "iog/IOG_Fields.h"
#include "iog/IOG_PacketCodec.h"

namespace iog {

namespace {
constexpr detail::CodecSite_t Site{"IOG_TrackPoint", 58, 66, 81};
}

void TrackPoint_t::Decode(const iol::Frame_t& frame)
{
    detail::DecodeFields(GetId(), frame, [this](bin::istream& in) { Read(in); }, Site);
}

iol::Frame_t TrackPoint_t::Encode() const
{
    return detail::EncodeFields(GetId(), [this](bin::ostream& out) { Write(out); }, Site);
}

void D300Base_t::FromDatabaseBase(const gdb::Trackpoint_t& point)
{
    m_latitude = point.GetPosition().GetLatitude();
    m_longitude = point.GetPosition().GetLongitude();
    const auto& time = point.GetTime();
    m_time = time.IsSet() && time.Get() >= ioa::GetTimeEpoch() ? ioa::Time_t::FromTime(time.Get()) : 0;
}

gdb::Trackpoint_t D300Base_t::ToDatabaseBase(float altitude) const
{
    gdb::Trackpoint_t point;
    point.SetTime(ioa::ToOptionalTime(m_time));
    point.SetPosition(geo::Position_t(m_latitude, m_longitude, FromWireFloat(altitude)));
    return point;
}

void D300Base_t::ReadBase(bin::istream& in)
{
    bin::Read(in, m_latitude);
    bin::Read(in, m_longitude);
    bin::Read(in, m_time);
}

void D300Base_t::WriteBase(bin::ostream& out) const
{
    bin::Write(out, m_latitude);
    bin::Write(out, m_longitude);
    bin::Write(out, m_time);
}

void D300TrkPt_t::FromDatabase(const gdb::Trackpoint_t& point, bool newTrack)
{
    FromDatabaseBase(point);
    m_newTrack = newTrack ? 1 : 0;
}

void D300TrkPt_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    point = gdb::Trackpoint_t();
    newTrack = false;
    point = ToDatabaseBase(AbsentFloat());
    newTrack = m_newTrack != 0;
}

void D300TrkPt_t::Read(bin::istream& in)
{
    ReadBase(in);
    bin::Read(in, m_newTrack);
}

void D300TrkPt_t::Write(bin::ostream& out) const
{
    WriteBase(out);
    bin::Write(out, m_newTrack);
}

D301TrkPt_t::D301TrkPt_t() : m_altitude(AbsentFloat()), m_depth(AbsentFloat())
{
}

void D301TrkPt_t::FromDatabase(const gdb::Trackpoint_t& point, bool newTrack)
{
    FromDatabaseBase(point);
    m_altitude = ToWireFloat(point.GetPosition().GetAltitude());
    m_depth = ToWireFloat(point.GetDepth());
    m_newTrack = newTrack ? 1 : 0;
}

void D301TrkPt_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    point = gdb::Trackpoint_t();
    newTrack = false;
    gdb::Trackpoint_t result = ToDatabaseBase(m_altitude);
    result.SetDepth(FromWireFloat(m_depth));
    point = result;
    newTrack = m_newTrack != 0;
}

void D301TrkPt_t::Read(bin::istream& in)
{
    ReadBase(in);
    bin::Read(in, m_altitude);
    bin::Read(in, m_depth);
    bin::Read(in, m_newTrack);
}

void D301TrkPt_t::Write(bin::ostream& out) const
{
    WriteBase(out);
    bin::Write(out, m_altitude);
    bin::Write(out, m_depth);
    bin::Write(out, m_newTrack);
}

D302TrkPt_t::D302TrkPt_t() : m_altitude(AbsentFloat()), m_depth(AbsentFloat()), m_temperature(AbsentFloat())
{
}

void D302TrkPt_t::FromDatabase(const gdb::Trackpoint_t& point, bool newTrack)
{
    FromDatabaseBase(point);
    m_altitude = ToWireFloat(point.GetPosition().GetAltitude());
    m_depth = ToWireFloat(point.GetDepth());
    m_temperature = ToWireFloat(point.GetTemperature());
    m_newTrack = newTrack ? 1 : 0;
}

void D302TrkPt_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    point = gdb::Trackpoint_t();
    newTrack = false;
    gdb::Trackpoint_t result = ToDatabaseBase(m_altitude);
    result.SetDepth(FromWireFloat(m_depth));
    result.SetTemperature(FromWireFloat(m_temperature));
    point = result;
    newTrack = m_newTrack != 0;
}

void D302TrkPt_t::Read(bin::istream& in)
{
    ReadBase(in);
    bin::Read(in, m_altitude);
    bin::Read(in, m_depth);
    bin::Read(in, m_temperature);
    bin::Read(in, m_newTrack);
}

void D302TrkPt_t::Write(bin::ostream& out) const
{
    WriteBase(out);
    bin::Write(out, m_altitude);
    bin::Write(out, m_depth);
    bin::Write(out, m_temperature);
    bin::Write(out, m_newTrack);
}

D303TrkPt_t::D303TrkPt_t() : m_altitude(AbsentFloat())
{
}

void D303TrkPt_t::FromDatabase(const gdb::Trackpoint_t& point, bool newTrack)
{
    FromDatabaseBase(point);
    m_altitude = ToWireFloat(point.GetPosition().GetAltitude());
    m_newTrack = newTrack ? 1 : 0;
}

void D303TrkPt_t::ToDatabase(gdb::Trackpoint_t& point, bool& newTrack) const
{
    point = gdb::Trackpoint_t();
    newTrack = m_newTrack != 0;
    try {
        point = ToDatabaseBase(m_altitude);
    } catch (const glo::OutOfRange_t&) {
        throw TrackPositionUnknown_t("IOG_D303TrkPt", 64, newTrack);
    }
}

void D303TrkPt_t::Read(bin::istream& in)
{
    ReadBase(in);
    bin::Read(in, m_altitude);
    bin::Read(in, m_spare);
    bin::Read(in, m_newTrack);
}

void D303TrkPt_t::Write(bin::ostream& out) const
{
    WriteBase(out);
    bin::Write(out, m_altitude);
    bin::Write(out, m_spare);
    bin::Write(out, m_newTrack);
}

} // namespace iog
