/*
 * Decodes an occurrence by keeping the frame's data bytes unchanged once the base Packet_t::Decode
 * has run.
 */
#include "ftx/FTX_WorkoutOccurrence.h"

namespace ftx {

void WorkoutOccurrence_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    m_bytes = frame.GetData();
}

} // namespace ftx
