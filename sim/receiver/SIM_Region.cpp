/*
 * Logs a region upload from the receiver's side: the handler answers packet 75 with a status in
 * packet 74, places the data of each packet 36 at its offset and notes each packet 45, and the
 * accessors copy those logs out. The handler runs on the receiver's thread and the accessors on
 * the caller's, so both take m_lock.
 */
#include "sim/receiver/SIM_Region.h"

#include "sim/receiver/SIM_Receiver.h"

namespace sim {

namespace {
constexpr std::uint16_t kRegionData = 36, kRegionDone = 45, kRegionStatus = 74, kRegionBegin = 75;

// Little-endian value of up to width bytes; bytes past the end of d count as zero.
std::uint32_t Le(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t width)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width && at + i < d.size(); ++i)
        v |= static_cast<std::uint32_t>(d[at + i]) << (8 * i);
    return v;
}

std::vector<std::uint8_t> Word(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}
} // namespace

Region_t::Region_t(RegionSetup_t setup) : m_setup(std::move(setup)) {}

FrameHandler_t Region_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

bool Region_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    switch (frame.id) {
    case kRegionBegin:
        m_begins.push_back(static_cast<std::int16_t>(Le(frame.data, 0, 2)));
        if (!m_setup.silent)
            receiver.Send(Frame_t{kRegionStatus, m_setup.rawStatus ? *m_setup.rawStatus : Word(m_setup.status)});
        return true;
    case kRegionData: {
        const std::uint32_t offset = Le(frame.data, 0, 4);
        // A frame under four bytes gives an empty chunk.
        const std::size_t size = frame.data.size() >= 4 ? frame.data.size() - 4 : 0;
        m_chunks.push_back({offset, size, receiver.Rate()});
        if (size != 0) {
            // Growing zero-fills gaps: a first chunk of 10 bytes at offset 100 leaves bytes 0 to
            // 99 at zero.
            if (m_bytes.size() < offset + size)
                m_bytes.resize(offset + size);
            std::copy(frame.data.begin() + 4, frame.data.end(), m_bytes.begin() + offset);
        }
        // Equality, not at-least, so the abort goes out once.
        if (m_setup.abortAfter != 0 && m_chunks.size() == m_setup.abortAfter)
            receiver.Send(Frame_t{kRegionStatus, Word(m_setup.abortStatus)});
        return true;
    }
    case kRegionDone:
        m_completes.push_back(static_cast<std::uint16_t>(Le(frame.data, 0, 2)));
        // Only an end at a raised rate brings the rest at 9600.
        if (receiver.Rate() != 9600)
            receiver.RestAt9600(m_setup.restAfterRaisedMs);
        return true;
    default:
        return false;
    }
}

std::vector<std::int16_t> Region_t::Begins() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_begins;
}

std::vector<RegionChunk_t> Region_t::Chunks() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_chunks;
}

std::vector<std::uint16_t> Region_t::Completes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_completes;
}

std::vector<std::uint8_t> Region_t::Bytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

} // namespace sim
