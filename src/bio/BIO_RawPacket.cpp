/*
 * Decode copies a frame's data bytes after verifying the frame's id matches this packet's id, and
 * Encode writes those bytes back into a frame unchanged.
 */
#include "bio/BIO_RawPacket.h"

#include "glo/GLO_Exception.h"

namespace bio {

void RawPacket_t::Decode(const iol::Frame_t& frame)
{
    glo::Verify(frame.GetId() == GetId(), GLO_UNIT("BIO_RawPacket", 62));
    m_bytes.assign(frame.GetData().begin(), frame.GetData().end());
}

iol::Frame_t RawPacket_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_bytes.data(), m_bytes.size());
    glo::Verify(out.good(), GLO_UNIT("BIO_RawPacket", 84));
    return MakeFrame(out);
}

} // namespace bio
