#pragma once
// A large frame put together from its pieces as they arrive, with the answer each piece is
// owed. The serial link feeds it the pieces it receives and sends the answers.
//
//   123 start:        u32 total, u16 frame id, the first min(total, 249) bytes
//   124 continuation: u8 sequence (0, 1, ... wrapping), the next 254 bytes (the rest in the last)
//   125 confirmation, 126 refusal: u16 piece id, u16 frame id, u8 sequence (0 for the start)

#include "iol/IOL_Frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ios {

inline constexpr std::uint16_t StartPiece = 123, Continuation = 124, Confirmation = 125, Refusal = 126;
inline constexpr std::size_t StartBytes = 249, ContinuationBytes = 254;

// The largest whole frame accepted in pieces: an image's pixel reply may carry the whole image
// (at most 8 MiB of stored pixels) after its 4-byte access value. A peer announcing more is
// refused; what is accepted grows with the pieces that arrive, never from the announced total.
inline constexpr std::uint32_t MaxLargeFrameSize = 8u * 1024 * 1024 + 4;

// A confirmation or a refusal of one piece.
struct PieceAnswer_t {
    std::uint16_t answerId = 0; // Confirmation or Refusal
    std::uint16_t pieceId = 0;  // StartPiece or Continuation
    std::uint16_t frameId = 0;
    std::uint8_t sequence = 0;

    friend bool operator==(const PieceAnswer_t&, const PieceAnswer_t&) = default;
};

class LargeFrameReceiver_t {
public:
    // Takes the start piece; iol::BadFrame_t when its header cannot be read (such a piece is
    // not answered).
    explicit LargeFrameReceiver_t(const iol::Frame_t& start);

    // What the piece just taken is owed; none for a start piece that carried the whole frame.
    const std::optional<PieceAnswer_t>& Answer() const noexcept { return m_answer; }
    // The piece just taken was refused: once the refusal is sent, it is a bad frame and the
    // large frame ends.
    bool Refused() const noexcept { return m_refused; }
    // Every byte has come.
    bool Complete() const noexcept { return !m_refused && m_remaining == 0; }

    // The next piece, while the frame is neither complete nor refused.
    void Take(const iol::Frame_t& piece);
    // The whole frame, once complete.
    iol::Frame_t TakeFrame();

private:
    void Answer(std::uint16_t answerId, std::uint16_t pieceId, std::uint8_t sequence);

    std::uint16_t m_frameId = 0;
    iol::Bytes_t m_bytes;
    std::size_t m_remaining = 0;
    std::uint8_t m_sequence = 0;
    bool m_refused = false;
    std::optional<PieceAnswer_t> m_answer;
};

} // namespace ios
