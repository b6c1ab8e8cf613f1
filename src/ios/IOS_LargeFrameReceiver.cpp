#include "ios/IOS_LargeFrameReceiver.h"

#include "glo/GLO_Exception.h"
#include "iol/IOL_Exception.h"

namespace ios {

LargeFrameReceiver_t::LargeFrameReceiver_t(const iol::Frame_t& start)
{
    iol::FrameStream_t in(start);
    std::uint32_t total = 0;
    bin::Read(in, total);
    bin::Read(in, m_frameId);
    if (in.fail())
        throw iol::BadFrame_t(GLO_HERE, start);
    const std::size_t carried = start.GetSize() - 6;
    // More bytes than announced, or more than any frame of the protocol: refused before any
    // buffer is sized from the peer's number.
    if (carried > total || total > MaxLargeFrameSize) {
        m_refused = true;
        Answer(Refusal, StartPiece, 0);
        return;
    }
    m_bytes.assign(start.GetData().begin() + 6, start.GetData().end());
    m_remaining = total - carried;
    if (m_remaining != 0)
        Answer(Confirmation, StartPiece, 0);
}

void LargeFrameReceiver_t::Answer(std::uint16_t answerId, std::uint16_t pieceId, std::uint8_t sequence)
{
    m_answer = PieceAnswer_t{answerId, pieceId, m_frameId, sequence};
}

void LargeFrameReceiver_t::Take(const iol::Frame_t& piece)
{
    GLO_VERIFY(!m_refused && m_remaining != 0);
    // d counts the sequence byte: a piece carries 254 bytes, or the rest in the last one.
    const std::size_t d = piece.GetSize();
    if (piece.GetId() != Continuation || d == 0 || d - 1 > m_remaining ||
        (d != ContinuationBytes + 1 && d != m_remaining + 1) || piece.GetData()[0] != m_sequence) {
        m_refused = true;
        Answer(Refusal, Continuation, m_sequence);
        return;
    }
    m_bytes.insert(m_bytes.end(), piece.GetData().begin() + 1, piece.GetData().end());
    Answer(Confirmation, Continuation, m_sequence);
    ++m_sequence;
    m_remaining -= d - 1;
}

iol::Frame_t LargeFrameReceiver_t::TakeFrame()
{
    GLO_VERIFY(Complete());
    return iol::Frame_t(m_frameId, std::move(m_bytes));
}

} // namespace ios
