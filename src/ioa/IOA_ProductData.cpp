/*
 * Reads and writes packet 255 and derives a display name from its first description string. Decode
 * parses into locals and assigns the members only at the end, so a frame that throws leaves the
 * earlier values in place.
 */
#include "ioa/IOA_ProductData.h"

#include "iol/IOL_Exception.h"

namespace ioa {

void ProductData_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    iol::FrameStream_t in(frame);
    std::uint16_t productId = 0;
    std::int16_t version = 0;
    bin::Read(in, productId);
    bin::Read(in, version);
    if (!bin::IsGood(in))
        throw iol::BadFrame_t(GLO_HERE, frame);
    std::vector<std::string> descriptions;
    // Peek is negative once the data are used up, which ends the loop after the last string.
    while (bin::Peek(in) >= 0) {
        std::string text;
        bin::ReadCString(in, text);
        if (!bin::IsGood(in))
            break; // no terminator of its own: dropped
        descriptions.push_back(std::move(text));
    }
    m_productId = productId;
    m_softwareVersion = version;
    m_descriptions = std::move(descriptions);
}

iol::Frame_t ProductData_t::Encode() const
{
    bin::stringstream out;
    bin::Write(out, m_productId);
    bin::Write(out, m_softwareVersion);
    for (const auto& text : m_descriptions)
        bin::WriteCString(out, text);
    return MakeFrame(out);
}

std::string ProductData_t::Description() const
{
    if (m_descriptions.empty())
        return NoDescription;
    const std::string& first = m_descriptions.front();
    // With neither tail, find gives npos and substr keeps the whole string; "Unit Software 2.1"
    // gives "Unit".
    auto at = first.find(" Software");
    if (at == std::string::npos)
        at = first.find(" software");
    return first.substr(0, at);
}

} // namespace ioa
