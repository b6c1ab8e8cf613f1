#pragma once
// The oldest waypoint records: a six-character identifier and a 40-character comment around
// the position (D100), and the records that extend it (D101 to D104, D107, D151 to D155, D400,
// D403).
//
// D100 layout (58 bytes):
//   0  6  identifier, fixed-width text
//   6  4  latitude s32
//  10  4  longitude s32
//  14  4  reserved u32 (kept when received, 0 when filled from the database)
//  18 40  comment, fixed-width text

#include "iog/IOG_Waypoint.h"

#include <cstdint>
#include <string>

namespace iog {

class D100Wpt_t : public Waypoint_t {
public:
    static constexpr std::size_t IdentifierWidth = 6;
    static constexpr std::size_t CommentWidth = 40;

    // keepBlanks: identifiers keep their inner blanks (D104, D155); every other record drops them.
    explicit D100Wpt_t(const ioa::ProtocolEntry_t& protocol, bool keepBlanks = false);

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const std::string& GetIdentifier() const noexcept { return m_identifier; }
    const std::string& GetComment() const noexcept { return m_comment; }
    bool GetKeepBlanks() const noexcept { return m_keepBlanks; }

protected:
    std::string Identifier(const std::string& name) const;

    std::string m_identifier;
    std::uint32_t m_reserved = 0;
    std::string m_comment;
    bool m_keepBlanks;
};

} // namespace iog
