/*
 * Answers the program's file requests as the receiver would. OnFrame records each request (89) and
 * each error code (92) the program sends. It then replies with an error, with raw bytes, or with
 * an acceptance followed by the file split into data packets (90). The setup is fixed at
 * construction. Requests and errors collect under one mutex, so Requests and ErrorsReceived can be
 * read from another thread while Handler's closure runs.
 */
#include "sim/receiver/SIM_Files.h"

#include "sim/receiver/SIM_Receiver.h"

#include <algorithm>

namespace sim {

namespace {
constexpr std::uint16_t kRequest = 89, kData = 90, kAccept = 91, kError = 92, kStray = 77;
constexpr std::size_t kFull = 254;

std::uint16_t Le16(const std::vector<std::uint8_t>& d, std::size_t at)
{
    // Reads a little-endian word at the offset, or gives 0xFFFF when fewer than two bytes remain,
    // so a short request reads as all ones.
    return at + 1 < d.size() ? static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)) : 0xFFFF;
}

std::vector<std::uint8_t> ErrorData(std::uint16_t code, const std::string& text)
{
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)};
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
    return d;
}
} // namespace

Files_t::Files_t(FilesSetup_t setup) : m_setup(std::move(setup)) {}

FrameHandler_t Files_t::Handler()
{
    return [this](Receiver_t& receiver, const Frame_t& frame) { return OnFrame(receiver, frame); };
}

bool Files_t::OnFrame(Receiver_t& receiver, const Frame_t& frame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (frame.id == kError) {
        m_errors.push_back(Le16(frame.data, 0));
        return true;
    }
    if (frame.id != kRequest)
        return false;
    // Reads three words at offsets 0, 2 and 4, then the name up to a NUL or the end of the frame.
    Request_t request{Le16(frame.data, 0), Le16(frame.data, 2), Le16(frame.data, 4), {}};
    for (std::size_t i = 6; i < frame.data.size() && frame.data[i] != 0; ++i)
        request.name += static_cast<char>(frame.data[i]);
    m_requests.push_back(request);

    if (m_setup.rawReply) {
        receiver.Send(Frame_t{kError, *m_setup.rawReply});
        return true;
    }
    const auto file = m_setup.files.find(request.name);
    if (file == m_setup.files.end()) {
        receiver.Send(Frame_t{kError, ErrorData(m_setup.missingCode, m_setup.missingText)});
        return true;
    }
    receiver.Send(Frame_t{m_setup.replyId.value_or(kAccept), {0x00, 0x10, 0x00, 0x00}});
    if (m_setup.leadingRepeat)
        receiver.Send(Frame_t{kData, {1, 0xEE, 0xEE}});

    const auto& bytes = file->second;
    std::uint8_t toggle = 0;
    unsigned number = 0;
    std::size_t at = 0;
    for (;;) {
        // A full packet carries 254 file bytes, and the loop stops after the first shorter one. A
        // 508-byte file therefore goes out as 254, 254 and then a packet holding only its toggle,
        // and an empty file goes out as one toggle-only packet.
        const std::size_t n = std::min(kFull, bytes.size() - at);
        Frame_t data{kData, {toggle}};
        data.data.insert(data.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        ++number;
        receiver.Send(data);
        // The fault counters start from 1, so a setting of 0 never matches.
        if (number == m_setup.repeat)
            receiver.Send(data);
        if (number == m_setup.strayAfter)
            receiver.Send(Frame_t{kStray, {1, 2, 3}});
        if (number == m_setup.errorAfter)
            receiver.Send(Frame_t{kError, ErrorData(4, "gone")});
        at += n;
        toggle ^= 1;
        if (n < kFull)
            break;
    }
    return true;
}

std::vector<Files_t::Request_t> Files_t::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::vector<std::uint16_t> Files_t::ErrorsReceived() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_errors;
}

} // namespace sim
