/*
 * Runs the serial protocol over one port. Frames go out as stuffed blocks through the transmitter
 * and come in through the receiver. SendFrame repeats a frame on a NAK, a bad block or a timeout
 * until an ACK naming its id arrives. ReceiveFrame drops stray ACK and NAK blocks and acknowledges
 * every other frame except screen data. Frames too large for one block travel as confirmed pieces.
 * A rate change is a request and accept exchange, then proved by pings, and on failure it steps
 * lower or returns to 9600.
 */
#include "ios/IOS_SerialLink.h"

#include "bin/BIN_LittleEndian.h"
#include "ios/IOS_BaudRqst.h"
#include "ios/IOS_Exception.h"
#include "ios/IOS_LargeFrameReceiver.h"
#include "iol/IOL_Exception.h"
#include "thr/THR_Deadline.h"
#include "thr/THR_Delay.h"

#include <algorithm>
#include <cstdlib>

namespace ios {

namespace {

constexpr std::uint8_t CommandId = 10;
constexpr std::uint16_t PowerOff = 8;
constexpr std::uint16_t PingCommand = 58;
constexpr std::uint8_t ScreenData = 69;

iol::Frame_t CommandFrame(std::uint16_t command)
{
    // The command goes out low byte first, so PingCommand 58 gives the data {58, 0}.
    return iol::Frame_t(CommandId, {static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(command >> 8)});
}

} // namespace

SerialLink_t::SerialLink_t(const thr::Event_t& abortEvent, const std::string& portName, std::uint32_t baudRate)
    : iol::Link_t(abortEvent), m_transmitter(&m_port, abortEvent), m_receiver(&m_port),
      m_rates{110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200}, m_portName(portName)
{
    m_port.Open(portName, baudRate, spo::NoParity, 8, spo::OneStopBit, false, false, false, 16384, 4096, 0x11, 0x13,
                256, 256);
}

SerialLink_t::~SerialLink_t() = default;

// ---- blocks and acknowledgements -----------------------------------------------------------

void SerialLink_t::Transmit(const iol::Frame_t& frame)
{
    m_transmitter.Send(frame, WriteTimeout);
}

iol::Frame_t SerialLink_t::ReceiveBlock(int timeout)
{
    // A block that fails its check surfaces here as BadRcvBlock_t, and each caller answers it in
    // its own way.
    return m_receiver.Read(timeout, AbortEvent());
}

void SerialLink_t::SendNoAck(const iol::Packet_t& packet)
{
    // LowLevelFrame_t verifies that the encoded packet fits one block; no ACK is awaited.
    Transmit(LowLevelFrame_t(packet.Encode()));
}

void SerialLink_t::Ping(int timeout)
{
    // Goes through Write, so the ping waits for its ACK and fails when none comes.
    Write(CommandFrame(PingCommand), timeout);
}

iol::Frame_t SerialLink_t::ReceiveFrame(int timeout)
{
    const thr::Deadline_t deadline(timeout);
    for (;;) {
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        try {
            // Each block read gets the full timeout. The deadline is checked only between blocks.
            iol::Frame_t frame = ReceiveBlock(timeout);
            // ACK and NAK blocks answer some earlier send and are dropped here.
            if (frame.GetId() == ACK || frame.GetId() == NAK)
                continue;
            // Every frame but screen data is acknowledged with its id byte and a zero. For
            // example, id 49 gets ACK data {49, 0}.
            if (frame.GetId() != ScreenData)
                Transmit(iol::Frame_t(ACK, {static_cast<std::uint8_t>(frame.GetId()), 0}));
            return frame;
        } catch (const BadRcvBlock_t& bad) {
            // The NAK carries the bad block's first byte so the sender repeats the block, and the
            // loop then waits for the next one.
            Transmit(iol::Frame_t(NAK, {static_cast<std::uint8_t>(bad.GetFirstByte())}));
        }
    }
}

void SerialLink_t::SendFrame(const iol::Frame_t& frame, int timeout, std::optional<std::uint16_t> abortId)
{
    Transmit(frame);
    // Only a timeout renews the deadline. Resends after a NAK or a bad block run within the
    // current deadline.
    thr::Deadline_t deadline(timeout);
    int timeouts = 0;
    for (;;) {
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        try {
            const iol::Frame_t reply = ReceiveBlock(timeout);
            if (reply.GetId() == ACK) {
                // An ACK without a data byte cannot name a frame.
                if (reply.GetData().empty())
                    throw Exception_t(GLO_HERE);
                // Only the low byte of the id is compared. An ACK for another id is ignored and
                // the wait goes on.
                if (reply.GetData()[0] == static_cast<std::uint8_t>(frame.GetId()))
                    return;
            } else if (reply.GetId() == NAK) {
                Transmit(frame);
            } else if (abortId && reply.GetId() == *abortId) {
                // A frame with abortId from the receiver ends the send as aborted.
                throw iol::Abort_t(GLO_HERE, iol::Abort_t::ReceiverAborted);
            }
        } catch (const glo::Timeout_t&) {
            // The count is never reset, so the third timeout in all is rethrown. The first two
            // resend the frame with a fresh deadline.
            if (++timeouts == 3)
                throw;
            Transmit(frame);
            deadline = thr::Deadline_t(timeout);
        } catch (const BadRcvBlock_t&) {
            // A garbled reply is not NAKed; the frame is simply sent again.
            Transmit(frame);
        }
    }
}

// ---- frames --------------------------------------------------------------------------------

iol::Frame_t SerialLink_t::Read(int timeout)
{
    iol::Frame_t frame = ReceiveFrame(timeout);
    if (frame.GetId() == Continuation)
        throw iol::BadFrame_t(GLO_HERE, frame); // no start piece before it
    if (frame.GetId() == StartPiece)
        return ReceiveLarge(frame, timeout);
    return frame;
}

void SerialLink_t::Write(const iol::Frame_t& frame, int timeout)
{
    // The power-off command is recognised by its id 10 together with its data {8, 0}.
    if (frame.GetId() == CommandId && frame.GetData() == CommandFrame(PowerOff).GetData()) {
        // The receiver switches off and never answers.
        m_transmitter.Send(LowLevelFrame_t(frame), WriteTimeout);
        return;
    }
    if (NeedsLargeFrame(frame)) {
        // Without large frames, a frame that needs them is refused as bad before anything is sent.
        if (!largeFrames)
            throw iol::BadFrame_t(GLO_HERE, frame);
        SendLarge(frame, timeout);
        return;
    }
    SendFrame(frame, timeout);
}

// ---- large frames (the pieces: IOS_LargeFrameReceiver.h) ------------------------------------

void SerialLink_t::SendLarge(const iol::Frame_t& frame, int timeout)
{
    const auto& bytes = frame.GetData();
    const std::size_t total = bytes.size();
    // The start piece carries at most 249 bytes. For example, a total of 600 gives 249 in the
    // start, then continuations of 254 and 97 with sequences 0 and 1.
    std::size_t at = std::min(total, StartBytes);
    iol::Bytes_t start;
    // The start header is the total in 4 little-endian bytes, then the frame's id in 2.
    bin::AppendLE(start, static_cast<std::uint32_t>(total), 4);
    bin::AppendLE(start, frame.GetId(), 2);
    start.insert(start.end(), bytes.begin(), bytes.begin() + static_cast<long>(at));
    SendFrame(iol::Frame_t(StartPiece, std::move(start)), timeout);
    // A start piece that carries everything is not confirmed, matching the receiver, which owes no
    // answer for it.
    if (at < total)
        AwaitConfirmation(StartPiece, frame.GetId(), 0, timeout);
    // The sequence is 8 bits and wraps from 255 to 0.
    std::uint8_t sequence = 0;
    while (at < total) {
        const std::size_t n = std::min(total - at, ContinuationBytes);
        iol::Bytes_t piece{sequence};
        piece.insert(piece.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
        SendFrame(iol::Frame_t(Continuation, std::move(piece)), timeout);
        // Each piece waits for its own confirmation before the next is sent.
        AwaitConfirmation(Continuation, frame.GetId(), sequence, timeout);
        at += n;
        ++sequence;
    }
}

void SerialLink_t::AwaitConfirmation(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout)
{
    // The answer arrives through ReceiveFrame, so the answer is itself acknowledged at block
    // level.
    const iol::Frame_t answer = ReceiveFrame(timeout);
    iol::FrameStream_t in(answer);
    std::uint16_t gotPiece = 0, gotFrame = 0;
    std::uint8_t gotSequence = 0;
    bin::Read(in, gotPiece);
    bin::Read(in, gotFrame);
    bin::Get(in, gotSequence);
    // Piece id, frame id and sequence must echo the piece sent. A short or mismatched answer is a
    // bad frame, whatever its id.
    if (in.fail() || gotPiece != pieceId || gotFrame != frameId || gotSequence != sequence)
        throw iol::BadFrame_t(GLO_HERE, answer);
    // Any other id with matching fields, a refusal included, aborts the transfer.
    if (answer.GetId() != Confirmation)
        throw TransAbort_t(GLO_HERE);
}

void SerialLink_t::SendPieceAnswer(std::uint16_t answerId, std::uint16_t pieceId, std::uint16_t frameId,
                                   std::uint8_t sequence, int timeout)
{
    // The answer's data is piece id and frame id as 2 little-endian bytes each, then the sequence:
    // five bytes in all.
    iol::Bytes_t data;
    bin::AppendLE(data, pieceId, 2);
    bin::AppendLE(data, frameId, 2);
    data.push_back(sequence);
    SendFrame(iol::Frame_t(answerId, std::move(data)), timeout);
}

void SerialLink_t::SendConfirmation(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout)
{
    SendPieceAnswer(Confirmation, pieceId, frameId, sequence, timeout);
}

void SerialLink_t::SendRefusal(std::uint16_t pieceId, std::uint16_t frameId, std::uint8_t sequence, int timeout)
{
    SendPieceAnswer(Refusal, pieceId, frameId, sequence, timeout);
}

iol::Frame_t SerialLink_t::ReceiveLarge(const iol::Frame_t& start, int timeout)
{
    // An unreadable header throws here, before any answer is sent.
    LargeFrameReceiver_t large(start);
    iol::Frame_t piece = start;
    for (;;) {
        // Each piece's answer goes out before the refusal or completion checks, so the peer hears
        // a refusal before the bad frame is raised.
        if (const auto& answer = large.Answer())
            SendPieceAnswer(answer->answerId, answer->pieceId, answer->frameId, answer->sequence, timeout);
        if (large.Refused())
            throw iol::BadFrame_t(GLO_HERE, piece);
        if (large.Complete())
            return large.TakeFrame();
        // Each continuation is ACKed at block level by ReceiveFrame before Take judges it.
        piece = ReceiveFrame(timeout);
        large.Take(piece);
    }
}

// ---- line rate -----------------------------------------------------------------------------

std::uint32_t SerialLink_t::NearestRate(std::uint32_t rate) const
{
    GLO_VERIFY(!m_rates.empty());
    // Only a strictly nearer rate replaces the best one, so of two equally near rates the first in
    // m_rates wins.
    std::uint32_t best = *m_rates.begin();
    long long bestDistance = std::llabs(static_cast<long long>(rate) - best);
    for (std::uint32_t r : m_rates) {
        const long long distance = std::llabs(static_cast<long long>(rate) - r);
        if (distance < bestDistance) {
            best = r;
            bestDistance = distance;
        }
    }
    // A rate more than 2.5% away falls back to 9600. For example, 115000 is 200 from 115200 and
    // gives 115200, while 100000 is 15200 (about 13%) from 115200 and gives 9600.
    return static_cast<double>(bestDistance) / best <= 0.025 ? best : 9600;
}

void SerialLink_t::SetBaudRate(std::uint32_t rate)
{
    // Waits the DrainTime of the current rate before switching, and the wait can be cut short
    // through the link's abort event.
    thr::Delay(DrainTime(m_port.GetBaudRate()), AbortEvent());
    m_port.SetBaudRate(rate);
}

std::uint32_t SerialLink_t::FallBack(std::uint32_t rate)
{
    auto at = m_rates.find(rate);
    GLO_VERIFY(at != m_rates.end());
    // Give the receiver time to give up the failed rate and go back to 9600 by itself.
    thr::Delay(5500, AbortEvent());
    SetBaudRate(9600);
    // Asks for the next lower listed rate, or the same rate again at the lowest. For example,
    // failing at 57600 asks for 38400.
    const std::uint32_t lower = at == m_rates.begin() ? rate : *std::prev(at);
    Send(BaudRqst_t(lower), GetDefaultTimeout());
    BaudAcpt_t accepted;
    Receive(accepted, GetDefaultTimeout());
    return NearestRate(accepted.GetRate());
}

void SerialLink_t::ChangeBaudRate(std::uint32_t requested)
{
    const std::uint32_t current = m_port.GetBaudRate();
    BaudAcpt_t accepted;
    try {
        // The request and its answer travel at the current rate.
        Send(BaudRqst_t(requested), GetDefaultTimeout());
        Receive(accepted, GetDefaultTimeout());
    } catch (const glo::Timeout_t&) {
        return; // a receiver that cannot change its rate stays where it is
    }
    std::uint32_t rate = NearestRate(accepted.GetRate());
    // An accepted rate that maps to the current one needs no switch.
    if (rate == current)
        return;
    SetBaudRate(rate);

    // Two pings in a row must succeed at the new rate, and any failure resets that count to zero.
    int failures = 0, good = 0;
    thr::Deadline_t fallBack(5000);
    while (good < 2) {
        try {
            Ping(300);
            ++good;
        } catch (const glo::CommunicationsError_t&) {
            ++failures;
            good = 0;
            // Three failures in all, or five seconds since the last switch, end the attempt: the
            // receiver is given time to return to 9600, and the link follows it.
            if (fallBack.Expired() || failures >= 3) {
                thr::Delay(5500, AbortEvent());
                SetBaudRate(9600);
                return;
            }
            // Otherwise one step lower is negotiated at 9600 and taken, with a fresh five-second
            // window. Landing on 9600 ends the attempt.
            rate = FallBack(rate);
            SetBaudRate(rate);
            fallBack = thr::Deadline_t(5000);
            if (rate == 9600)
                return;
        }
    }
}

// The requested rate holds for the negotiator's lifetime, and the destructor asks for 9600 again.
BaudRateNegotiator_t::BaudRateNegotiator_t(SerialLink_t& link, std::uint32_t rate) : m_link(&link)
{
    m_link->ChangeBaudRate(rate);
}

BaudRateNegotiator_t::~BaudRateNegotiator_t()
{
    try {
        // Any failure is swallowed so the destructor never throws.
        m_link->ChangeBaudRate(9600);
    } catch (...) {
        // The link is closed soon after; a receiver that no longer answers changes nothing.
    }
}

} // namespace ios
