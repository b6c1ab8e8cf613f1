#pragma once
// D102 with a display mode; its identifiers keep their inner blanks.
//
// D104 layout (65 bytes): the D102 layout, then
//  64  1  display (1, 3 or 5)

#include "iog/IOG_D102Wpt.h"
#include "iog/IOG_Dspl104.h"

namespace iog {

class D104Wpt_t : public D102Wpt_t {
public:
    explicit D104Wpt_t(const ioa::ProtocolEntry_t& protocol) : D102Wpt_t(protocol, true) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const Dspl104_t& GetDisplay() const noexcept { return m_display; }

private:
    Dspl104_t m_display;
};

} // namespace iog
