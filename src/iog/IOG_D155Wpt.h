#pragma once
// D152's classes with a 16-bit symbol and a display mode; identifiers keep their inner blanks.
//
// D155 layout (127 bytes): as D151, then the symbol u16 at 124 and the display at 126.

#include "iog/IOG_D151Wpt.h"
#include "iog/IOG_Dspl104.h"
#include "iog/IOG_Smbl102.h"
#include "iog/IOG_Type152.h"

namespace iog {

class D155Wpt_t : public D151Base_t {
public:
    explicit D155Wpt_t(const ioa::ProtocolEntry_t& protocol) : D151Base_t(protocol, true) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The locked class raises iog::WaypointLocked_t.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // The locked class raises iog::WaypointLocked_t once the fields are read.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

private:
    Type152_t m_class;
    Smbl102_t m_symbol;
    Dspl104_t m_display;
};

} // namespace iog
