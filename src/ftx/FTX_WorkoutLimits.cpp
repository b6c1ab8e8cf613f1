/*
 * Reads and writes the three u32 workout limits in order; Decode reads all three into a local
 * array and copies them only after the stream is checked, so a short frame leaves the values
 * unchanged.
 */
#include "ftx/FTX_WorkoutLimits.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace ftx {

void WorkoutLimits_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_WorkoutLimits", 58));
    iol::FrameStream_t in(frame);
    std::uint32_t values[3] = {};
    for (std::uint32_t& value : values)
        bin::Read(in, value);
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("FTX_WorkoutLimits", 70), frame);
    first = values[0];
    second = values[1];
    third = values[2];
}

iol::Frame_t WorkoutLimits_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, first);
    bin::Write(out, second);
    bin::Write(out, third);
    return MakeFrame(out);
}

} // namespace ftx
