#pragma once
// The receiver's side of a region upload (packets 75, 74, 36, 45): it answers a region request
// with its status, collects the bytes by their offsets, and can abort part way. Plugged into a
// Receiver_t as a frame handler.

#include "sim/receiver/SIM_Scenario.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

struct RegionSetup_t {
    std::uint16_t status = 0;                     // the answer to packet 75
    std::optional<std::vector<std::uint8_t>> rawStatus; // the answer's data as they are
    bool silent = false;                          // packet 75 goes unanswered
    unsigned abortAfter = 0;                      // send 74 after this many data packets (0: never)
    std::uint16_t abortStatus = 1;
    // After the end of a region sent at a raised rate the receiver goes back to 9600 baud by
    // itself and hears nothing for this long.
    int restAfterRaisedMs = 300;
};

struct RegionChunk_t {
    std::uint32_t offset = 0;
    std::size_t size = 0;
    std::uint32_t rate = 0; // the receiver's line rate when it came
};

class Region_t {
public:
    explicit Region_t(RegionSetup_t setup);
    Region_t(const Region_t&) = delete;
    Region_t& operator=(const Region_t&) = delete;

    FrameHandler_t Handler();

    std::vector<std::int16_t> Begins() const;
    std::vector<RegionChunk_t> Chunks() const;
    std::vector<std::uint16_t> Completes() const;
    // The bytes placed by their offsets.
    std::vector<std::uint8_t> Bytes() const;

private:
    bool OnFrame(Receiver_t& receiver, const Frame_t& frame);

    mutable std::mutex m_lock;
    RegionSetup_t m_setup;
    std::vector<std::int16_t> m_begins;
    std::vector<RegionChunk_t> m_chunks;
    std::vector<std::uint16_t> m_completes;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace sim
