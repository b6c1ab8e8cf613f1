/*
 * A rate packet decodes and encodes one unsigned 32-bit rate, after the base class checks the
 * frame's id.
 */
#include "ios/IOS_BaudRqst.h"

#include "iol/IOL_Exception.h"

namespace ios {

void RatePacket_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint32_t rate = 0;
    bin::Read(in, rate);
    // A frame too short to hold the rate is a bad frame, and m_rate keeps its old value.
    if (in.fail())
        throw iol::BadFrame_t(GLO_HERE, frame);
    m_rate = rate;
}

iol::Frame_t RatePacket_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_rate);
    return MakeFrame(out);
}

} // namespace ios
