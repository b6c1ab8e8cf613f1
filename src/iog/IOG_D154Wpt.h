#pragma once
// D151 with the ten classes of D154 and a 16-bit symbol.
//
// D154 layout (126 bytes): as D151, then the symbol u16 at 124.

#include "iog/IOG_D151Wpt.h"
#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Type154.h"

namespace iog {

class D154Wpt_t : public D151Base_t {
public:
    explicit D154Wpt_t(const ioa::ProtocolEntry_t& protocol) : D151Base_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The locked class raises iog::WaypointLocked_t.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // Runway thresholds, airport intersections, airport NDBs and user symbols (classes 5 to 8)
    // are not taken over unchanged.
    bool IsTransferable() const override;
    // The locked class raises iog::WaypointLocked_t once the fields are read.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    Type154_t m_class;
    Smbl102_t m_symbol;
};

} // namespace iog
