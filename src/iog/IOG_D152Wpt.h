#pragma once
// D151 with the five classes of D152 (and the locked class 5).
//
// D152 layout (124 bytes): as D151.

#include "iog/IOG_D151Wpt.h"
#include "iog/IOG_Type152.h"

namespace iog {

class D152Wpt_t : public D151Base_t {
public:
    explicit D152Wpt_t(const ioa::ProtocolEntry_t& protocol) : D151Base_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The locked class raises iog::WaypointLocked_t.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // The locked class raises iog::WaypointLocked_t once the fields are read.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    Type152_t m_class;
};

} // namespace iog
