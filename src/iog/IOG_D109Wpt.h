#pragma once
// D108 with colour and display packed into one byte, an 11-bit subclass code and an estimated
// time en route. D109B, used when the receiver lists A904, carries the key's alternate subclass
// word 2 in place of word 2.
//
// D109 layout (at least 58 bytes):
//   0  1  data type: 1
//   1  1  class
//   2  1  colour in bits 0 to 4, display in bits 5 and 6
//   3  1  attributes: written 0x70; the high four bits must be 7
//   4  2  symbol u16
//   6  2  subclass code in bits 0 to 10, subclass byte in bits 11 to 15
//   8 40  subclass words and bytes, position, altitude, depth, distance, state, country code
//         (as D108)
//  48  4  estimated time en route u32 (seconds)
//  52     identifier, comment, facility, city, address, cross road: free texts

#include "iog/IOG_DsplColor109.h"
#include "iog/IOG_RichFields.h"
#include "iog/IOG_Waypoint.h"

namespace iog {

class D109Wpt_t : public Waypoint_t {
public:
    static constexpr std::uint8_t DataType = 1;
    static constexpr std::uint8_t Attributes = 0x70;
    // Codes above this would run into the subclass byte's bits of the packed field.
    static constexpr std::uint16_t MaxSubclassCode = 0x7FF;

    explicit D109Wpt_t(const ioa::ProtocolEntry_t& protocol) : D109Wpt_t(protocol, false) {}
    // Field-wise, normalised as FromDatabase does.
    D109Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
              const RichFields_t& fields, DsplColor109_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute);

    // A key whose subclass code does not fit 11 bits sends the plain user waypoint instead.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // A data type byte other than 1 or an attribute byte outside 0x70 to 0x7F fail the stream.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const RichFields_t& GetFields() const noexcept { return m_fields; }
    const DsplColor109_t& GetColorAndDisplay() const noexcept { return m_colorAndDisplay; }
    std::uint32_t GetEstimatedTimeEnRoute() const noexcept { return m_estimatedTimeEnRoute; }

protected:
    D109Wpt_t(const ioa::ProtocolEntry_t& protocol, bool alternateWord2)
        : Waypoint_t(protocol), m_alternateWord2(alternateWord2) {}

private:
    bool m_alternateWord2;
    RichFields_t m_fields;
    DsplColor109_t m_colorAndDisplay;
    std::uint32_t m_estimatedTimeEnRoute = 0xFFFFFFFF;
};

class D109BWpt_t : public D109Wpt_t {
public:
    explicit D109BWpt_t(const ioa::ProtocolEntry_t& protocol) : D109Wpt_t(protocol, true) {}
};

// The packed subclass field of D109 and D110: the byte shifted above the 11-bit code.
std::uint16_t PackSubclass(std::uint16_t code, std::uint8_t byte) noexcept;
void UnpackSubclass(std::uint16_t packed, std::uint16_t& code, std::uint8_t& byte) noexcept;

} // namespace iog
