/*
 * Defines a packet template with a fixed id whose data is a single value. It is decoded from a
 * frame through the bin stream helpers and encoded back with MakeFrame. The aliases bind concrete
 * ids to value types for commands, completions, record counts, region starts and transfer
 * acceptance.
 */
#pragma once
// A packet whose data is exactly one value: a byte, a 16- or 32-bit little-endian number, or
// a zero-terminated text.

#include "bin/BIN_Stream.h"
#include "iol/IOL_Exception.h"
#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace ioa {

template <std::uint16_t N, class T>
class Packet_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = N;

    Packet_t() : iol::Packet_t(N), m_value() {}
    // The id comes from the template argument, so every instance of one alias carries the same id.
    explicit Packet_t(T value) : iol::Packet_t(N), m_value(std::move(value)) {}

    const T& GetValue() const noexcept { return m_value; }
    void SetValue(T value) { m_value = std::move(value); }

    void Decode(const iol::Frame_t& frame) override
    {
        // The base Decode runs first, before the data is read.
        iol::Packet_t::Decode(frame);
        iol::FrameStream_t in(frame);
        // The value is read into a temporary, so a bad frame leaves the stored value unchanged.
        T value{};
        if constexpr (std::is_same_v<T, std::string>)
            bin::ReadCString(in, value);
        else
            bin::Read(in, value);
        // A short frame or a text without its terminator is reported as iol::BadFrame_t, carrying
        // the frame.
        if (in.fail())
            throw iol::BadFrame_t(GLO_HERE, frame);
        m_value = std::move(value);
    }

    iol::Frame_t Encode() const override
    {
        bin::stringstream out;
        if constexpr (std::is_same_v<T, std::string>)
            bin::WriteCString(out, m_value);
        else
            bin::Write(out, m_value);
        return MakeFrame(out);
    }

private:
    // This limits the value types to the ones the two branches above can read and write.
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, unsigned char> ||
                      std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t> ||
                      std::is_same_v<T, std::uint32_t>,
                  "a value packet carries a byte, a 16- or 32-bit number or a text");
    T m_value;
};

using CommandPacket_t = Packet_t<10, std::uint16_t>;
using XferCmpltPacket_t = Packet_t<12, std::uint16_t>;
using RecordsPacket_t = Packet_t<27, std::uint16_t>;
using RgnBeginPacket_t = Packet_t<75, std::int16_t>;
using ZftpAcceptPacket_t = Packet_t<91, std::uint32_t>;

} // namespace ioa
