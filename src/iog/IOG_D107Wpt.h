#pragma once
// D103 with a proximity distance and one of four colours.
//
// D107 layout (65 bytes): the D103 layout, then
//  60  4  proximity distance f32 (metres)
//  64  1  colour (0 to 3)

#include "iog/IOG_Color107.h"
#include "iog/IOG_D103Wpt.h"

namespace iog {

class D107Wpt_t : public D103Wpt_t {
public:
    explicit D107Wpt_t(const ioa::ProtocolEntry_t& protocol) : D103Wpt_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    float m_proximityDistance = 0.0f;
    Color107_t m_color;
};

} // namespace iog
