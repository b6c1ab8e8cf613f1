/*
 * The base packet encodes as a bare frame of its id, and its decoding only checks that the frame's
 * id matches.
 */
#include "iol/IOL_Packet.h"

#include "glo/GLO_Exception.h"

namespace iol {

void Packet_t::Decode(const Frame_t& frame)
{
    GLO_VERIFY(frame.GetId() == m_id);
}

Frame_t Packet_t::Encode() const
{
    return Frame_t(m_id);
}

Frame_t Packet_t::MakeFrame(bin::stringstream& fields) const
{
    GLO_VERIFY(fields.good());
    const auto bytes = fields.view();
    return Frame_t(m_id, Bytes_t(bytes.begin(), bytes.end()));
}

} // namespace iol
