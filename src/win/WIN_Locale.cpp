/*
 * Answers locale and code-page questions from the glo locale rows and code-page tables. Locale ids
 * resolve to rows, with the two default ids standing for the system locale's row; code pages come
 * from glo::CodePage_t, and a locale's code page is parsed from its name and kept in a
 * process-wide cache.
 */
#include "win/WIN_Locale.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_LocaleTable.h"
#include "win/WIN_Exception.h"

#include <cerrno>
#include <mutex>
#include <sstream>

namespace win {

namespace {


} // namespace

std::uint32_t SystemDefaultLocaleId()
{
    const glo::LocaleKey_t& key = glo::SystemLocaleKey();
    const glo::detail::LocaleRow_t* row = glo::detail::FindRow(key.language, key.country);
    // A system locale without a row falls back to the fixed id 0x0409.
    return row != nullptr ? row->localeId : 0x0409;
}

std::string LocaleInfoText(std::uint32_t localeId, std::uint32_t informationType)
{
    if (localeId == LocaleUserDefault || localeId == LocaleSystemDefault)
        localeId = SystemDefaultLocaleId();
    const glo::detail::LocaleRow_t* row = glo::detail::FindRowByLocaleId(localeId);
    if (row == nullptr)
        throw Error_t(GLO_UNIT("WIN_Locale", 87), EINVAL);
    switch (informationType) {
    case LocaleAbbrevLanguageName:
        return std::string(row->abbreviation);
    case LocaleShortDate:
        return std::string(row->shortDate);
    case LocaleEnglishLanguage:
        return std::string(row->language);
    case LocaleEnglishCountry:
        return std::string(row->country);
    case LocaleTimeFormat:
        return std::string(row->timeFormat);
    case LocaleDefaultAnsiCodePage:
        return std::to_string(row->codePage);
    default:
        throw Error_t(GLO_UNIT("WIN_Locale", 87), EINVAL);
    }
}

CodePageInfo_t CodePageInfo(std::uint32_t codePage)
{
    const auto page = glo::CodePage_t::Get(codePage);
    if (!page)
        throw Error_t(GLO_UNIT("WIN_Locale", 138), EINVAL);
    CodePageInfo_t info;
    info.maxCharSize = page->MaxCharSize();
    info.leadByteRanges = page->LeadByteRanges();
    return info;
}

bool IsMultiByteCodePage(std::uint32_t codePage)
{
    const CodePageInfo_t info = CodePageInfo(codePage);
    // Multi-byte needs more than one byte per character and a first lead-byte range with non-zero
    // bounds at both ends.
    return info.maxCharSize != 1 && !info.leadByteRanges.empty() && info.leadByteRanges.front().first != 0 &&
           info.leadByteRanges.front().second != 0;
}

int ParseInt(const std::string& text)
{
    std::istringstream in(text);
    int value = 0;
    in >> value;
    glo::Verify(!in.fail(), GLO_UNIT("WIN_Locale", 40));
    return value;
}

const glo::LocaleKey_t& SystemLocaleKey()
{
    return glo::SystemLocaleKey();
}

const glo::Locale_t& SystemLocale()
{
    return glo::SystemLocale();
}

std::uint32_t LocaleCodePage(const glo::Locale_t& locale)
{
    static std::mutex lock;
    static std::vector<std::pair<std::string, std::uint32_t>> cache;
    // The lock guards both the lookup and the insertion, since the cache is shared by every
    // caller.
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [name, codePage] : cache)
        if (name == locale.Name())
            return codePage;
    std::uint32_t codePage = 0;
    const std::string& name = locale.Name();
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        codePage = static_cast<std::uint32_t>(ParseInt(name.substr(dot + 1)));
    else if (name == "C")
        codePage = 1252;
    else
        throw NoCodePageSpecified_t(GLO_UNIT("WIN_Locale", 194));
    // Only successful parses are cached, so a failing name raises again on each call.
    cache.emplace_back(name, codePage);
    return codePage;
}

bool IsDbcsLocale(const glo::Locale_t& locale)
{
    return IsMultiByteCodePage(LocaleCodePage(locale));
}

} // namespace win
