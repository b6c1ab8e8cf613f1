#pragma once
// A receiver link: reads and writes frames under a time-out and the abort event.

#include "iol/IOL_Frame.h"
#include "iol/IOL_Packet.h"
#include "thr/THR_Deadline.h"
#include "thr/THR_Event.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iol {

class Link_t {
public:
    static constexpr int DefaultTimeout = 3000;

    // Keeps its own duplicate of the abort event, so the caller may drop its handle at once.
    explicit Link_t(const thr::Event_t& abortEvent);
    virtual ~Link_t() = default;
    Link_t(const Link_t&) = delete;
    Link_t& operator=(const Link_t&) = delete;

    // Time-outs are milliseconds, -1 meaning no limit. Every wait also ends on the abort
    // event with glo::Terminate_t.
    virtual Frame_t Read(int timeout) = 0;
    virtual void Write(const Frame_t& frame, int timeout) = 0;

    void Send(const Packet_t& packet, int timeout) { Write(packet.Encode(), timeout); }
    Frame_t ReadDefault() { return Read(m_defaultTimeout); }
    // Waits for a frame with the packet's id, dropping others, and decodes it.
    void Receive(Packet_t& packet, int timeout);
    // Same for the first packet of the list whose id a frame carries; returns its position.
    std::size_t ReceiveAny(const std::vector<Packet_t*>& packets, int timeout);

    // The next frame of any id, read before the deadline; past it: glo::Timeout_t.
    Frame_t ReadUntil(const thr::Deadline_t& deadline);

    // The most data bytes one packet carries on this link (a serial block's 255; what a USB
    // receiver reports).
    virtual std::uint32_t GetMaxDataSize() const = 0;
    // Sends the frame and waits for the link's confirmation of it where the link has one; other
    // frames that arrive meanwhile are dropped, but one of `abortId` raises iol::Abort_t
    // (receiver aborted). Without confirmations (USB) "meanwhile" is what waits once the frame
    // is out: read with time-out 0 until nothing is left.
    virtual void SendAbortable(const Frame_t& frame, int timeout, std::uint16_t abortId);
    // After the last of such frames: a link without confirmations waits up to `milliseconds`
    // for a frame of `abortId` (iol::Abort_t), dropping others, since the receiver's answer to
    // the last frame may still be on its way. A link that awaited a confirmation of the last
    // frame has seen any such answer already.
    virtual void AwaitLateAbort(std::uint16_t abortId, int milliseconds);
    // Sends without waiting for the receiver's acknowledgement where the link has one (a last
    // word after an abort); elsewhere a send with the default time-out.
    virtual void SendNoWait(const Packet_t& packet) { Send(packet, m_defaultTimeout); }

    // Whether the link carries the frame as it is set up now (a serial link without large
    // frames carries no frame whose id or size is above 255).
    virtual bool Carries(const Frame_t& frame) const { return true; }
    // Large frames on or off, by the receiver's capability list (T001); only the serial link
    // has them, every other link carries every frame.
    virtual void UseLargeFrames(bool on) {}

    int GetDefaultTimeout() const noexcept { return m_defaultTimeout; }
    void SetDefaultTimeout(int milliseconds) noexcept { m_defaultTimeout = milliseconds; }
    thr::Event_t& AbortEvent() noexcept { return m_abortEvent; }

private:
    thr::Event_t m_abortEvent;
    int m_defaultTimeout = DefaultTimeout;
};

} // namespace iol
