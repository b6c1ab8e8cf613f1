#pragma once
// Locales named by language, country and Windows code page, built once and cached; the
// program's current locale for multi-byte walks and its scoped selector.
//
// These never touch the process-wide C locale: a locale here is our own immutable record
// (its code page tables and its single-byte character classes).

#include "glo/GLO_CodePage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace glo {

struct LocaleKey_t {
    std::string language;
    std::string country;
    std::uint32_t codePage = 0;
};

// By code page (unsigned), then language, then country, as plain byte strings.
bool operator<(const LocaleKey_t& first, const LocaleKey_t& second);

// "language_country.codepage"; the bare language without a country; ".codepage" without a language.
std::string LocaleName(const LocaleKey_t& key);

namespace detail {
struct LocaleData_t;
}

class CLocaleSelector_t;
class Locale_t;
Locale_t CurrentLocale();

class Locale_t {
public:
    // The classic "C" locale.
    Locale_t();

    const std::string& Name() const noexcept;
    // The code page whose tables the locale's texts are read with (1252 for "C").
    const CodePage_t& CodePage() const noexcept;

    // The character-type facet for single-byte characters of the locale's code page.
    char ToUpper(char c) const noexcept;
    char ToLower(char c) const noexcept;
    bool IsSpace(char c) const noexcept;
    // Letters and decimal digits among the code page's single-byte characters.
    bool IsAlpha(char c) const noexcept;
    bool IsDigit(char c) const noexcept;
    // The locale's decimal separator ('.' for "C").
    char DecimalPoint() const noexcept;
    // A number in fixed notation with `decimals` digits after the locale's decimal separator,
    // whatever the process-wide C locale says (a user interface library may have changed it).
    std::string FormatFixed(double value, int decimals) const;

    static const Locale_t& Classic();

    friend bool operator==(const Locale_t& first, const Locale_t& second) noexcept;
    friend bool operator!=(const Locale_t& first, const Locale_t& second) noexcept { return !(first == second); }

private:
    friend Locale_t GetNamedLocale(const LocaleKey_t& key);
    friend Locale_t CurrentLocale();
    friend class CLocaleSelector_t;
    explicit Locale_t(std::shared_ptr<const detail::LocaleData_t> data) : m_data(std::move(data)) {}
    std::shared_ptr<const detail::LocaleData_t> m_data;
};

// The cached locale of the key; a name we cannot build raises glo::LocaleDoesNotExist_t
// ("GLO_Locale", line 58) carrying the name, and is not cached. Its code page may be any that
// CodePage_t has tables for (a map's own page among them), not only a system's page.
Locale_t GetNamedLocale(const LocaleKey_t& key);
Locale_t GetLocale(const std::string& language, const std::string& country, std::uint32_t codePage);
// ("English", "United States", 1252), fetched once.
const Locale_t& EnglishLocale();

// The computer's own locale key, computed once: the three-letter language abbreviation and
// the English country name of the locale in LC_ALL, LC_CTYPE or LANG (English, United States
// when none is set or it is "C"/"POSIX"), and the ANSI code page Windows uses for that language
// unless PICORA_CODEPAGE names another that the program can use (CodePage_t::Usable).
const LocaleKey_t& SystemLocaleKey();
// GetNamedLocale(SystemLocaleKey()), fetched once.
const Locale_t& SystemLocale();

// Start-up's check of PICORA_CODEPAGE, before any text is converted: the one line to show when
// the setting names no code page the program can use (the setting, its value and the pages it
// takes), empty when it is unset, empty or names one. Whatever it says, SystemLocaleKey's code
// page is one the program can use, so no conversion raises.
std::string CodePageSettingProblem();

namespace detail {
// The key SystemLocaleKey computes from a POSIX locale name and a PICORA_CODEPAGE value (or null);
// a value that names no usable code page leaves the language's own.
LocaleKey_t LocaleKeyFromEnvironment(const std::string& posixLocale, const char* codePageOverride);
// CodePageSettingProblem for a value of the setting (or null).
std::string CodePageSettingProblem(const char* codePageOverride);
} // namespace detail

// The program's current locale: its code page decides the character boundaries of every
// multi-byte walk. Until start-up or a selector sets it, it is the system locale.
Locale_t CurrentLocale();
// Makes the named locale current (the counterpart of setlocale(LC_ALL, name)); false when the
// name cannot be built.
bool SetCurrentLocale(const std::string& name);

// Makes a locale current for its lifetime and restores the previous one afterwards.
class CLocaleSelector_t {
public:
    explicit CLocaleSelector_t(const Locale_t& locale);
    ~CLocaleSelector_t();
    CLocaleSelector_t(const CLocaleSelector_t&) = delete;
    CLocaleSelector_t& operator=(const CLocaleSelector_t&) = delete;

private:
    std::string m_previous;
};

} // namespace glo
