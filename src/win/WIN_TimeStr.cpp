/*
 * Formats a time the way a Windows locale shows it. The constructor shifts the time by the zone
 * offset and stores its calendar fields once. Time and Date each fetch a picture from the locale,
 * and Time first trims that picture according to its flags. Both then pass the picture and the
 * stored fields to FormatPicture, which walks the picture in runs of equal letters. A locale
 * failure is raised again at this unit's own site, with the original code.
 */
#include "win/WIN_TimeStr.h"

#include "win/WIN_Exception.h"
#include "win/WIN_Locale.h"

namespace win {

namespace {


constexpr const char* dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// Pads with zeros on the left up to the width but never cuts: Number(7, 2) is "07", and
// Number(2024, 2) stays "2024".
std::string Number(unsigned value, std::size_t width)
{
    std::string text = std::to_string(value);
    while (text.size() < width)
        text.insert(text.begin(), '0');
    return text;
}

// Removes the seconds, the minutes or the time marker from a time picture, with the separator
// or blank that leads to what is removed.
std::string TrimPicture(const std::string& picture, char field)
{
    std::string out;
    // Example with field 's': "h:mm:ss tt" copies "h:mm:", skips "ss", pops the ':' to leave
    // "h:mm", then copies " tt" to give "h:mm tt". Every run of the field letter is removed, not
    // only the first.
    for (std::size_t i = 0; i < picture.size();) {
        if (picture[i] != field) {
            out += picture[i++];
            continue;
        }
        while (i < picture.size() && picture[i] == field)
            ++i;
        // Drop the separator before the field.
        while (!out.empty() && (out.back() == ':' || out.back() == ' ' || out.back() == '.'))
            out.pop_back();
    }
    // A marker that led the picture leaves its blank behind.
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

} // namespace

SystemTime_t ToSystemTime(const glo::CalendarFields_t& fields)
{
    SystemTime_t time;
    time.year = static_cast<std::uint16_t>(fields.year + 1900);
    time.month = static_cast<std::uint16_t>(fields.month + 1);
    time.dayOfWeek = static_cast<std::uint16_t>(fields.dayOfWeek);
    time.day = static_cast<std::uint16_t>(fields.day);
    time.hour = static_cast<std::uint16_t>(fields.hour);
    time.minute = static_cast<std::uint16_t>(fields.minute);
    time.second = static_cast<std::uint16_t>(fields.second);
    time.milliseconds = 0;
    return time;
}

// An absent offset is treated as a zero span, so the fields are UTC. They are computed once here
// and reused by every Time and Date call.
TimeStr_t::TimeStr_t(const glo::Time_t& time, const glo::Optional_t<glo::TimeSpan_t>& zoneOffset, std::uint32_t localeId)
    : m_fields(ToSystemTime(time.ToZoneFields(zoneOffset ? zoneOffset.Get() : glo::TimeSpan_t(0.0)))),
      m_localeId(localeId), m_zoneOffset(zoneOffset)
{
}

std::string TimeStr_t::Time(std::uint32_t flags) const
{
    std::string picture;
    try {
        picture = LocaleInfoText(m_localeId, LocaleTimeFormat);
    } catch (const Error_t& e) {
        // The locale failure is raised again at this unit's site 176, keeping the original error
        // code.
        throw Error_t(GLO_UNIT("WIN_TimeStr", 176), e.GetCode());
    }
    // Dropping minutes implies dropping seconds, so either flag trims the seconds first. For
    // example, "h:mm:ss" becomes "h:mm", and then "h" under TimeNoMinutesOrSeconds.
    if ((flags & (TimeNoSeconds | TimeNoMinutesOrSeconds)) != 0)
        picture = TrimPicture(picture, 's');
    if ((flags & TimeNoMinutesOrSeconds) != 0)
        picture = TrimPicture(picture, 'm');
    // Turning every 'h' into 'H' gives hours 0 to 23, and the AM/PM marker is removed because it
    // no longer applies.
    if ((flags & TimeForce24HourFormat) != 0) {
        for (char& c : picture)
            if (c == 'h')
                c = 'H';
        picture = TrimPicture(picture, 't');
    }
    if ((flags & TimeNoTimeMarker) != 0)
        picture = TrimPicture(picture, 't');
    return FormatPicture(picture, m_fields);
}

std::string TimeStr_t::Date() const
{
    std::string picture;
    try {
        picture = LocaleInfoText(m_localeId, LocaleShortDate);
    } catch (const Error_t& e) {
        // Site 130 keeps date failures apart from the time site 176; the original code is kept.
        throw Error_t(GLO_UNIT("WIN_TimeStr", 130), e.GetCode());
    }
    return FormatPicture(picture, m_fields);
}

std::string FormatPicture(const std::string& picture, const SystemTime_t& fields)
{
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        // Quoted text is copied without its quotes. A quote with no closing partner copies the
        // rest of the picture and ends the loop.
        if (c == '\'') {
            const auto end = picture.find('\'', i + 1);
            out += picture.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? picture.size() : end + 1;
            continue;
        }
        // Counts the run of equal letters, so "dddd" is handled once as a run of 4 rather than as
        // four single 'd' fields.
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        // The twelve-hour value: hour 0 gives 12, hour 13 gives 1, and hour 12 stays 12.
        const unsigned hour12 = fields.hour % 12 == 0 ? 12u : fields.hour % 12u;
        switch (c) {
        case 'd':
            // A run of 1 or 2 gives the day number, 3 gives the short weekday such as "Wed", and 4
            // or more gives the full name.
            if (run <= 2)
                out += Number(fields.day, run);
            else
                out += std::string(dayNames[fields.dayOfWeek % 7]).substr(0, run == 3 ? 3 : std::string::npos);
            break;
        case 'M':
            // (month + 11) % 12 maps months 1 to 12 onto indexes 0 to 11, so month 3 with "MMM"
            // gives "Mar".
            if (run <= 2)
                out += Number(fields.month, run);
            else
                out += std::string(monthNames[(fields.month + 11) % 12]).substr(0, run == 3 ? 3 : std::string::npos);
            break;
        case 'y':
            // One or two letters give the last two digits, so year 2024 shows as "24"; three or
            // more give the full year padded to four.
            out += run <= 2 ? Number(fields.year % 100, run) : Number(fields.year, 4);
            break;
        // Runs longer than two are capped at width 2, so "hhh" prints like "hh".
        case 'h':
            out += Number(hour12, std::min<std::size_t>(run, 2));
            break;
        case 'H':
            out += Number(fields.hour, std::min<std::size_t>(run, 2));
            break;
        case 'm':
            out += Number(fields.minute, std::min<std::size_t>(run, 2));
            break;
        case 's':
            out += Number(fields.second, std::min<std::size_t>(run, 2));
            break;
        case 't':
            // One 't' gives "A" or "P", two give "AM" or "PM"; hours 12 to 23 are PM.
            out += std::string(fields.hour < 12 ? "AM" : "PM").substr(0, run == 1 ? 1 : 2);
            break;
        default:
            // Any other letter, separator or blank is copied as it stands, the whole run at once.
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace win
