#pragma once
// What the simulated receiver does: its fault switches and the handlers that later layers
// (application channel, image slots) plug in.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace sim {

// A whole frame as the receiver sees it (pieces already joined).
struct Frame_t {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const Frame_t&) const = default;
};

struct Faults_t {
    // Counted from 1 over the ACKs the receiver would send: these are lost.
    std::set<unsigned> dropAck;
    // Counted from 1 over the data blocks the receiver sends (resends included).
    std::set<unsigned> corruptChecksum;
    std::set<unsigned> badLength; // the size byte disagrees with the block's length
    bool nakEverything = false;
    // Large frames to the host: leave out the start piece / number the first continuation 1.
    bool continuationWithoutStart = false;
    bool wrongSequence = false;
    // Counted from 1 over the pieces (start and continuation) received: these are refused.
    std::set<unsigned> refusePiece;
    std::optional<std::uint32_t> acceptRate; // accepted instead of the rate asked for
    std::set<std::uint32_t> failPingsAt;       // pings on these line rates go unanswered
    bool ignoreReturnTo9600 = false;           // a request for 9600 gets no accept
    std::set<std::uint32_t> unansweredRequests; // requests for these rates get no accept either
    bool lineRate = false;                     // pace the line: 10 bit times a byte
    // Write in pieces of at most this many bytes (random sizes when randomSplit), with a short
    // pause between them, so that the program reads blocks a byte or a few bytes at a time.
    std::size_t splitWrites = 0;
    bool randomSplit = false;
};

class Receiver_t;
// Returns true when it took the frame; the receiver then keeps it out of Received().
using FrameHandler_t = std::function<bool(Receiver_t&, const Frame_t&)>;

struct Scenario_t {
    Faults_t faults;
    int ackTimeoutMs = 1000;    // the receiver's wait for the program's ACK before it sends again
    int maxSends = 5;           // then the frame is given up
    int confirmTimeoutMs = 5000; // wait for the program's confirmation of a piece
    std::vector<FrameHandler_t> handlers;
};

} // namespace sim
