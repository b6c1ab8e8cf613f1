/*
 * Decodes and encodes the fixed-layout packets: time data, the data request mask and memory region
 * information, all through bin little-endian reads and writes. Each Decode reads into locals first
 * and assigns the fields only after the reads succeed, so a bad frame raises iol::BadFrame_t and
 * leaves the packet as it was.
 */
#include "ioa/IOA_Packets.h"

#include "iol/IOL_Exception.h"

namespace ioa {

void TimeData_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    TimeData_t t;
    // The wire order is month, day, year, hour, minute, second. Encode writes the fields in the
    // same order.
    bin::Read(in, t.month);
    bin::Read(in, t.day);
    bin::Read(in, t.year);
    bin::Read(in, t.hour);
    bin::Read(in, t.minute);
    bin::Read(in, t.second);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    month = t.month;
    day = t.day;
    year = t.year;
    hour = t.hour;
    minute = t.minute;
    second = t.second;
}

iol::Frame_t TimeData_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, month);
    bin::Write(out, day);
    bin::Write(out, year);
    bin::Write(out, hour);
    bin::Write(out, minute);
    bin::Write(out, second);
    return MakeFrame(out);
}

void DataRqst_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t mask = 0;
    bin::Read(in, mask);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    // Only the lowest KindCount bits of the mask are kept. Unknown kinds that a receiver sets are
    // dropped without an error.
    m_kinds = Kinds_t(mask & ((1u << KindCount) - 1));
}

iol::Frame_t DataRqst_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, static_cast<std::uint16_t>(m_kinds.to_ulong()));
    return MakeFrame(out);
}

void ZtileRgnInfo_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t a = 0, b = 0;
    std::uint32_t size = 0;
    bin::Read(in, a);
    bin::Read(in, b);
    bin::Read(in, size);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    std::uint8_t value = 0;
    // The status byte is optional. When no further byte follows, status is 0. Any value above
    // MaxStatus is rejected.
    if (bin::Peek(in) >= 0) {
        bin::Read(in, value);
        if (!bin::IsGood(in) || value > MaxStatus)
            throw iol::BadFrame_t(GLO_HERE, frame);
    }
    first = a;
    second = b;
    memorySize = size;
    status = value;
}

iol::Frame_t ZtileRgnInfo_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, first);
    bin::Write(out, second);
    bin::Write(out, memorySize);
    // The status byte is always written, so an encoded frame is one byte longer than a decoded
    // frame that lacked it.
    bin::Write(out, status);
    return MakeFrame(out);
}

} // namespace ioa
