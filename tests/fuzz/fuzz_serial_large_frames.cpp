// Large frames put together from arbitrary sequences of serial blocks, as the serial link's Read
// takes them: a start piece begins a large frame, a continuation without one is a bad frame,
// any other block is a frame of its own.
//
// Input: blocks of [id byte][length byte][bytes], the last one cut short by the input's end.
//
// Checks: every piece is answered as the rules say (confirmed with its sequence, or refused,
// and then nothing more is taken); a completed frame holds the announced number of bytes, the
// start piece's and each continuation's in order; and that frame, cut into pieces the way a
// sender cuts it, goes through a new receiver to the same frame.

#include "FuzzCheck.h"
#include "iol/IOL_Exception.h"
#include "ios/IOS_LargeFrameReceiver.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t MaxInput = 1 << 17; // room for the sequence to wrap

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Field(const Bytes& b, std::size_t at, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// The pieces a sender cuts a frame into.
std::vector<iol::Frame_t> Cut(const iol::Frame_t& frame)
{
    const Bytes& data = frame.GetData();
    const auto total = static_cast<std::uint32_t>(data.size());
    Bytes start;
    for (int i = 0; i < 4; ++i)
        start.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    start.push_back(static_cast<std::uint8_t>(frame.GetId()));
    start.push_back(static_cast<std::uint8_t>(frame.GetId() >> 8));
    std::size_t at = std::min<std::size_t>(data.size(), ios::StartBytes);
    start.insert(start.end(), data.begin(), data.begin() + static_cast<long>(at));
    std::vector<iol::Frame_t> pieces{iol::Frame_t(ios::StartPiece, start)};
    for (std::uint8_t sequence = 0; at < data.size(); ++sequence) {
        const std::size_t n = std::min(data.size() - at, ios::ContinuationBytes);
        Bytes piece{sequence};
        piece.insert(piece.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        pieces.emplace_back(ios::Continuation, piece);
        at += n;
    }
    return pieces;
}

// Feeds the pieces of a sender; the frame must come out whole with every piece confirmed.
void CheckResent(const iol::Frame_t& frame)
{
    const std::vector<iol::Frame_t> pieces = Cut(frame);
    ios::LargeFrameReceiver_t again(pieces[0]);
    FUZZ_CHECK(again.Answer().has_value() == (pieces.size() > 1));
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        FUZZ_CHECK(!again.Complete() && !again.Refused());
        again.Take(pieces[i]);
        const ios::PieceAnswer_t confirmed{ios::Confirmation, ios::Continuation, frame.GetId(),
                                           static_cast<std::uint8_t>(i - 1)};
        FUZZ_CHECK(again.Answer() == confirmed);
    }
    FUZZ_CHECK(again.Complete());
    FUZZ_CHECK(again.TakeFrame() == frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    std::unique_ptr<ios::LargeFrameReceiver_t> large;
    Bytes expected;           // what the frame being put together holds so far
    std::uint32_t total = 0;  // as its start piece announced
    std::uint16_t frameId = 0;
    std::uint8_t sequence = 0;

    for (std::size_t at = 0; at + 2 <= size;) {
        const std::uint8_t id = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const Bytes bytes(data + at + 2, data + at + 2 + length);
        at += 2 + length;
        const iol::Frame_t block(id, bytes);

        if (!large) {
            if (id != ios::StartPiece)
                continue; // a frame of its own, or a continuation without a start: a bad frame
            try {
                large = std::make_unique<ios::LargeFrameReceiver_t>(block);
            } catch (const iol::BadFrame_t&) {
                FUZZ_CHECK(length < 6);
                continue;
            }
            FUZZ_CHECK(length >= 6);
            total = Field(bytes, 0, 4);
            frameId = static_cast<std::uint16_t>(Field(bytes, 4, 2));
            expected.assign(bytes.begin() + 6, bytes.end());
            sequence = 0;
            const bool refused = expected.size() > total || total > ios::MaxLargeFrameSize;
            FUZZ_CHECK(large->Refused() == refused);
            if (refused) {
                FUZZ_CHECK((large->Answer() == ios::PieceAnswer_t{ios::Refusal, ios::StartPiece, frameId, 0}));
                large.reset();
                continue;
            }
            if (expected.size() == total)
                FUZZ_CHECK(!large->Answer());
            else
                FUZZ_CHECK((large->Answer() == ios::PieceAnswer_t{ios::Confirmation, ios::StartPiece, frameId, 0}));
        } else {
            large->Take(block);
            const std::size_t remaining = total - expected.size();
            const bool fits = id == ios::Continuation && length > 0 && length - 1 <= remaining &&
                              (length == ios::ContinuationBytes + 1 || length == remaining + 1) &&
                              bytes[0] == sequence;
            FUZZ_CHECK(large->Refused() == !fits);
            if (!fits) {
                FUZZ_CHECK((large->Answer() == ios::PieceAnswer_t{ios::Refusal, ios::Continuation, frameId, sequence}));
                large.reset();
                continue;
            }
            FUZZ_CHECK((large->Answer() == ios::PieceAnswer_t{ios::Confirmation, ios::Continuation, frameId, sequence}));
            expected.insert(expected.end(), bytes.begin() + 1, bytes.end());
            ++sequence;
        }

        FUZZ_CHECK(expected.size() <= total);
        FUZZ_CHECK(large->Complete() == (expected.size() == total));
        if (large->Complete()) {
            const iol::Frame_t frame = large->TakeFrame();
            FUZZ_CHECK(frame.GetId() == frameId && frame.GetData() == expected);
            CheckResent(frame);
            large.reset();
        }
    }
    return 0;
}
