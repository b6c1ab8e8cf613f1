#pragma once
// D101 with a 16-bit symbol.
//
// D102 layout (64 bytes): the D100 layout, then
//  58  4  proximity distance f32 (metres)
//  62  2  symbol u16

#include "iog/IOG_D101Wpt.h"
#include "iog/IOG_Smbl102.h"

namespace iog {

class D102Wpt_t : public D101Base_t {
public:
    explicit D102Wpt_t(const ioa::ProtocolEntry_t& protocol, bool keepBlanks = false)
        : D101Base_t(protocol, keepBlanks) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const Smbl102_t& GetSymbol() const noexcept { return m_symbol; }

private:
    Smbl102_t m_symbol;
};

} // namespace iog
