#include "ios/IOS_Framing.h"

#include "ios/IOS_Exception.h"
#include "spo/SPO_CommFile.h"

#include "thr/THR_Deadline.h"

namespace ios {

bool RcvBlock_t::Check()
{
    if (m_checked)
        return true;
    const std::size_t n = m_bytes.size();
    if (n < MinSize || n > MaxSize || n != static_cast<std::size_t>(m_bytes[1]) + 3)
        return false;
    std::uint8_t sum = 0;
    for (auto b : m_bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    m_checked = sum == 0;
    return m_checked;
}

iol::Frame_t RcvBlock_t::ToFrame() const
{
    return iol::Frame_t(m_bytes[0], iol::Bytes_t(m_bytes.begin() + 2, m_bytes.end() - 1));
}

LowLevelFrame_t::LowLevelFrame_t(const iol::Frame_t& frame) : iol::Frame_t(frame)
{
    GLO_VERIFY(GetId() < 256 && GetSize() < 256);
}

LowLevelFrame_t::LowLevelFrame_t(std::uint8_t id, bin::istream& data) : iol::Frame_t(id, data)
{
    GLO_VERIFY(GetSize() < 256);
}

// ---- sending -------------------------------------------------------------------------------

Transmitter_t::Transmitter_t(spo::CommFile_t* port, const thr::Event_t& abortEvent)
    : m_port(port), m_abortEvent(abortEvent.Duplicate())
{
    m_buffer.reserve(512);
}

void Transmitter_t::Put(std::uint8_t byte)
{
    m_checksum = static_cast<std::uint8_t>(m_checksum + byte);
    m_buffer.push_back(byte);
    if (byte == DLE)
        m_buffer.push_back(DLE);
}

const std::vector<std::uint8_t>& Transmitter_t::Build(const iol::Frame_t& frame)
{
    if (frame.GetSize() >= 256 || frame.GetId() >= 256)
        throw glo::OutOfRange_t(GLO_HERE);
    m_buffer.clear();
    m_checksum = 0;
    m_buffer.push_back(DLE);
    Put(static_cast<std::uint8_t>(frame.GetId()));
    Put(static_cast<std::uint8_t>(frame.GetSize()));
    for (auto b : frame.GetData())
        Put(b);
    const auto checksum = static_cast<std::uint8_t>(-m_checksum);
    m_buffer.push_back(checksum);
    if (checksum == DLE)
        m_buffer.push_back(DLE);
    m_buffer.push_back(DLE);
    m_buffer.push_back(ETX);
    return m_buffer;
}

void Transmitter_t::Send(const iol::Frame_t& frame, int writeTimeout)
{
    Build(frame);
    m_port->Write(m_buffer.data(), m_buffer.size(), writeTimeout, m_abortEvent);
}

// ---- receiving -----------------------------------------------------------------------------

Receiver_t::Receiver_t(spo::CommFile_t* port) : m_port(port) {}

bool Receiver_t::Step(State_t& state, RcvBlock_t& block, std::uint8_t b)
{
    switch (state) {
    case Idle:
        if (b == DLE)
            state = AfterStart;
        break;
    case AfterStart:
        // ETX here is the id 3, not the end of a block whose start we missed: such a stray
        // end is left behind by the lone-DLE rule below once the next block starts.
        if (b == DLE) {
            state = AfterStartDle; // a stuffed id 0x10, or DLE DLE noise
        } else {
            block.Clear();
            block.Append(b);
            state = InBlock;
        }
        break;
    case AfterStartDle:
        if (b == DLE) {
            block.Clear();
            block.Append(DLE);
            state = InBlock;
        } else if (b == ETX) {
            state = Idle;
        } else {
            block.Clear(); // a stray DLE before a block's start
            block.Append(b);
            state = InBlock;
        }
        break;
    case InBlock:
        if (b == DLE)
            state = AfterDleInBlock;
        else
            block.Append(b);
        break;
    case AfterDleInBlock:
        if (b == DLE) {
            block.Append(DLE);
            state = InBlock;
        } else if (b == ETX) {
            state = Idle;
            return true;
        } else {
            // A lone DLE: the block was cut off and the DLE starts the next one.
            block.Clear();
            block.Append(b);
            state = InBlock;
        }
        break;
    }
    return false;
}

void Receiver_t::Remember(std::uint8_t b)
{
    if (m_state == Idle) {
        // Only a DLE leaves the idle state: the start of what may be a block.
        m_raw.assign(1, b);
        m_noise = 1;
        m_trimmed = false;
        m_remembering = true;
        return;
    }
    if (!m_remembering)
        return;
    if (m_noise == m_raw.size() && (b == DLE || b == ETX))
        ++m_noise;
    m_raw.push_back(b);
    // Only the last bytes of one block's length can hold a block that ends here; a start further
    // back in the noise can never count, nor can any once the noise lies that far back.
    if (m_raw.size() > 2 * MaxWireBlock) {
        const std::size_t drop = m_raw.size() - MaxWireBlock;
        if (drop >= m_noise) {
            m_remembering = false;
            m_raw.clear();
            return;
        }
        m_raw.erase(m_raw.begin(), m_raw.begin() + static_cast<std::ptrdiff_t>(drop));
        m_noise -= drop;
        m_trimmed = true;
    }
}

std::optional<iol::Frame_t> Receiver_t::ReadAgain() const
{
    if (!m_remembering)
        return std::nullopt;
    // Each later DLE of the noise before the block, as the block's start: the one whose block
    // ends with the bytes read and passes its check.
    for (std::size_t start = m_trimmed ? 0 : 1; start < m_noise; ++start) {
        if (m_raw[start] != DLE || m_raw.size() - start > MaxWireBlock)
            continue;
        State_t state = Idle;
        RcvBlock_t block;
        for (std::size_t i = start; i < m_raw.size(); ++i) {
            if (!Step(state, block, m_raw[i]))
                continue;
            if (i + 1 == m_raw.size() && block.Check())
                return block.ToFrame();
            break;
        }
    }
    return std::nullopt;
}

void Receiver_t::Feed(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (m_state != Idle || b == DLE)
            Remember(b);
        if (!Step(m_state, m_block, b))
            continue;
        if (m_block.Check()) {
            m_queue.push_back(m_block.ToFrame());
            continue;
        }
        // "DLE DLE" or "DLE ETX" noise before a block makes it read as a longer block of id 0x10
        // or 3: the block read from a later start is the one sent.
        if (std::optional<iol::Frame_t> frame = ReadAgain()) {
            m_queue.push_back(std::move(*frame));
            continue;
        }
        if (m_remembering && m_noise == m_raw.size()) {
            // Nothing but DLE and ETX: noise, whose last DLE ETX may start a block of id 3. The
            // bytes stay remembered, should the block read from an earlier start after all.
            m_block.Clear();
            m_block.Append(ETX);
            m_state = InBlock;
            continue;
        }
        m_unfed.assign(bytes + i + 1, bytes + count);
        throw BadRcvBlock_t(GLO_HERE, m_block.Bytes());
    }
}

bool Receiver_t::FeedKept()
{
    if (m_unfed.empty())
        return false;
    const std::vector<std::uint8_t> kept = std::move(m_unfed);
    m_unfed.clear();
    Feed(kept.data(), kept.size());
    return true;
}

iol::Frame_t Receiver_t::TakeFrame()
{
    iol::Frame_t frame = std::move(m_queue.front());
    m_queue.pop_front();
    return frame;
}

iol::Frame_t Receiver_t::Read(int timeout, thr::Event_t& abortEvent)
{
    const thr::Deadline_t deadline(timeout);
    while (m_queue.empty()) {
        if (FeedKept())
            continue;
        if (deadline.Expired())
            throw glo::Timeout_t(GLO_HERE);
        const auto [bytes, count] = m_port->Read(deadline.Remaining(), abortEvent);
        Feed(bytes, count);
    }
    return TakeFrame();
}

} // namespace ios
