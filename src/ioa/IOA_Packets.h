#pragma once
// The small packets of the application channel.

#include "ioa/IOA_Packet.h"
#include "iol/IOL_Packet.h"

#include <bitset>
#include <cstdint>
#include <string>

namespace ioa {

// Bare requests: a packet with only its id.
inline constexpr std::uint16_t ProductRqstId = 254;
inline constexpr std::uint16_t UnitNameRqstId = 526;

// Command codes (packet 10) that the channel and the device operations send.
enum Command_t : std::uint16_t {
    CmdAbortTransfer = 0,
    CmdTransferTime = 5,
    CmdTransferTracks = 6,
    CmdTurnOff = 8,
    CmdTransferUnitId = 14,
    CmdTransferScreen = 32,
    CmdPing = 58,
    CmdTransferMemoryInfo = 63,
    CmdTransferLaps = 117,
    CmdTransferRuns = 450,
    CmdTransferWorkouts = 451,
    CmdTransferUserProfile = 453,
    CmdTransferWorkoutLimits = 454,
};

// The completion code (packet 12) after the workout occurrences a host sends.
inline constexpr std::uint16_t WorkoutOccurrencesDone = 452;

using UnitIdPacket_t = Packet_t<38, std::uint32_t>;
// A name without its terminator is a bad frame.
using UnitNamePacket_t = Packet_t<525, std::string>;

// The receiver's clock (packet 14).
class TimeData_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 14;

    TimeData_t() : iol::Packet_t(Id) {}
    TimeData_t(const TimeData_t&) = default;
    TimeData_t& operator=(const TimeData_t&) = default;

    // month (u8), day (u8), year (u16), hour (u16), minute (u8), second (u8)
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint16_t year = 0;
    std::uint16_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};

// Asks for a set of data kinds 0 to 12 (packet 28), bit k for kind k.
class DataRqst_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 28;
    static constexpr std::size_t KindCount = 13;
    using Kinds_t = std::bitset<KindCount>;

    DataRqst_t() : iol::Packet_t(Id) {}
    explicit DataRqst_t(Kinds_t kinds) : iol::Packet_t(Id), m_kinds(kinds) {}
    DataRqst_t(const DataRqst_t&) = default;
    DataRqst_t& operator=(const DataRqst_t&) = default;

    // A 16-bit mask; bits above kind 12 are dropped.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const Kinds_t& GetKinds() const noexcept { return m_kinds; }

private:
    Kinds_t m_kinds;
};

// Map-memory information (packet 95).
class ZtileRgnInfo_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 95;
    static constexpr std::uint8_t MaxStatus = 4;

    ZtileRgnInfo_t() : iol::Packet_t(Id) {}
    ZtileRgnInfo_t(const ZtileRgnInfo_t&) = default;
    ZtileRgnInfo_t& operator=(const ZtileRgnInfo_t&) = default;

    // u16, u16, u32 memory size, then an optional u8 status 0 to 4 (absent: 0; above 4: bad
    // frame). Changed only when the whole packet was good.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint32_t memorySize = 0;
    std::uint8_t status = 0;
};

} // namespace ioa
