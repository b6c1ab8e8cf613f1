/*
 * Decodes the track header by reading its one u16 track number; a frame too short for it throws
 * iol::BadFrame_t and leaves index as it was, and bytes after it are not read.
 */
#include "ftx/FTX_TrackHeader.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace ftx {

void TrackHeader_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("FTX_TrackHeader", 58));
    iol::FrameStream_t in(frame);
    std::uint16_t value = 0;
    bin::Read(in, value);
    if (in.fail())
        throw iol::BadFrame_t(GLO_UNIT("FTX_TrackHeader", 68), frame);
    index = value;
}

iol::Frame_t TrackHeader_t::Encode() const { throw glo::Assert_t(GLO_UNIT("FTX_TrackHeader", 81)); }

} // namespace ftx
