/*
 * Plays the receiver's side of the application channel for a simulated device. Handler hands back
 * a lambda that routes each frame to OnFrame. OnFrame logs the frame under m_lock, then builds
 * little-endian payloads from the setup and replies through the Receiver_t. Requests, Commands,
 * DataRequests and UnitName read the log and the current name back under the same lock. A unit
 * name sent by the host replaces the one in the setup and is what later name requests return.
 */
#include "sim/receiver/SIM_Application.h"

#include "sim/receiver/SIM_Receiver.h"

#include <sstream>

namespace sim {

namespace {

// Packet ids and command codes, as the receiver knows them.
constexpr std::uint16_t kCommand = 10, kTimeData = 14, kDataRequest = 28, kUnitId = 38, kMemoryInfo = 95;
constexpr std::uint16_t kProtocolArray = 253, kProductRequest = 254, kProductData = 255;
constexpr std::uint16_t kUnitName = 525, kUnitNameRequest = 526;
constexpr std::uint16_t kCmdSendTime = 5, kCmdTurnOff = 8, kCmdSendUnitId = 14, kCmdSendMemory = 63;

// Appends the low `width` bytes of v, least significant first, so width may be at most 4. For
// example, 0x01020304 with width 2 gives 04 03.
void Put(std::vector<std::uint8_t>& d, std::uint32_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// An empty text still writes one zero byte.
void PutText(std::vector<std::uint8_t>& d, const std::string& text)
{
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
}

// A frame with fewer than two data bytes yields 0xFFFF, which matches no command code, so such a
// command falls to the default case.
std::uint16_t Word(const Frame_t& frame)
{
    return frame.data.size() >= 2 ? static_cast<std::uint16_t>(frame.data[0] | (frame.data[1] << 8)) : 0xFFFF;
}

} // namespace

Application_t::Application_t(ApplicationSetup_t setup) : m_setup(std::move(setup)) {}

FrameHandler_t Application_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

// Splits on whitespace. The first character of each word is the tag and the rest is read as
// decimal, so "A010" becomes ('A', 10). Words of one character are skipped, a rest that is not a
// number makes std::stoul throw, and values above 65535 are cut by the cast.
std::vector<std::pair<char, std::uint16_t>> Application_t::ParseEntries(const std::string& text)
{
    std::vector<std::pair<char, std::uint16_t>> entries;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word.size() >= 2)
            entries.emplace_back(word[0], static_cast<std::uint16_t>(std::stoul(word.substr(1))));
    return entries;
}

// The id is followed by the version as two's complement, so -1 goes out as FF FF, then each
// description zero-terminated.
std::vector<std::uint8_t> Application_t::ProductData() const
{
    if (m_setup.rawProductData)
        return *m_setup.rawProductData;
    std::vector<std::uint8_t> d;
    Put(d, m_setup.product.id, 2);
    Put(d, static_cast<std::uint16_t>(m_setup.product.version), 2);
    for (const auto& text : m_setup.product.descriptions)
        PutText(d, text);
    return d;
}

// Each entry takes three bytes, its tag then its number: "A010 T001" gives 'A' 0A 00 'T' 01 00.
// OnFrame calls this only when one of the two setups is present, and raw bytes win, so the text is
// read only when it is set.
std::vector<std::uint8_t> Application_t::Protocols() const
{
    if (m_setup.rawProtocols)
        return *m_setup.rawProtocols;
    std::vector<std::uint8_t> d;
    for (const auto& [tag, number] : ParseEntries(*m_setup.protocols)) {
        d.push_back(static_cast<std::uint8_t>(tag));
        Put(d, number, 2);
    }
    return d;
}

bool Application_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Every frame is logged, including those this handler declines with false.
    m_requests.push_back(frame);
    switch (frame.id) {
    case kProductRequest:
        receiver.Send(Frame_t{kProductData, ProductData()});
        if (m_setup.protocols || m_setup.rawProtocols)
            receiver.Send(Frame_t{kProtocolArray, Protocols()});
        return true;
    // Data requests are only logged; DataRequests reads their masks back from the log.
    case kDataRequest:
        return true;
    case kUnitNameRequest:
        if (m_setup.answerUnitName) {
            std::vector<std::uint8_t> d;
            PutText(d, m_setup.unitName);
            receiver.Send(Frame_t{kUnitName, std::move(d)});
        }
        return true;
    case kUnitName: {
        // A new name, up to its terminator.
        std::string name;
        // Stops at the first zero or at the end of the data, so a name with no terminator is taken
        // whole.
        for (auto b : frame.data) {
            if (b == 0)
                break;
            name += static_cast<char>(b);
        }
        m_setup.unitName = name;
        return true;
    }
    case kCommand:
        break;
    default:
        return false;
    }
    switch (Word(frame)) {
    case kCmdSendTime: {
        const Clock_t& c = m_setup.clock;
        // Layout: month, day, year as two bytes, hour as two bytes, minute, second. Year 2000 goes
        // out as D0 07.
        std::vector<std::uint8_t> d{c.month, c.day};
        Put(d, c.year, 2);
        Put(d, c.hour, 2);
        d.push_back(c.minute);
        d.push_back(c.second);
        receiver.Send(Frame_t{kTimeData, std::move(d)});
        return true;
    }
    case kCmdSendUnitId: {
        std::vector<std::uint8_t> d;
        Put(d, m_setup.unitId, 4);
        receiver.Send(Frame_t{kUnitId, std::move(d)});
        return true;
    }
    case kCmdSendMemory: {
        const MemoryInfo_t& m = m_setup.memory;
        std::vector<std::uint8_t> d;
        Put(d, m.first, 2);
        Put(d, m.second, 2);
        Put(d, m.size, 4);
        // Without a status the packet is eight bytes long.
        if (m.status)
            d.push_back(*m.status);
        receiver.Send(Frame_t{kMemoryInfo, std::move(d)});
        return true;
    }
    case kCmdTurnOff:
        // The lock is released first, so m_lock is not held while PowerOff runs.
        guard.unlock();
        receiver.PowerOff();
        return true;
    default:
        return true; // abort and other commands: noted, nothing to answer
    }
}

std::vector<Frame_t> Application_t::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Works on a copy from Requests, so the lock is taken once. A command frame shorter than two bytes
// shows up as 0xFFFF.
std::vector<std::uint16_t> Application_t::Commands() const
{
    std::vector<std::uint16_t> codes;
    for (const auto& f : Requests())
        if (f.id == kCommand)
            codes.push_back(Word(f));
    return codes;
}

std::vector<std::uint16_t> Application_t::DataRequests() const
{
    std::vector<std::uint16_t> masks;
    for (const auto& f : Requests())
        if (f.id == kDataRequest)
            masks.push_back(Word(f));
    return masks;
}

std::string Application_t::UnitName() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_setup.unitName;
}

} // namespace sim
