/*
 * Converts values of the schema's simple types to and from the library's 16-bit text. Numbers are
 * written with std::to_string and read through a wide string stream, hexBinary as two lowercase
 * digits per byte, and dateTime as UTC with a Z suffix.
 */
#include "xml/XML_TypeConverters.h"

#include "glo/GLO_Exception.h"

#include <cstdio>
#include <sstream>

namespace xml {

namespace {

// Numbers are read the way the standard wide input stream reads them: leading white space
// skipped, reading stops at the first character that cannot continue the number.
std::wistringstream WideStream(const String_t& text)
{
    // Each 16-bit unit becomes one wchar_t; digits and signs are single units, so number parsing
    // sees them unchanged.
    std::wstring wide;
    wide.reserve(text.size());
    for (char16_t unit : text)
        wide.push_back(static_cast<wchar_t>(unit));
    return std::wistringstream(wide);
}

String_t Ascii(const std::string& text)
{
    return String_t(text.begin(), text.end());
}

} // namespace

String_t unsignedByteConverter_t::ToText(const Value_t& value)
{
    return Ascii(std::to_string(value));
}

void unsignedByteConverter_t::FromText(const String_t& text, Value_t& value)
{
    // Text with no leading digits leaves 0; otherwise only the low 8 bits are kept, so "300" gives
    // 300 & 0xFF = 44.
    value = 0;
    auto in = WideStream(text);
    unsigned short number = 0;
    if (in >> number)
        value = static_cast<Value_t>(number & 0xFF);
}

String_t unsignedShortConverter_t::ToText(const Value_t& value)
{
    return Ascii(std::to_string(value));
}

void unsignedShortConverter_t::FromText(const String_t& text, Value_t& value)
{
    auto in = WideStream(text);
    unsigned short number = 0;
    in >> number;
    value = number;
}

String_t unsignedIntConverter_t::ToText(const Value_t& value)
{
    return Ascii(std::to_string(value));
}

void unsignedIntConverter_t::FromText(const String_t& text, Value_t& value)
{
    auto in = WideStream(text);
    std::uint32_t number = 0;
    in >> number;
    value = number;
}

String_t unsignedLongConverter_t::ToText(const Value_t& value)
{
    return Ascii(std::to_string(value));
}

void unsignedLongConverter_t::FromText(const String_t& text, Value_t& value)
{
    auto in = WideStream(text);
    unsigned long long number = 0;
    in >> number;
    value = number;
}

String_t hexBinaryConverter_t::ToText(const Value_t& value)
{
    static const char16_t digits[] = u"0123456789abcdef";
    String_t text;
    text.reserve(value.size() * 2);
    // Each byte becomes two lowercase digits, high nibble first: 0xA7 gives "a7".
    for (std::uint8_t byte : value) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

void hexBinaryConverter_t::FromText(const String_t& text, Value_t& value)
{
    value.clear();
    value.reserve((text.size() + 1) / 2);
    // Pairs are taken from the start, so an odd length leaves one final digit read alone: "a7f"
    // gives 0xA7 and 0x0F.
    for (std::size_t at = 0; at < text.size(); at += 2) {
        auto in = WideStream(text.substr(at, 2));
        unsigned int number = 0;
        in >> std::hex >> number;
        value.push_back(static_cast<std::uint8_t>(number & 0xFF));
    }
}

namespace {

// One field of a dateTime: an unsigned 16-bit number from its leading digits.
unsigned short DateTimeField(const String_t& text)
{
    auto in = WideStream(text);
    unsigned short number = 0;
    // Reading stops at the first non-digit, so "07.5" gives 7; with no leading digit the read
    // fails.
    if (!(in >> number))
        throw glo::Assert_t(GLO_HERE);
    return number;
}

// The text between `from` and the next `separator`; `from` moves past the separator.
String_t Until(const String_t& text, std::size_t& from, char16_t separator)
{
    // A missing separator raises glo::Assert_t rather than taking the rest of the text.
    const std::size_t at = text.find(separator, from);
    if (at == String_t::npos)
        throw glo::Assert_t(GLO_HERE);
    String_t field = text.substr(from, at - from);
    from = at + 1;
    return field;
}

} // namespace

String_t dateTimeConverter_t::ToText(const Value_t& value)
{
    // The fields count years from 1900 and months from 0, which the format undoes.
    const glo::CalendarFields_t fields = value.ToUtc();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.year + 1900, fields.month + 1,
                  fields.day, fields.hour, fields.minute, fields.second);
    return Ascii(text);
}

void dateTimeConverter_t::FromText(const String_t& text, Value_t& value)
{
    std::size_t at = 0;
    const unsigned short year = DateTimeField(Until(text, at, u'-'));
    const unsigned short month = DateTimeField(Until(text, at, u'-'));
    const unsigned short day = DateTimeField(Until(text, at, u'T'));
    const unsigned short hour = DateTimeField(Until(text, at, u':'));
    const unsigned short minute = DateTimeField(Until(text, at, u':'));

    // Searching from past the minute's colon keeps the date's hyphens out of the search. The
    // seconds end at Z, + or -, or run to the end of the text, and any fraction is dropped by
    // DateTimeField.
    const std::size_t zone = text.find_first_of(u"Z+-", at);
    const unsigned short second = DateTimeField(text.substr(at, zone == String_t::npos ? String_t::npos : zone - at));

    long long offset = 0;
    // With no zone designator the text is taken as local time, using glo's UTC offset.
    if (zone == String_t::npos) {
        offset = static_cast<long long>(glo::UtcOffset());
    } else if (text[zone] != u'Z') {
        std::size_t from = zone + 1;
        const unsigned short hours = DateTimeField(Until(text, from, u':'));
        const unsigned short minutes = DateTimeField(text.substr(from));
        // A "+05:30" zone gives (5 * 60 + 30) * 60 = 19800 seconds, negated for "-".
        offset = (static_cast<long long>(hours) * 60 + minutes) * 60;
        if (text[zone] == u'-')
            offset = -offset;
    }

    try {
        value = glo::Time_t(year, month, day, hour, minute, second, glo::TimeSpan_t(static_cast<double>(offset)));
    } catch (const glo::OutOfRange_t&) {
        value = glo::Time_t();
    }
}

} // namespace xml
