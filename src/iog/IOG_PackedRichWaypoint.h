#pragma once
// What D109 and D110 share: the rich waypoint fields with colour and display packed into one
// byte, an 11-bit subclass code beside a 5-bit subclass byte, and an estimated time en route.
// D110 adds its fields after that time.
//
// Layout of both (D110's additions marked):
//   0  1  data type: 1
//   1  1  class
//   2  1  colour in bits 0 to 4, display in bits 5 and 6
//   3  1  attributes (D109: written 0x70, high four bits 7; D110: exactly 0x80)
//   4  2  symbol u16
//   6  2  subclass code in bits 0 to 10, subclass byte in bits 11 to 15
//   8 40  subclass words and bytes, position, altitude, depth, distance, state, country code
//  48  4  estimated time en route u32 (seconds)
//  52 10  D110: temperature f32, time u32, categories u16
//  52/62  identifier, comment, facility, city, address, cross road: free texts

#include "iog/IOG_RichFields.h"
#include "iog/IOG_Waypoint.h"

#include <cstdint>

namespace iog {

// The packed subclass field: the byte shifted above the 11-bit code, cut to 16 bits.
std::uint16_t PackSubclass(std::uint16_t code, std::uint8_t byte) noexcept;
void UnpackSubclass(std::uint16_t packed, std::uint16_t& code, std::uint8_t& byte) noexcept;

namespace detail {

template <class ColorAndDisplay>
class PackedRichWaypoint_t : public Waypoint_t {
public:
    static constexpr std::uint8_t DataType = 1;
    // Codes above this would run into the subclass byte's bits of the packed field.
    static constexpr std::uint16_t MaxSubclassCode = 0x7FF;

    // A key whose subclass code does not fit 11 bits sends the plain user waypoint instead.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // A data type byte other than 1 or an attribute byte the record does not take fail the stream.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const RichFields_t& GetFields() const noexcept { return m_fields; }
    const ColorAndDisplay& GetColorAndDisplay() const noexcept { return m_colorAndDisplay; }
    std::uint32_t GetEstimatedTimeEnRoute() const noexcept { return m_estimatedTimeEnRoute; }

protected:
    // alternateWord2: the key's alternate subclass word 2, when set, travels as word 2.
    PackedRichWaypoint_t(const ioa::ProtocolEntry_t& protocol, bool alternateWord2, std::uint8_t attributes)
        : Waypoint_t(protocol), m_alternateWord2(alternateWord2), m_attributes(attributes) {}
    PackedRichWaypoint_t(const ioa::ProtocolEntry_t& protocol, bool alternateWord2, std::uint8_t attributes,
                         std::int32_t latitude, std::int32_t longitude, const RichFields_t& fields,
                         ColorAndDisplay colorAndDisplay, std::uint32_t estimatedTimeEnRoute);

    // Cuts the texts and clears what the class does not carry, as FromDatabase does.
    void NormaliseFields() { m_fields.Normalise(); }

    virtual bool AcceptsAttributes(std::uint8_t attributes) const = 0;
    // The fields after the estimated time en route.
    virtual void FromDatabaseExtras(const gdb::Waypoint_t&) {}
    virtual void ToDatabaseExtras(gdb::Waypoint_t&) const {}
    virtual void ReadExtras(bin::istream&) {}
    virtual void WriteExtras(bin::ostream&) const {}

private:
    bool m_alternateWord2;
    std::uint8_t m_attributes;
    RichFields_t m_fields;
    ColorAndDisplay m_colorAndDisplay;
    std::uint32_t m_estimatedTimeEnRoute = 0xFFFFFFFF;
};

} // namespace detail

} // namespace iog
