#pragma once
// D109 with a temperature, a time stamp and the waypoint's categories (layout in
// IOG_PackedRichWaypoint.h; at least 68 bytes); it always carries the key's alternate subclass
// word 2 (when set) in place of word 2.

#include "iog/IOG_DsplColor110.h"
#include "iog/IOG_PackedRichWaypoint.h"

namespace iog {

class D110Wpt_t : public detail::PackedRichWaypoint_t<DsplColor110_t> {
public:
    static constexpr std::uint8_t Attributes = 0x80;
    static constexpr std::uint32_t NoTime = 0xFFFFFFFF;

    explicit D110Wpt_t(const ioa::ProtocolEntry_t& protocol) : PackedRichWaypoint_t(protocol, true, Attributes) {}
    // Field-wise, taken as given (no normalisation).
    D110Wpt_t(const ioa::ProtocolEntry_t& protocol, std::int32_t latitude, std::int32_t longitude,
              const RichFields_t& fields, DsplColor110_t colorAndDisplay, std::uint32_t estimatedTimeEnRoute,
              float temperature, std::uint32_t time, std::uint16_t categories);

    float GetTemperature() const noexcept { return m_temperature; }
    std::uint32_t GetTime() const noexcept { return m_time; }
    std::uint16_t GetCategories() const noexcept { return m_categories; }

protected:
    bool AcceptsAttributes(std::uint8_t attributes) const override { return attributes == Attributes; }
    // A time that a receiver cannot hold (before 1989-12-31 or beyond 32 bits) goes out as none.
    void FromDatabaseExtras(const gdb::Waypoint_t& waypoint) override;
    void ToDatabaseExtras(gdb::Waypoint_t& waypoint) const override;
    void ReadExtras(bin::istream& in) override;
    void WriteExtras(bin::ostream& out) const override;

private:
    float m_temperature = AbsentFloat();
    std::uint32_t m_time = NoTime;
    std::uint16_t m_categories = 0;
};

} // namespace iog
