#pragma once
// The link to a receiver on a serial port: one stuffed, checksummed block per frame, each
// acknowledged; large frames in confirmed pieces; the line rate raised on request.

#include "ios/IOS_Framing.h"
#include "ios/IOS_LargeFrameReceiver.h"
#include "iol/IOL_Link.h"
#include "spo/SPO_CommFile.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace ios {

class SerialLink_t : public iol::Link_t {
public:
    static constexpr int WriteTimeout = 2000;

    SerialLink_t(const thr::Event_t& abortEvent, const std::string& portName, std::uint32_t baudRate);
    ~SerialLink_t() override;

    iol::Frame_t Read(int timeout) override;
    void Write(const iol::Frame_t& frame, int timeout) override;
    bool Carries(const iol::Frame_t& frame) const override { return largeFrames || !NeedsLargeFrame(frame); }
    void UseLargeFrames(bool on) override { largeFrames = on; }
    std::uint32_t GetMaxDataSize() const override { return 255; }
    void SendAbortable(const iol::Frame_t& frame, int timeout, std::uint16_t abortId) override
    {
        SendFrame(frame, timeout, abortId);
    }
    // The last frame's acknowledgement was awaited with the abort id.
    void AwaitLateAbort(std::uint16_t, int) override {}
    void SendNoWait(const iol::Packet_t& packet) override { SendNoAck(packet); }
    static bool NeedsLargeFrame(const iol::Frame_t& frame) { return frame.GetId() > 255 || frame.GetSize() > 255; }

    // Sends and waits for the ACK; a frame with abortId arriving meanwhile raises iol::Abort_t.
    void SendFrame(const iol::Frame_t& frame, int timeout, std::optional<std::uint16_t> abortId = std::nullopt);
    // The next frame, acknowledged (screen data, id 69, is not).
    iol::Frame_t ReceiveFrame(int timeout);
    // The next complete block as a frame; nothing is sent back.
    iol::Frame_t ReceiveBlock(int timeout);
    void Transmit(const iol::Frame_t& frame);
    void SendNoAck(const iol::Packet_t& packet);
    void Ping(int timeout);

    void AwaitConfirmation(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout);
    void SendConfirmation(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout);
    void SendRefusal(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout);

    void ChangeBaudRate(std::uint32_t requested);
    std::uint32_t NearestRate(std::uint32_t rate) const;
    std::uint32_t FallBack(std::uint32_t rate);
    void SetBaudRate(std::uint32_t rate);
    std::uint32_t GetBaudRate() const { return m_port.GetBaudRate(); }
    // Milliseconds for what is still on its way out at this rate to leave.
    static int DrainTime(std::uint32_t rate) { return rate == 0 ? 0 : static_cast<int>(140000 / rate); }

    const std::set<std::uint32_t>& Rates() const noexcept { return m_rates; }
    const std::string& PortName() const noexcept { return m_portName; }

private:
    void SendLarge(const iol::Frame_t& frame, int timeout);
    iol::Frame_t ReceiveLarge(const iol::Frame_t& start, int timeout);
    void SendPieceAnswer(std::uint16_t answerId, std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence,
                         int timeout);

    spo::CommFile_t m_port;
    Transmitter_t m_transmitter;
    Receiver_t m_receiver;

public:
    // Set when the receiver takes large frames in pieces (UseLargeFrames).
    bool largeFrames = false;

private:
    std::set<std::uint32_t> m_rates;
    std::string m_portName;
};

// Raises the rate for a scope and asks for 9600 again when the scope ends.
class BaudRateNegotiator_t {
public:
    BaudRateNegotiator_t(SerialLink_t& link, std::uint32_t rate);
    virtual ~BaudRateNegotiator_t();
    BaudRateNegotiator_t(const BaudRateNegotiator_t&) = delete;
    BaudRateNegotiator_t& operator=(const BaudRateNegotiator_t&) = delete;

private:
    SerialLink_t* m_link;
};

} // namespace ios
