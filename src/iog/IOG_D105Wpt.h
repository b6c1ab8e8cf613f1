#pragma once
// A waypoint with a 16-bit symbol and an identifier of up to 63 characters.
//
// D105 layout (at least 11 bytes):
//   0  4  latitude s32
//   4  4  longitude s32
//   8  2  symbol u16
//  10  1-64  identifier, bounded text (at most 63 characters and a NUL)

#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Waypoint.h"

#include <string>

namespace iog {

class D105Wpt_t : public Waypoint_t {
public:
    static constexpr std::size_t IdentifierLimit = 64;

    explicit D105Wpt_t(const ioa::ProtocolEntry_t& protocol) : Waypoint_t(protocol) {}

    // The identifier is the key's name with its blanks; no comment travels.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const std::string& GetIdentifier() const noexcept { return m_identifier; }

protected:
    Smbl102_t m_symbol;
    std::string m_identifier;
};

} // namespace iog
