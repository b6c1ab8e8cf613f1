#pragma once
// The rich waypoint record: class, colour, display, symbol, the subclass of a map feature,
// altitude, depth and proximity distance, state, country code and six free texts.
//
// D108 layout (at least 54 bytes):
//   0  1  class
//   1  1  colour (0 to 15, 255)
//   2  1  display (0 to 2)
//   3  1  attributes: written 0x60, ignored when read
//   4  2  symbol u16
//   6  1  subclass code (low 8 bits)
//   7  1  subclass byte
//   8  4  subclass word 1
//  12  4  subclass word 2
//  16  8  subclass bytes
//  24  4  latitude s32
//  28  4  longitude s32
//  32  4  altitude f32 (1.0e25: none)
//  36  4  depth f32
//  40  4  proximity distance f32
//  44  2  state, fixed-width text
//  46  2  country code, fixed-width text
//  48     identifier, comment, facility, city, address, cross road: free texts

#include "iog/IOG_Color108.h"
#include "iog/IOG_Dspl103.h"
#include "iog/IOG_RichFields.h"
#include "iog/IOG_Waypoint.h"

namespace iog {

class D108Wpt_t : public Waypoint_t {
public:
    static constexpr std::uint8_t Attributes = 0x60;

    explicit D108Wpt_t(const ioa::ProtocolEntry_t& protocol) : Waypoint_t(protocol) {}
    // Field-wise, normalised as FromDatabase does.
    D108Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
              const RichFields_t& fields, Color108_t color, Dspl103_t display);

    // A key whose subclass code does not fit the byte sends the plain user waypoint instead.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const RichFields_t& GetFields() const noexcept { return m_fields; }
    const Color108_t& GetColor() const noexcept { return m_color; }
    const Dspl103_t& GetDisplay() const noexcept { return m_display; }

private:
    RichFields_t m_fields;
    Color108_t m_color;
    Dspl103_t m_display;
};

} // namespace iog
