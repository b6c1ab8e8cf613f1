/*
 * A fixed table of known locales with lookups by English name or three-letter abbreviation, by
 * locale id, and by ISO language and country codes. FindRow first replaces a country alias with
 * the table's name. It then finds the language by name or abbreviation and chooses a row by
 * country, falling back to the language's first row when the country exists but not for that
 * language. FindRowByIso serves environment names such as "de_AT". All name matching goes through
 * SameName, and returned pointers point into static storage that lives as long as the program.
 */
#include "glo/GLO_LocaleTable.h"

#include <array>

namespace glo::detail {

namespace {

// The first row of each language is the one a bare language name stands for.
constexpr std::array rows = {
    LocaleRow_t{"ENU", "en", "US", 0x0409, 1252, "English", "United States", "M/d/yyyy", "h:mm:ss tt", '.'},
    LocaleRow_t{"ENG", "en", "GB", 0x0809, 1252, "English", "United Kingdom", "dd/MM/yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"ENC", "en", "CA", 0x1009, 1252, "English", "Canada", "dd/MM/yyyy", "h:mm:ss tt", '.'},
    LocaleRow_t{"ENA", "en", "AU", 0x0C09, 1252, "English", "Australia", "d/MM/yyyy", "h:mm:ss tt", '.'},
    LocaleRow_t{"ENZ", "en", "NZ", 0x1409, 1252, "English", "New Zealand", "d/MM/yyyy", "h:mm:ss tt", '.'},
    LocaleRow_t{"ENI", "en", "IE", 0x1809, 1252, "English", "Ireland", "dd/MM/yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"ENS", "en", "ZA", 0x1C09, 1252, "English", "South Africa", "yyyy/MM/dd", "hh:mm:ss tt", '.'},
    LocaleRow_t{"DEU", "de", "DE", 0x0407, 1252, "German", "Germany", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"DES", "de", "CH", 0x0807, 1252, "German", "Switzerland", "dd.MM.yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"DEA", "de", "AT", 0x0C07, 1252, "German", "Austria", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"DEL", "de", "LU", 0x1007, 1252, "German", "Luxembourg", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"FRA", "fr", "FR", 0x040C, 1252, "French", "France", "dd/MM/yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"FRB", "fr", "BE", 0x080C, 1252, "French", "Belgium", "d/MM/yyyy", "H:mm:ss", ','},
    LocaleRow_t{"FRC", "fr", "CA", 0x0C0C, 1252, "French", "Canada", "yyyy-MM-dd", "HH:mm:ss", ','},
    LocaleRow_t{"FRS", "fr", "CH", 0x100C, 1252, "French", "Switzerland", "dd.MM.yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"FRL", "fr", "LU", 0x140C, 1252, "French", "Luxembourg", "dd/MM/yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"ESP", "es", "ES", 0x040A, 1252, "Spanish", "Spain", "dd/MM/yyyy", "H:mm:ss", ','},
    LocaleRow_t{"ESM", "es", "MX", 0x080A, 1252, "Spanish", "Mexico", "dd/MM/yyyy", "hh:mm:ss tt", '.'},
    LocaleRow_t{"ESS", "es", "AR", 0x2C0A, 1252, "Spanish", "Argentina", "dd/MM/yyyy", "hh:mm:ss tt", ','},
    LocaleRow_t{"ITA", "it", "IT", 0x0410, 1252, "Italian", "Italy", "dd/MM/yyyy", "H.mm.ss", ','},
    LocaleRow_t{"ITS", "it", "CH", 0x0810, 1252, "Italian", "Switzerland", "dd.MM.yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"NLD", "nl", "NL", 0x0413, 1252, "Dutch", "Netherlands", "d-M-yyyy", "H:mm:ss", ','},
    LocaleRow_t{"NLB", "nl", "BE", 0x0813, 1252, "Dutch", "Belgium", "d/MM/yyyy", "H:mm:ss", ','},
    LocaleRow_t{"PTB", "pt", "BR", 0x0416, 1252, "Portuguese", "Brazil", "d/M/yyyy", "H:mm:ss", ','},
    LocaleRow_t{"PTG", "pt", "PT", 0x0816, 1252, "Portuguese", "Portugal", "dd-MM-yyyy", "H:mm:ss", ','},
    LocaleRow_t{"SVE", "sv", "SE", 0x041D, 1252, "Swedish", "Sweden", "yyyy-MM-dd", "HH:mm:ss", ','},
    LocaleRow_t{"DAN", "da", "DK", 0x0406, 1252, "Danish", "Denmark", "dd-MM-yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"NOR", "nb", "NO", 0x0414, 1252, "Norwegian", "Norway", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"FIN", "fi", "FI", 0x040B, 1252, "Finnish", "Finland", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"ISL", "is", "IS", 0x040F, 1252, "Icelandic", "Iceland", "d.M.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"CAT", "ca", "ES", 0x0403, 1252, "Catalan", "Spain", "dd/MM/yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"EUQ", "eu", "ES", 0x042D, 1252, "Basque", "Spain", "yyyy/MM/dd", "HH:mm:ss", ','},
    LocaleRow_t{"JPN", "ja", "JP", 0x0411, 932, "Japanese", "Japan", "yyyy/MM/dd", "H:mm:ss", '.'},
    LocaleRow_t{"CHS", "zh", "CN", 0x0804, 936, "Chinese", "People's Republic of China", "yyyy/M/d", "H:mm:ss", '.'},
    LocaleRow_t{"CHT", "zh", "TW", 0x0404, 950, "Chinese", "Taiwan", "yyyy/M/d", "tt hh:mm:ss", '.'},
    LocaleRow_t{"ZHH", "zh", "HK", 0x0C04, 950, "Chinese", "Hong Kong S.A.R.", "d/M/yyyy", "H:mm:ss", '.'},
    LocaleRow_t{"ZHI", "zh", "SG", 0x1004, 936, "Chinese", "Singapore", "d/M/yyyy", "tt h:mm:ss", '.'},
    LocaleRow_t{"KOR", "ko", "KR", 0x0412, 949, "Korean", "Korea", "yyyy-MM-dd", "tt h:mm:ss", '.'},
    LocaleRow_t{"PLK", "pl", "PL", 0x0415, 1250, "Polish", "Poland", "yyyy-MM-dd", "HH:mm:ss", ','},
    LocaleRow_t{"CSY", "cs", "CZ", 0x0405, 1250, "Czech", "Czech Republic", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"HUN", "hu", "HU", 0x040E, 1250, "Hungarian", "Hungary", "yyyy. MM. dd.", "H:mm:ss", ','},
    LocaleRow_t{"SKY", "sk", "SK", 0x041B, 1250, "Slovak", "Slovakia", "d. M. yyyy", "H:mm:ss", ','},
    LocaleRow_t{"SLV", "sl", "SI", 0x0424, 1250, "Slovenian", "Slovenia", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"HRV", "hr", "HR", 0x041A, 1250, "Croatian", "Croatia", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"ROM", "ro", "RO", 0x0418, 1250, "Romanian", "Romania", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"RUS", "ru", "RU", 0x0419, 1251, "Russian", "Russia", "dd.MM.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"UKR", "uk", "UA", 0x0422, 1251, "Ukrainian", "Ukraine", "dd.MM.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"BGR", "bg", "BG", 0x0402, 1251, "Bulgarian", "Bulgaria", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"BEL", "be", "BY", 0x0423, 1251, "Belarusian", "Belarus", "dd.MM.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"SRB", "sr", "RS", 0x0C1A, 1251, "Serbian", "Serbia", "d.M.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"ELL", "el", "GR", 0x0408, 1253, "Greek", "Greece", "d/M/yyyy", "h:mm:ss tt", ','},
    LocaleRow_t{"TRK", "tr", "TR", 0x041F, 1254, "Turkish", "Turkey", "dd.MM.yyyy", "HH:mm:ss", ','},
    LocaleRow_t{"HEB", "he", "IL", 0x040D, 1255, "Hebrew", "Israel", "dd/MM/yyyy", "HH:mm:ss", '.'},
    LocaleRow_t{"ARA", "ar", "SA", 0x0401, 1256, "Arabic", "Saudi Arabia", "dd/MM/yy", "hh:mm:ss tt", '.'},
    LocaleRow_t{"ARE", "ar", "EG", 0x0C01, 1256, "Arabic", "Egypt", "dd/MM/yyyy", "hh:mm:ss tt", '.'},
    LocaleRow_t{"ETI", "et", "EE", 0x0425, 1257, "Estonian", "Estonia", "d.MM.yyyy", "H:mm:ss", ','},
    LocaleRow_t{"LVI", "lv", "LV", 0x0426, 1257, "Latvian", "Latvia", "yyyy.MM.dd.", "H:mm:ss", ','},
    LocaleRow_t{"LTH", "lt", "LT", 0x0427, 1257, "Lithuanian", "Lithuania", "yyyy.MM.dd", "HH:mm:ss", ','},
    LocaleRow_t{"VIT", "vi", "VN", 0x042A, 1258, "Vietnamese", "Vietnam", "dd/MM/yyyy", "h:mm:ss tt", ','},
    LocaleRow_t{"THA", "th", "TH", 0x041E, 874, "Thai", "Thailand", "d/M/yyyy", "H:mm:ss", '.'},
};

// Other spellings of country names that are accepted in locale names.
struct CountryAlias_t {
    // An accepted spelling, compared case-insensitively.
    std::string_view alias;
    // The table's own country name, which replaces the alias before any row is matched.
    std::string_view country;
};
// Example: "usa" or "USA" becomes "United States".
constexpr std::array countryAliases = {
    CountryAlias_t{"China", "People's Republic of China"},
    CountryAlias_t{"Hong Kong", "Hong Kong S.A.R."},
    CountryAlias_t{"USA", "United States"},
    CountryAlias_t{"Britain", "United Kingdom"},
};

} // namespace

// The span covers the whole static array; its front row (ENU) is the fallback in
// LocaleKeyFromEnvironment.
std::span<const LocaleRow_t> LocaleRows()
{
    return rows;
}

// Folds only a-z to upper case; bytes at 0x80 and above must match exactly. "german" matches
// "GERMAN"; strings of different lengths never match.
bool SameName(std::string_view first, std::string_view second) noexcept
{
    if (first.size() != second.size())
        return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        char a = first[i];
        char b = second[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

const LocaleRow_t* FindRow(std::string_view language, std::string_view country) noexcept
{
    for (const auto& alias : countryAliases)
        if (SameName(country, alias.alias))
            country = alias.country;
    // A language named by an abbreviation picks that row's language; its country may differ.
    std::string_view languageName;
    const LocaleRow_t* byAbbreviation = nullptr;
    // Stops at the first row matching by name or by abbreviation, and checks the name first on
    // each row. "English" therefore settles on the ENU row's language, and "DEA" reaches the DEA
    // row, passing DEU and DES.
    for (const auto& row : rows) {
        if (SameName(language, row.language)) {
            languageName = row.language;
            break;
        }
        if (SameName(language, row.abbreviation)) {
            languageName = row.language;
            // Remembered so that a bare abbreviation gives its own row and not the language's
            // first row.
            byAbbreviation = &row;
            break;
        }
    }
    // An unknown language gives null whatever the country is.
    if (languageName.empty())
        return nullptr;
    if (country.empty()) {
        if (byAbbreviation != nullptr)
            return byAbbreviation;
        // A bare language name gives the language's first row, as the table promises: "German"
        // gives DEU.
        for (const auto& row : rows)
            if (row.language == languageName)
                return &row;
        return nullptr;
    }
    // The abbreviation's own row is used when its country fits. Example "DEA","Germany": DEA's
    // country is Austria, so the next loop finds DEU.
    if (byAbbreviation != nullptr && SameName(country, byAbbreviation->country))
        return byAbbreviation;
    // languageName came from the table itself, so plain == is enough on that side.
    for (const auto& row : rows)
        if (row.language == languageName && SameName(country, row.country))
            return &row;
    // A known country with a language not spoken there in our table: the language's own row,
    // as long as the country exists at all.
    for (const auto& row : rows)
        if (SameName(country, row.country)) {
            // Example "English","Japan": Japan is found only on the JPN row, so the ENU row is
            // returned. Its decimal point and date pictures are English ones, not Japanese.
            if (byAbbreviation != nullptr)
                return byAbbreviation;
            // This loop always finds a row, because languageName came from a row.
            for (const auto& first : rows)
                if (first.language == languageName)
                    return &first;
        }
    // Reached only when the country matches no row at all, e.g. "English","Atlantis".
    return nullptr;
}

const LocaleRow_t* FindRowByLocaleId(std::uint32_t localeId) noexcept
{
    // A linear search that returns the first row with that id.
    for (const auto& row : rows)
        if (row.localeId == localeId)
            return &row;
    return nullptr;
}

const LocaleRow_t* FindRowByIso(std::string_view isoLanguage, std::string_view isoCountry) noexcept
{
    // Norwegian codes "no" and "nn" are folded to "nb", so they find the NOR row.
    if (isoLanguage == "no" || isoLanguage == "nn")
        isoLanguage = "nb";
    const LocaleRow_t* first = nullptr;
    for (const auto& row : rows) {
        if (!SameName(row.isoLanguage, isoLanguage))
            continue;
        // An exact country match wins at once: "de","AT" gives DEA.
        if (SameName(row.isoCountry, isoCountry))
            return &row;
        // Otherwise the language's first row is kept, so "de","LI" and "en","" give DEU and ENU.
        if (first == nullptr)
            first = &row;
    }
    // Null when no row has the language, e.g. "C".
    return first;
}

} // namespace glo::detail
