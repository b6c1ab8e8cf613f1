#pragma once
// The proximity waypoint record of A400 with D103's fields (64 bytes: the D103 layout and the
// proximity distance f32 at 60).

#include "iog/IOG_D103Wpt.h"

namespace iog {

class D403Prx_t : public D103Wpt_t {
public:
    explicit D403Prx_t(const ioa::ProtocolEntry_t& protocol) : D103Wpt_t(protocol) {}

    // A waypoint without a proximity distance sends 0.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The proximity distance is always present afterwards.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    float m_proximityDistance = 0.0f;
};

} // namespace iog
