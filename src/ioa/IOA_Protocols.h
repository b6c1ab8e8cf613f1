#pragma once
// The receiver's protocol capabilities (packet 253): entries of a tag letter and a number,
// written A010, D110, T001, kept in the order the receiver announced them.

#include "iol/IOL_Packet.h"

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace ioa {

struct ProtocolEntry_t {
    char tag = 0;
    std::uint16_t number = 0;

    friend bool operator==(const ProtocolEntry_t&, const ProtocolEntry_t&) = default;
    // The letter and the number in (at least) three digits: "A010".
    std::string ToString() const;
};

class Protocols_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 253;
    using Entries_t = std::vector<ProtocolEntry_t>;
    // The accepted data-type numbers of each D entry that must follow a protocol.
    using DataTypeSets_t = std::vector<std::set<std::uint16_t>>;

    Protocols_t() : iol::Packet_t(Id) {}
    explicit Protocols_t(Entries_t entries) : iol::Packet_t(Id), m_entries(std::move(entries)) {}
    Protocols_t(const Protocols_t&) = default;
    Protocols_t& operator=(const Protocols_t&) = default;

    // Wire: 3 bytes an entry (letter, number little-endian) to the end of the data; a trailing
    // partial entry is ignored.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    const Entries_t& GetEntries() const noexcept { return m_entries; }
    bool IsEmpty() const noexcept { return m_entries.empty(); }
    std::size_t Size() const noexcept { return m_entries.size(); }
    void Append(ProtocolEntry_t entry) { m_entries.push_back(entry); }
    void Clear() noexcept { m_entries.clear(); }

    // Whether an entry with this letter and number is listed.
    bool IsListed(char tag, std::uint16_t number) const;

    // The first (tag, number) entry, followed by one D entry per set whose number the set
    // accepts. An entry that is missing or not a D entry where a set expects one raises
    // ioa::Exception_t ("IOA_Protocols", 164): the receiver's list is broken.
    bool Supports(char tag, std::uint16_t number, const DataTypeSets_t& sets = {}) const;
    // A601.
    bool SupportsUnitName() const { return Supports('A', 601); }

    // The entries separated by blanks: "L001 A010 A100 D100".
    std::string ToString() const;

private:
    Entries_t m_entries;
};

} // namespace ioa
