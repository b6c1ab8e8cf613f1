#pragma once
// D100 with a proximity distance (D101Base, also the whole of D400), and D101 with a one-byte
// symbol after it.
//
// D101 layout (63 bytes): the D100 layout, then
//  58  4  proximity distance f32 (metres)
//  62  1  symbol

#include "iog/IOG_D100Wpt.h"
#include "iog/IOG_Smbl102.h"

namespace iog {

class D101Base_t : public D100Wpt_t {
public:
    explicit D101Base_t(const ioa::ProtocolEntry_t& protocol, bool keepBlanks = false)
        : D100Wpt_t(protocol, keepBlanks) {}

    // A waypoint without a proximity distance sends 0.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    // The proximity distance is always present afterwards, 0 included.
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    float GetProximityDistance() const noexcept { return m_proximityDistance; }

protected:
    float m_proximityDistance = 0.0f;
};

class D101Wpt_t : public D101Base_t {
public:
    explicit D101Wpt_t(const ioa::ProtocolEntry_t& protocol) : D101Base_t(protocol) {}

    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const Smbl101_t& GetSymbol() const noexcept { return m_symbol; }

private:
    Smbl101_t m_symbol;
};

} // namespace iog
