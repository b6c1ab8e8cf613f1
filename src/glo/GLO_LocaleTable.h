#pragma once
// The locales the program knows by name, with what Windows tells about each: the three-letter
// abbreviation, the English language and country names, the locale id, the ANSI code page, the
// default date and time pictures and the decimal separator.

#include <cstdint>
#include <span>
#include <string_view>

namespace glo::detail {

struct LocaleRow_t {
    std::string_view abbreviation; // ENU
    std::string_view isoLanguage;  // en
    std::string_view isoCountry;   // US
    std::uint32_t localeId;        // 0x0409
    std::uint32_t codePage;        // 1252
    std::string_view language;     // English
    std::string_view country;      // United States
    std::string_view shortDate;    // M/d/yyyy
    std::string_view timeFormat;   // h:mm:ss tt
    char decimalPoint;             // '.'
};

std::span<const LocaleRow_t> LocaleRows();

// Case-insensitive (ASCII) comparison of names.
bool SameName(std::string_view first, std::string_view second) noexcept;

// The row of a language given by its English name or an abbreviation, and of a country given by
// its English name; a null result when the language or the country is unknown. Without a country
// the language's first row serves.
const LocaleRow_t* FindRow(std::string_view language, std::string_view country) noexcept;
const LocaleRow_t* FindRowByLocaleId(std::uint32_t localeId) noexcept;
const LocaleRow_t* FindRowByIso(std::string_view isoLanguage, std::string_view isoCountry) noexcept;

} // namespace glo::detail
