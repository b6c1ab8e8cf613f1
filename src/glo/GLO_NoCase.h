#pragma once
// Name comparisons without regard to case: single-byte characters compare after upper-casing by
// a locale, double-byte characters compare exactly. Character boundaries come from the current
// locale's code page (CurrentLocale).

#include "glo/GLO_Locale.h"

#include <cstddef>
#include <string>

namespace glo {

bool NoCaseCharEqual(const Locale_t& locale, char first, char second);

// An invalid character met during the walk raises glo::Assert_t ("GLO_NoCase", 288/291).
bool NoCaseEqual(const std::string& first, const std::string& second, const Locale_t& locale);

// Single-byte pairs compare upper-cased as signed 8-bit values (so bytes 0x80 to 0xFF order
// before 0x00 to 0x7F), double-byte pairs by their unsigned codes; a proper prefix is less.
// An invalid character raises glo::Assert_t ("GLO_NoCase", 107/110).
bool NoCaseLess(const std::string& first, const std::string& second, const Locale_t& locale);
// Under the system locale: the order of every name-keyed table.
bool NoCaseLess(const std::string& first, const std::string& second);

// NoCaseEqual of the first `count` characters of each text.
bool StartsWithNoCase(const std::string& first, const std::string& second, std::size_t count, const Locale_t& locale);

// Comparison objects with the locale bound beforehand.
class NoCaseEqualTo_t {
public:
    explicit NoCaseEqualTo_t(Locale_t locale) : m_locale(std::move(locale)) {}
    bool operator()(std::string first, std::string second) const { return NoCaseEqual(first, second, m_locale); }

private:
    Locale_t m_locale;
};

class NoCaseLess_t {
public:
    NoCaseLess_t();
    explicit NoCaseLess_t(Locale_t locale) : m_locale(std::move(locale)) {}
    bool operator()(const std::string& first, const std::string& second) const { return NoCaseLess(first, second, m_locale); }

private:
    Locale_t m_locale;
};

} // namespace glo
