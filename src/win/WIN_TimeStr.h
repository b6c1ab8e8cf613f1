#pragma once
// Calendar fields of a time formatted as a Windows locale shows a date and a time of day.

#include "glo/GLO_Optional.h"
#include "glo/GLO_Time.h"

#include <cstdint>
#include <string>

namespace win {

struct SystemTime_t {
    std::uint16_t year = 1970;
    std::uint16_t month = 1;     // 1 to 12
    std::uint16_t dayOfWeek = 4; // 0 is Sunday
    std::uint16_t day = 1;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

// Year plus 1900, month plus 1, the rest copied, milliseconds 0.
SystemTime_t ToSystemTime(const glo::CalendarFields_t& fields);

// Flags of TimeStr_t::Time.
inline constexpr std::uint32_t TimeNoMinutesOrSeconds = 0x1;
inline constexpr std::uint32_t TimeNoSeconds = 0x2;
inline constexpr std::uint32_t TimeNoTimeMarker = 0x4;
inline constexpr std::uint32_t TimeForce24HourFormat = 0x8;

class TimeStr_t {
public:
    // The fields of the time moved by the zone offset (none: UTC), for the locale id.
    TimeStr_t(const glo::Time_t& time, const glo::Optional_t<glo::TimeSpan_t>& zoneOffset, std::uint32_t localeId);

    // The time of day in the locale's time picture; an unknown locale raises win::Error_t
    // ("WIN_TimeStr", 176).
    std::string Time(std::uint32_t flags) const;
    // The date in the locale's short date picture; an unknown locale raises win::Error_t
    // ("WIN_TimeStr", 130).
    std::string Date() const;

    const SystemTime_t& GetFields() const noexcept { return m_fields; }
    const glo::Optional_t<glo::TimeSpan_t>& GetZoneOffset() const noexcept { return m_zoneOffset; }

private:
    SystemTime_t m_fields;
    std::uint32_t m_localeId;
    glo::Optional_t<glo::TimeSpan_t> m_zoneOffset;
};

// Formats fields by a Windows picture (d dd ddd dddd M MM MMM MMMM y yy yyyy h hh H HH m mm
// s ss t tt, text in single quotes taken as it is) with English day and month names.
std::string FormatPicture(const std::string& picture, const SystemTime_t& fields);

} // namespace win
