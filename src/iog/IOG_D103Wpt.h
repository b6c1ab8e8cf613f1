#pragma once
// D100 with one of sixteen symbols and a display mode (also the base of D107 and D403).
//
// D103 layout (60 bytes): the D100 layout, then
//  58  1  symbol (0 to 15)
//  59  1  display (0 to 2)

#include "iog/IOG_D100Wpt.h"
#include "iog/IOG_Dspl103.h"
#include "iog/IOG_Smbl103.h"

namespace iog {

class D103Wpt_t : public D100Wpt_t {
public:
    explicit D103Wpt_t(const ioa::ProtocolEntry_t& protocol) : D100Wpt_t(protocol) {}

    // A symbol without one of the sixteen rows sends 0.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const Smbl103_t& GetSymbol() const noexcept { return m_symbol; }
    const Dspl103_t& GetDisplay() const noexcept { return m_display; }

private:
    Smbl103_t m_symbol;
    Dspl103_t m_display;
};

} // namespace iog
