#pragma once
// Writing a stream of bytes into a numbered region of the receiver's memory:
//
//   host                         receiver
//   75  region number     ->
//                          <-    74  status (0 goes on, 1 to 11 refuse)
//   36  u32 offset, bytes ->     (repeated; a 74 meanwhile aborts)
//   45  region number     ->
//
// No packet 36 crosses a 64 KiB boundary of the region. After a cancel or an abort the
// region is still closed with packet 45, without waiting for its acknowledgement on serial.

#include "bin/BIN_Stream.h"
#include "ioa/IOA_Packet.h"
#include "ioa/IOA_Phase.h"
#include "iol/IOL_Link.h"
#include "iol/IOL_Packet.h"
#include "thr/THR_Progress.h"

#include <cstdint>
#include <vector>

namespace ioa {

using RegionProgress_t = thr::PhasedProgress_t<Phase_t>;

// The receiver's answer to a region request (packet 74): 0 lets the upload go on.
class RgnStatus_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 74;
    static constexpr std::uint16_t MaxStatus = 11;

    explicit RgnStatus_t(std::uint16_t status = 0) : iol::Packet_t(Id), m_status(status) {}
    RgnStatus_t(const RgnStatus_t&) = default;
    RgnStatus_t& operator=(const RgnStatus_t&) = default;

    // A status above 11 (a negative one included) is a bad frame.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t GetStatus() const noexcept { return m_status; }

private:
    std::uint16_t m_status;
};

// Region bytes (packet 36): the offset of the first byte in the region, then the bytes.
class RgnData_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 36;

    RgnData_t() : iol::Packet_t(Id) {}
    RgnData_t(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count)
        : iol::Packet_t(Id), m_offset(offset), m_bytes(bytes, bytes + count) {}
    RgnData_t(const RgnData_t&) = default;
    RgnData_t& operator=(const RgnData_t&) = default;

    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint32_t GetOffset() const noexcept { return m_offset; }
    const std::vector<std::uint8_t>& GetBytes() const noexcept { return m_bytes; }

private:
    std::uint32_t m_offset = 0;
    std::vector<std::uint8_t> m_bytes;
};

// The end of a region (packet 45).
class RgnCmplt_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 45;

    explicit RgnCmplt_t(std::uint16_t region = 0) : iol::Packet_t(Id), m_region(region) {}
    RgnCmplt_t(const RgnCmplt_t&) = default;
    RgnCmplt_t& operator=(const RgnCmplt_t&) = default;

    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t GetRegion() const noexcept { return m_region; }

private:
    std::uint16_t m_region;
};

// The number of bytes from the start of the stream to its end. The read position and the
// state flags are as they were before. A stream of 4 GiB or more cannot go into a region:
// iol::Abort_t with the local-stream code.
std::uint32_t GetStreamSize(bin::istream& stream);

// The steps of one region upload on a link.
class FileSender_t {
public:
    static constexpr std::size_t SerialChunk = 250;
    static constexpr std::uint32_t BlockSize = 0x10000;
    // How long the upload waits for a late abort after its last data packet.
    static constexpr int LateAbortWait = 500;

    explicit FileSender_t(iol::Link_t& link);

    void Begin(std::int16_t region);
    // A status other than 0 raises iol::Abort_t with the refusal code.
    void AwaitStatus(RegionProgress_t& progress);
    void SendData(std::int16_t region, bin::istream& stream, std::uint32_t size, RegionProgress_t& progress);
    // Splits at a 64 KiB boundary of the region.
    void SendChunk(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count);
    void SendDataPacket(const RgnData_t& packet);
    // Packet 45; on serial without waiting for its acknowledgement.
    void SendCompleteNoWait(std::int16_t region);

    // Bytes in one packet 36 on this link.
    std::size_t ChunkSize() const;

private:
    iol::Link_t* m_link;
};

} // namespace ioa
