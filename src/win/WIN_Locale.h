#pragma once
// What Windows tells about locales and code pages, answered from our own locale table and the
// code-page tables of glo.

#include "glo/GLO_Locale.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace win {

// Information types of LocaleInfoText.
inline constexpr std::uint32_t LocaleAbbrevLanguageName = 0x0003; // ENU
inline constexpr std::uint32_t LocaleShortDate = 0x001F;          // M/d/yyyy
inline constexpr std::uint32_t LocaleEnglishLanguage = 0x1001;    // English
inline constexpr std::uint32_t LocaleEnglishCountry = 0x1002;     // United States
inline constexpr std::uint32_t LocaleTimeFormat = 0x1003;         // h:mm:ss tt
inline constexpr std::uint32_t LocaleDefaultAnsiCodePage = 0x1004; // 1252
// Locale ids that stand for the computer's own locale.
inline constexpr std::uint32_t LocaleUserDefault = 0x0400;
inline constexpr std::uint32_t LocaleSystemDefault = 0x0800;

// An unknown locale id or information type raises win::Error_t ("WIN_Locale", 87).
std::string LocaleInfoText(std::uint32_t localeId, std::uint32_t informationType);

// The locale id of the computer's own locale.
std::uint32_t SystemDefaultLocaleId();

struct CodePageInfo_t {
    unsigned maxCharSize = 1;
    unsigned char defaultChar[2] = {'?', 0};
    std::vector<std::pair<unsigned char, unsigned char>> leadByteRanges;
};

// A code page we have no tables for raises win::Error_t ("WIN_Locale", 138).
CodePageInfo_t CodePageInfo(std::uint32_t codePage);
bool IsMultiByteCodePage(std::uint32_t codePage);

// The decimal number at the start of the text; none fails glo::Verify ("WIN_Locale", 40).
int ParseInt(const std::string& text);

const glo::LocaleKey_t& SystemLocaleKey();
const glo::Locale_t& SystemLocale();

// The number after the last "." of the locale's name; "C" gives 1252; a name without a code
// page raises win::NoCodePageSpecified_t ("WIN_Locale", 194).
std::uint32_t LocaleCodePage(const glo::Locale_t& locale);
bool IsDbcsLocale(const glo::Locale_t& locale);

} // namespace win
