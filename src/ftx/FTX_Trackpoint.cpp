/*
 * Decodes one track point: reads the 17 bytes into locals, turns the receiver's seconds into a
 * time and the coordinate pair into an optional position, and assigns the whole point at the end,
 * so a short frame or an absent time leaves the object unchanged.
 */
#include "ftx/FTX_Trackpoint.h"

#include "ftx/FTX_Wire.h"
#include "glo/GLO_Exception.h"
#include "ioa/IOA_Time.h"
#include "iol/IOL_Exception.h"

namespace ftx {

void Trackpoint_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_Trackpoint", 66));
    iol::FrameStream_t in(frame);
    std::int32_t latitude = 0, longitude = 0;
    std::uint32_t seconds = 0;
    float altitude = 0.0f;
    std::uint8_t rate = 0;
    bin::Read(in, latitude);
    bin::Read(in, longitude);
    bin::Read(in, seconds);
    bin::Read(in, altitude);
    bin::Read(in, rate);
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("FTX_Trackpoint", 83), frame);
    const glo::Optional_t<glo::Time_t> when = ioa::ToOptionalTime(seconds);
    if (!when)
        throw iol::BadFrame_t(GLO_UNIT("FTX_Trackpoint", 91), frame);
    Trackpoint_t point;
    point.time = when.Get();
    point.position = ToPosition(latitude, longitude, glo::Optional_t<double>(static_cast<double>(altitude)));
    // A heart rate of 0 means none, so the field stays empty.
    if (rate != 0)
        point.heartRate = rate;
    *this = point;
}

iol::Frame_t Trackpoint_t::Encode() const { throw glo::Assert_t(GLO_UNIT("FTX_Trackpoint", 124)); }

} // namespace ftx
