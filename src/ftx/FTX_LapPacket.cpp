/*
 * Decodes a received lap packet into a lap index and a Lap_t, reading the fields in wire order
 * through a frame stream. All the checks run before index and lap are assigned, so a frame that
 * fails leaves the previous values in place. Encoding is not supported.
 */
#include "ftx/FTX_LapPacket.h"

#include "ftx/FTX_Wire.h"
#include "glo/GLO_Exception.h"
#include "ioa/IOA_Time.h"
#include "iol/IOL_Exception.h"

namespace ftx {

namespace {

glo::Optional_t<unsigned char> Present(std::uint8_t value)
{
    // Zero on the wire means no heart rate: 0 gives an unset value, and 142 gives a set 142.
    return value == 0 ? glo::Optional_t<unsigned char>() : glo::Optional_t<unsigned char>(value);
}
} // namespace

void LapPacket_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_LapPacket", 27));
    iol::FrameStream_t in(frame);
    std::uint32_t lapIndex = 0, start = 0;
    bin::Read(in, lapIndex);
    bin::Read(in, start);
    const glo::Optional_t<glo::Time_t> startTime = ioa::ToOptionalTime(start);
    // A start time that ToOptionalTime rejects makes the frame bad before the rest of it is read.
    if (!startTime)
        throw iol::BadFrame_t(GLO_UNIT("FTX_LapPacket", 51), frame);

    std::uint32_t hundredths = 0;
    float distance = 0.0f, maxSpeed = 0.0f;
    std::int32_t coordinates[4] = {};
    std::uint16_t calories = 0;
    std::uint8_t averageHeartRate = 0, maxHeartRate = 0, intensity = 0;
    bin::Read(in, hundredths);
    bin::Read(in, distance);
    bin::Read(in, maxSpeed);
    for (std::int32_t& c : coordinates)
        bin::Read(in, c);
    bin::Read(in, calories);
    bin::Read(in, averageHeartRate);
    bin::Read(in, maxHeartRate);
    bin::Read(in, intensity);
    // A short frame sets the stream's fail state, so one check after all the reads covers every
    // field.
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("FTX_LapPacket", 66), frame);

    Lap_t decoded;
    decoded.startTime = startTime.Get();
    // For example, 6150 hundredths becomes 61.5 seconds.
    decoded.totalTime = hundredths * 0.01;
    // The coordinates come in pairs of latitude then longitude, for the beginning and then the end
    // of the lap.
    decoded.begin = ToPosition(coordinates[0], coordinates[1]);
    decoded.end = ToPosition(coordinates[2], coordinates[3]);
    decoded.distance = distance;
    decoded.calories = calories;
    decoded.averageHeartRate = Present(averageHeartRate);
    decoded.maxHeartRate = Present(maxHeartRate);
    decoded.maxSpeed = maxSpeed;
    // Intensity may only be 0 or 1. It is checked after the lap is built but before anything is
    // stored.
    if (intensity > 1)
        throw iol::BadFrame_t(GLO_UNIT("FTX_LapPacket", 106), frame);
    decoded.intensity = intensity;
    index = lapIndex;
    lap = decoded;
}

iol::Frame_t LapPacket_t::Encode() const { throw glo::Assert_t(GLO_UNIT("FTX_LapPacket", 91)); }

} // namespace ftx
