#include "ioa/IOA_RegionUpload.h"

#include "bin/BIN_LittleEndian.h"
#include "ioa/IOA_Channel.h"
#include "iol/IOL_Exception.h"

#include <algorithm>
#include <limits>

namespace ioa {

void RgnStatus_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t status = 0;
    bin::Read(in, status);
    // A negative 16-bit status reads as a large unsigned one: both are out of range.
    if (!bin::IsGood(in) || status > MaxStatus)
        throw iol::BadFrame_t(GLO_HERE, frame);
    m_status = status;
}

iol::Frame_t RgnStatus_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_status);
    return MakeFrame(out);
}

void RgnData_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    const auto& data = frame.GetData();
    if (data.size() < 4)
        throw iol::BadFrame_t(GLO_HERE, frame);
    m_offset = bin::GetU32(data.data());
    m_bytes.assign(data.begin() + 4, data.end());
}

iol::Frame_t RgnData_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_offset);
    bin::WriteBytes(m_bytes.begin(), m_bytes.end(), out);
    return MakeFrame(out);
}

void RgnCmplt_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t region = 0;
    bin::Read(in, region);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    m_region = region;
}

iol::Frame_t RgnCmplt_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_region);
    return MakeFrame(out);
}

std::uint32_t GetStreamSize(bin::istream& stream)
{
    const bool hadPosition = !stream.fail();
    const std::istream::pos_type position = hadPosition ? stream.tellg() : std::istream::pos_type(-1);
    const std::ios_base::iostate state = stream.rdstate();
    stream.clear();
    stream.seekg(0, std::ios_base::beg);
    std::uint64_t size = 0;
    char buffer[FileSender_t::SerialChunk];
    while (stream) {
        stream.read(buffer, sizeof buffer);
        size += static_cast<std::uint64_t>(stream.gcount());
    }
    stream.clear();
    if (hadPosition && position != std::istream::pos_type(-1))
        stream.seekg(position);
    stream.clear(state);
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw iol::Abort_t(GLO_HERE, iol::Abort_t::LocalStreamFailed);
    return static_cast<std::uint32_t>(size);
}

FileSender_t::FileSender_t(iol::Link_t& link) : m_link(&link) {}

std::size_t FileSender_t::ChunkSize() const
{
    // Even, with room for the offset: 250 bytes on a serial link. A link never reports fewer
    // than a few dozen bytes.
    const std::uint32_t m = m_link->GetMaxDataSize();
    const std::uint32_t chunk = m - (m % 2);
    return chunk > 4 + 2 ? chunk - 4 : 2;
}

void FileSender_t::Begin(std::int16_t region)
{
    m_link->Send(RgnBeginPacket_t(region), m_link->GetDefaultTimeout());
}

void FileSender_t::AwaitStatus(RegionProgress_t& progress)
{
    progress.SetPhase(PhaseRegionStatus, 0);
    RgnStatus_t status;
    m_link->Receive(status, -1);
    if (status.GetStatus() != 0)
        throw iol::Abort_t(GLO_HERE, iol::Abort_t::RegionRefused);
}

void FileSender_t::SendData(std::int16_t region, bin::istream& stream, std::uint32_t size, RegionProgress_t& progress)
{
    progress.SetPhase(PhaseRegionData, size);
    const std::size_t chunk = ChunkSize();
    std::vector<std::uint8_t> buffer(chunk);
    std::uint32_t remaining = size;
    std::uint32_t offset = 0;
    for (;;) {
        const std::size_t n = std::min<std::size_t>(chunk, remaining);
        stream.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n));
        // A stream that fails or yields fewer bytes than it held when it was measured is the
        // local stream's failure, not the program's.
        if (stream.bad() || static_cast<std::size_t>(stream.gcount()) != n)
            throw iol::Abort_t(GLO_HERE, iol::Abort_t::LocalStreamFailed);
        SendChunk(offset, buffer.data(), n);
        offset += static_cast<std::uint32_t>(n);
        progress.SetDone(std::min(offset, progress.GetTotal()));
        if (stream.eof() || n == remaining)
            break;
        remaining -= static_cast<std::uint32_t>(n);
    }
    // An abort the receiver sends in answer to the last data packet is not yet here.
    m_link->AwaitLateAbort(RgnStatus_t::Id, LateAbortWait);
    m_link->Send(RgnCmplt_t(static_cast<std::uint16_t>(region)), m_link->GetDefaultTimeout());
}

void FileSender_t::SendChunk(std::uint32_t offset, const std::uint8_t* bytes, std::size_t count)
{
    // An empty stream still sends one empty packet at its offset.
    if (count == 0) {
        SendDataPacket(RgnData_t(offset, bytes, 0));
        return;
    }
    const std::uint32_t last = offset + static_cast<std::uint32_t>(count - 1);
    if ((offset >> 16) == (last >> 16)) {
        SendDataPacket(RgnData_t(offset, bytes, count));
        return;
    }
    const std::uint32_t boundary = last & ~(BlockSize - 1);
    const std::size_t first = boundary - offset;
    SendDataPacket(RgnData_t(offset, bytes, first));
    SendDataPacket(RgnData_t(boundary, bytes + first, count - first));
}

void FileSender_t::SendDataPacket(const RgnData_t& packet)
{
    // The receiver may answer any data packet with a status that aborts the upload.
    m_link->SendAbortable(packet.Encode(), m_link->GetDefaultTimeout(), RgnStatus_t::Id);
}

void FileSender_t::SendCompleteNoWait(std::int16_t region)
{
    m_link->SendNoWait(RgnCmplt_t(static_cast<std::uint16_t>(region)));
}

void Channel_t::UploadRegion(std::int16_t region, bin::istream& stream, RegionProgress_t& progress)
{
    const std::uint32_t size = GetStreamSize(stream);
    FileSender_t sender(*m_link);
    // Closing the region must not hide why the upload ended.
    const auto closeRegion = [&] {
        try {
            sender.SendCompleteNoWait(region);
        } catch (...) {
        }
    };
    try {
        sender.Begin(region);
        sender.AwaitStatus(progress);
        sender.SendData(region, stream, size, progress);
    } catch (const glo::Terminate_t&) {
        // A local cancel: the link must be able to send again to close the region.
        thr::Event_t event = m_link->AbortEvent().Duplicate();
        event.Reset();
        closeRegion();
        throw;
    } catch (const iol::Abort_t&) {
        closeRegion();
        throw;
    }
}

} // namespace ioa
