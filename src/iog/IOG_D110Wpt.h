#pragma once
// D109 with a temperature, a time stamp and the waypoint's categories; it always carries the
// key's alternate subclass word 2 (when set) in place of word 2.
//
// D110 layout (at least 68 bytes):
//   0  1  data type: 1
//   1  1  class
//   2  1  colour in bits 0 to 4, display in bits 5 and 6
//   3  1  attributes: exactly 0x80
//   4  2  symbol u16
//   6  2  subclass code in bits 0 to 10, subclass byte in bits 11 to 15
//   8 40  as D108
//  48  4  estimated time en route u32
//  52  4  temperature f32 (1.0e25: none)
//  56  4  time u32, receiver seconds (0xFFFFFFFF: none)
//  60  2  categories u16
//  62     identifier, comment, facility, city, address, cross road: free texts

#include "iog/IOG_DsplColor110.h"
#include "iog/IOG_RichFields.h"
#include "iog/IOG_Waypoint.h"

namespace iog {

class D110Wpt_t : public Waypoint_t {
public:
    static constexpr std::uint8_t DataType = 1;
    static constexpr std::uint8_t Attributes = 0x80;
    static constexpr std::uint16_t MaxSubclassCode = 0x7FF;
    static constexpr std::uint32_t NoTime = 0xFFFFFFFF;

    explicit D110Wpt_t(const ioa::ProtocolEntry_t& protocol) : Waypoint_t(protocol) {}
    // Field-wise, taken as given (no normalisation).
    D110Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
              const RichFields_t& fields, DsplColor110_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute,
              float temperature, std::uint32_t time, std::uint16_t categories);

    // A key whose subclass code does not fit 11 bits sends the plain user waypoint instead; a time
    // that a receiver cannot hold (before 1989-12-31 or beyond 32 bits) goes out as no time.
    void FromDatabase(const gdb::WaypointId_t& key, const gdb::Waypoint_t& waypoint) override;
    void ToDatabase(gdb::WaypointId_t& key, gdb::Waypoint_t& waypoint) const override;
    // A data type byte other than 1 or an attribute byte other than 0x80 fail the stream.
    void Read(bin::istream& in) override;
    void Write(bin::ostream& out) const override;

    const RichFields_t& GetFields() const noexcept { return m_fields; }
    const DsplColor110_t& GetColorAndDisplay() const noexcept { return m_colorAndDisplay; }
    std::uint32_t GetEstimatedTimeEnRoute() const noexcept { return m_estimatedTimeEnRoute; }
    float GetTemperature() const noexcept { return m_temperature; }
    std::uint32_t GetTime() const noexcept { return m_time; }
    std::uint16_t GetCategories() const noexcept { return m_categories; }

private:
    RichFields_t m_fields;
    DsplColor110_t m_colorAndDisplay;
    std::uint32_t m_estimatedTimeEnRoute = 0xFFFFFFFF;
    float m_temperature = AbsentFloat();
    std::uint32_t m_time = NoTime;
    std::uint16_t m_categories = 0;
};

} // namespace iog
