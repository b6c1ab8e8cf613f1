#pragma once
// Conversions between narrow texts in a locale's code page, wide texts and UTF-8.
// A character that does not convert becomes one "?" and the conversion goes on; these never fail.

#include "glo/GLO_Locale.h"

#include <string>

namespace glo {

std::wstring ToWideString(const std::string& text, const Locale_t& locale);

std::string ToNarrowString(const std::wstring& text, const char* sourceFile, int line, const Locale_t& locale);
// The same call with a narrow text is a plain copy.
std::string ToNarrowString(const std::string& text, const char* sourceFile, int line, const Locale_t& locale);

// Where a narrow text meets the outside world that speaks UTF-8 (the terminal, file names, Qt).
std::string ToUtf8(const std::string& text, const Locale_t& locale);
std::string FromUtf8(const std::string& utf8, const Locale_t& locale);

} // namespace glo
