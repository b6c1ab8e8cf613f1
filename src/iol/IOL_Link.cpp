#include "iol/IOL_Link.h"

#include "glo/GLO_Exception.h"

#include <chrono>

namespace iol {

namespace {
bool Expired(std::chrono::steady_clock::time_point start, int timeout)
{
    if (timeout < 0)
        return false;
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout);
}
} // namespace

Link_t::Link_t(const thr::Event_t& abortEvent) : m_abortEvent(abortEvent.Duplicate()) {}

void Link_t::Receive(Packet_t& packet, int timeout)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (Expired(start, timeout))
            throw glo::Timeout_t(GLO_HERE);
        // Each read gets the whole time-out: a line busy with other frames ends on the check above.
        const Frame_t frame = Read(timeout);
        if (frame.GetId() == packet.GetId()) {
            packet.Decode(frame);
            return;
        }
    }
}

std::chrono::steady_clock::time_point Link_t::Deadline(int timeout)
{
    if (timeout < 0)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
}

Frame_t Link_t::ReadUntil(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max())
        return Read(-1);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        throw glo::Timeout_t(GLO_HERE);
    return Read(static_cast<int>(left.count()));
}

std::size_t Link_t::ReceiveAny(const std::vector<Packet_t*>& packets, int timeout)
{
    GLO_VERIFY(!packets.empty());
    for (const Packet_t* p : packets)
        GLO_VERIFY(p != nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (Expired(start, timeout))
            throw glo::Timeout_t(GLO_HERE);
        const Frame_t frame = Read(timeout);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            if (packets[i]->GetId() == frame.GetId()) {
                packets[i]->Decode(frame);
                return i;
            }
        }
    }
}

} // namespace iol
