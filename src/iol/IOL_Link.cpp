/*
 * Builds the packet-level waits on top of the concrete link's Read and Write. The receive loops
 * drop frames of other ids until a match, or until the deadline or a read raises. The abort
 * helpers drain waiting frames and turn one of the abort id into iol::Abort_t.
 */
#include "iol/IOL_Link.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace iol {

// The link keeps its own duplicate of the caller's abort event.
Link_t::Link_t(const thr::Event_t& abortEvent) : m_abortEvent(abortEvent.Duplicate()) {}

void Link_t::Receive(Packet_t& packet, int timeout)
{
    // The deadline covers the whole loop, while each Read gets the full time-out.
    const thr::Deadline_t deadline(timeout);
    for (;;) {
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        // Each read gets the whole time-out: a line busy with other frames ends on the check above.
        const Frame_t frame = Read(timeout);
        if (frame.GetId() == packet.GetId()) {
            packet.Decode(frame);
            return;
        }
    }
}

Frame_t Link_t::ReadUntil(const thr::Deadline_t& deadline)
{
    // When no time is left, it raises before reading; otherwise the read gets only what remains,
    // so it cannot outlast the deadline.
    const int left = deadline.Remaining();
    if (left == 0)
        throw glo::Timeout_t(GLO_HERE);
    return Read(left);
}

void Link_t::SendAbortable(const Frame_t& frame, int timeout, std::uint16_t abortId)
{
    Write(frame, timeout);
    for (;;) {
        Frame_t waiting;
        try {
            // A time-out of 0 drains only what is already waiting; the first time-out means
            // nothing is left.
            waiting = Read(0);
        } catch (const glo::Timeout_t&) {
            return;
        }
        if (waiting.GetId() == abortId)
            throw Abort_t(GLO_HERE, Abort_t::ReceiverAborted);
    }
}

void Link_t::AwaitLateAbort(std::uint16_t abortId, int milliseconds)
{
    const thr::Deadline_t deadline(milliseconds);
    for (;;) {
        Frame_t waiting;
        try {
            // Unlike the drain above, this waits until the deadline; running out of time is the
            // normal end.
            waiting = ReadUntil(deadline);
        } catch (const glo::Timeout_t&) {
            return;
        }
        if (waiting.GetId() == abortId)
            throw Abort_t(GLO_HERE, Abort_t::ReceiverAborted);
    }
}

std::size_t Link_t::ReceiveAny(const std::vector<Packet_t*>& packets, int timeout)
{
    // An empty list, or a null entry, fails the check before anything is read.
    GLO_VERIFY(!packets.empty());
    for (const Packet_t* p : packets)
        GLO_VERIFY(p != nullptr);
    const thr::Deadline_t deadline(timeout);
    for (;;) {
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        const Frame_t frame = Read(timeout);
        // When several packets share an id, the earliest in the list takes the frame.
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (packets[i]->GetId() == frame.GetId()) {
                packets[i]->Decode(frame);
                return i;
            }
        }
    }
}

} // namespace iol
