#pragma once
// Frames as blocks on the serial line, and back.
//
//   DLE | id | size | data (size bytes) | checksum | DLE | ETX
//
// id, size, data and checksum are stuffed: each 0x10 is sent twice. The checksum makes the sum
// of id, size, data and checksum 0 modulo 256.

#include "iol/IOL_Frame.h"
#include "thr/THR_Event.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace spo {
class CommFile_t;
}

namespace ios {

inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t ACK = 6;
inline constexpr std::uint8_t NAK = 21;

// The unstuffed bytes of one block: id, size, data, checksum.
class RcvBlock_t {
public:
    static constexpr std::size_t MinSize = 3;
    static constexpr std::size_t MaxSize = 258;

    void Clear() { m_bytes.clear(); m_checked = false; }
    // Past MaxSize + 1 bytes nothing more is kept: the block is too long either way.
    void Append(std::uint8_t byte)
    {
        if (m_bytes.size() <= MaxSize)
            m_bytes.push_back(byte);
    }
    // Length 3 to 258, equal to the size byte plus 3, bytes summing to 0 modulo 256.
    bool Check();
    iol::Frame_t ToFrame() const;
    const std::vector<std::uint8_t>& Bytes() const noexcept { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_checked = false;
};

// A frame that fits one block: id below 256 and fewer than 256 data bytes (verified).
class LowLevelFrame_t : public iol::Frame_t {
public:
    explicit LowLevelFrame_t(const iol::Frame_t& frame);
    LowLevelFrame_t(std::uint8_t id, bin::istream& data);
};

class Transmitter_t {
public:
    Transmitter_t(spo::CommFile_t* port, const thr::Event_t& abortEvent);

    // The block's bytes on the wire; glo::OutOfRange_t for a frame that does not fit one block.
    const std::vector<std::uint8_t>& Build(const iol::Frame_t& frame);
    void Send(const iol::Frame_t& frame, int writeTimeout);

private:
    void Put(std::uint8_t byte);

    spo::CommFile_t* m_port;
    thr::Event_t m_abortEvent;
    std::uint8_t m_checksum = 0;
    std::vector<std::uint8_t> m_buffer;
};

class Receiver_t {
public:
    explicit Receiver_t(spo::CommFile_t* port);

    // The oldest complete frame, reading the port as needed.
    iol::Frame_t Read(int timeout, thr::Event_t& abortEvent);

    // Runs bytes through the state machine; complete blocks are queued as frames. A block that
    // fails its check raises BadRcvBlock_t; the bytes after it are kept for the next Read.
    void Feed(const std::uint8_t* bytes, std::size_t count);
    // Feeds the bytes kept after a bad block; false when there were none.
    bool FeedKept();
    bool HasFrame() const noexcept { return !m_queue.empty(); }
    iol::Frame_t TakeFrame();

private:
    enum State_t { Idle, AfterStart, InBlock, AfterDleInBlock, AfterStartDle };
    // The longest block on the wire: DLE, 258 bytes each stuffed, DLE, ETX.
    static constexpr std::size_t MaxWireBlock = 1 + 2 * RcvBlock_t::MaxSize + 2;

    // One byte through the state machine; true when it ended a block, which `block` then holds.
    static bool Step(State_t& state, RcvBlock_t& block, std::uint8_t byte);
    // Keeps the bytes from the DLE that left the idle state on, as far as a block read from a
    // later start could need them.
    void Remember(std::uint8_t byte);
    // The block that ends with the bytes read when one of the DLEs of the noise before it starts
    // it; none when no such block passes its check.
    std::optional<iol::Frame_t> ReadAgain() const;

    spo::CommFile_t* m_port;
    State_t m_state = Idle;
    RcvBlock_t m_block;
    std::deque<iol::Frame_t> m_queue;
    std::vector<std::uint8_t> m_unfed; // bytes that followed a bad block
    std::vector<std::uint8_t> m_raw;   // the wire bytes of the current block, from its start on
    std::size_t m_noise = 0;           // how many of them, from the first, are DLE or ETX
    bool m_trimmed = false;            // m_raw no longer begins with the block's start
    bool m_remembering = false;        // a later start may still count
};

} // namespace ios
