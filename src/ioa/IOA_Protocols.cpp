/*
 * Reads and writes packet 253 as 3-byte entries and answers capability questions by a linear
 * search in announced order. Supports relies on that order: the D entries directly after a
 * protocol entry name its data types.
 */
#include "ioa/IOA_Protocols.h"

#include "bin/BIN_LittleEndian.h"
#include "ioa/IOA_Exception.h"

#include <algorithm>
#include <cstdio>

namespace ioa {

std::string ProtocolEntry_t::ToString() const
{
    char text[16];
    // %03u pads to three digits but never truncates: 1234 prints as "A1234", which fits the 16
    // bytes.
    std::snprintf(text, sizeof text, "%c%03u", tag, static_cast<unsigned>(number));
    return text;
}

void Protocols_t::Decode(const iol::Frame_t& frame)
{
    iol::Packet_t::Decode(frame);
    const auto& data = frame.GetData();
    Entries_t entries;
    entries.reserve(data.size() / 3);
    // at + 3 <= size stops before a partial entry: 7 bytes give 2 entries.
    for (std::size_t at = 0; at + 3 <= data.size(); at += 3)
        entries.push_back({static_cast<char>(data[at]),
                           bin::GetU16(&data[at + 1])});
    m_entries = std::move(entries);
}

iol::Frame_t Protocols_t::Encode() const
{
    bin::stringstream out;
    for (const auto& e : m_entries) {
        bin::Write(out, static_cast<std::uint8_t>(e.tag));
        bin::Write(out, e.number);
    }
    return MakeFrame(out);
}

bool Protocols_t::IsListed(char tag, std::uint16_t number) const
{
    return std::find(m_entries.begin(), m_entries.end(), ProtocolEntry_t{tag, number}) != m_entries.end();
}

bool Protocols_t::Supports(char tag, std::uint16_t number, const DataTypeSets_t& sets) const
{
    auto it = std::find(m_entries.begin(), m_entries.end(), ProtocolEntry_t{tag, number});
    if (it == m_entries.end())
        return false;
    for (const auto& accepted : sets) {
        // The i-th set checks the i-th entry after the match. With "A100 D100", set {100, 101}
        // gives true and set {101} gives false; if A200 followed A100 instead, the call throws.
        ++it;
        if (it == m_entries.end() || it->tag != 'D')
            throw Exception_t(GLO_UNIT("IOA_Protocols", 164));
        if (accepted.count(it->number) == 0)
            return false;
    }
    return true;
}

std::string Protocols_t::ToString() const
{
    std::string text;
    for (const auto& e : m_entries) {
        if (!text.empty())
            text += ' ';
        text += e.ToString();
    }
    return text;
}

} // namespace ioa
