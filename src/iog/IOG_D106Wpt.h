#pragma once
// D105 with a map-point class, a subclass and the class of the route link that leaves the
// waypoint (route waypoints of A200/A201).
//
// D106 layout (at least 28 bytes):
//   0  1  class u8 (0, 129 to 131, 144 to 148)
//   1  4  subclass word u32
//   5  2  subclass u16
//   7  1  link class u8 (160 to 167, 255)
//   8  4  subclass word u32
//  12  2  subclass u16
//  14  4  latitude s32
//  18  4  longitude s32
//  22  2  symbol u16
//  24  1-64  identifier, bounded text
//  then    link identifier, free text

#include "iog/IOG_D105Wpt.h"

#include <cstdint>
#include <string>

namespace iog {

class D106Wpt_t : public D105Wpt_t {
public:
    static constexpr std::uint8_t NoClass = 255;

    explicit D106Wpt_t(const ioa::ProtocolEntry_t& protocol) : D105Wpt_t(protocol) {}

    // Class 0 for a user waypoint, else 255; the subclass and link fields keep what the object
    // holds. A class of 255 does not convert back into the database.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // The default link with the type and direction of the link class.
    void LinkInfo(gdb::Path_t& link) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    std::uint8_t GetClass() const noexcept { return m_class; }
    std::uint8_t GetLinkClass() const noexcept { return m_linkClass; }
    const std::string& GetLinkIdentifier() const noexcept { return m_linkIdentifier; }

private:
    std::uint8_t m_class = NoClass;
    std::uint32_t m_subclassWord1 = 0xFFFFFFFF;
    std::uint16_t m_subclass1 = 0;
    std::uint8_t m_linkClass = NoClass;
    std::uint32_t m_subclassWord2 = 0xFFFFFFFF;
    std::uint16_t m_subclass2 = 0;
    std::string m_linkIdentifier;
};

} // namespace iog
