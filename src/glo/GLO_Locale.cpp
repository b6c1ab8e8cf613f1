/*
 * Builds a read-only record for each locale name: the code page's tables, byte-indexed case maps
 * and character classes, and the decimal separator. It also keeps those records cached by key and
 * holds one program-wide current locale. GetNamedLocale turns a key into a name with LocaleName,
 * and Build parses that name and looks it up in the locale table. Build then classifies each
 * single-byte character through its Unicode value, using a private ctype handle so the process
 * locale is never changed. Locale_t only shares a pointer to a record, so copies are cheap. The
 * cache and the current locale each have their own mutex; CurrentLocale falls back to the system
 * locale that the environment names, and CLocaleSelector_t swaps the current record and later
 * restores it by name.
 */
#include "glo/GLO_Locale.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_LocaleTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <mutex>
#include <optional>
#include <wctype.h>

namespace glo {

namespace detail {
// One record per built locale, filled once and afterwards reached only through const shared
// pointers. Every table is indexed by the byte value taken as unsigned char.
struct LocaleData_t {
    std::string name;
    std::shared_ptr<const CodePage_t> codePage;
    // Byte-to-byte case maps; a byte with no single-byte case partner maps to itself.
    std::array<char, 256> upper{};
    std::array<char, 256> lower{};
    std::array<bool, 256> space{};
    std::array<bool, 256> alpha{};
    std::array<bool, 256> digit{};
    char decimalPoint = '.';
};
} // namespace detail

namespace {

// Case mapping of Unicode values without touching the process locale.
locale_t UnicodeCType()
{
    // The handle is made on the first call, and static initialisation makes that thread-safe. It
    // tries C.UTF-8 and falls back to the C ctype when that cannot be created; the _l functions
    // take this handle, so setlocale elsewhere has no effect here.
    static const locale_t ctype = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made != static_cast<locale_t>(nullptr) ? made : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return ctype;
}

// Tables for the ASCII-only classic locale: 'a' (0x61) becomes 'A' (0x41), while 0xE9 stays 0xE9
// because only a-z and A-Z are shifted. Spaces are ' ' and '\t' through '\r' (0x09 to 0x0D).
std::shared_ptr<const detail::LocaleData_t> MakeClassic()
{
    auto data = std::make_shared<detail::LocaleData_t>();
    data->name = "C";
    data->codePage = CodePage_t::Get(1252);
    for (unsigned byte = 0; byte < 256; ++byte) {
        data->upper[byte] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
        data->lower[byte] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
        data->space[byte] = byte == ' ' || (byte >= '\t' && byte <= '\r');
        data->alpha[byte] = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        data->digit[byte] = byte >= '0' && byte <= '9';
    }
    return data;
}

const std::shared_ptr<const detail::LocaleData_t>& ClassicData()
{
    // The default Locale_t and Build's "C"/"POSIX" case both use this one record, so classic
    // locales share a pointer and compare equal at once.
    static const std::shared_ptr<const detail::LocaleData_t> classic = MakeClassic();
    return classic;
}

// Succeeds only when every character is a decimal digit: "", "12a", "+5" and anything above the
// uint32 range fail.
bool ParseUnsigned(std::string_view text, std::uint32_t& value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// The code page a PICORA_CODEPAGE value names, when the program can use it: a system's page,
// not any page a map may be in.
std::optional<std::uint32_t> UsableSetting(const char* value)
{
    // The value must parse, appear in CodePage_t::Usable and also have tables from
    // CodePage_t::Get; an unset value (null) gives nullopt.
    std::uint32_t codePage = 0;
    if (value == nullptr || !ParseUnsigned(value, codePage))
        return std::nullopt;
    const auto usable = CodePage_t::Usable();
    if (std::find(usable.begin(), usable.end(), codePage) == usable.end() || !CodePage_t::Get(codePage))
        return std::nullopt;
    return codePage;
}

// Builds the locale a name stands for, or null when the name is refused: an unknown language or
// country, or a code page that CodePage_t has no tables for.
std::shared_ptr<const detail::LocaleData_t> Build(const std::string& name)
{
    // Example "German_Austria.1252": the last '.' gives page 1252, and the first '_' splits
    // "German" from "Austria". rfind matters because a country such as "Hong Kong S.A.R." has dots
    // of its own. A trailing dot with no digits fails ParseUnsigned and refuses the name.
    if (name == "C" || name == "POSIX")
        return ClassicData();
    std::string_view rest = name;
    std::uint32_t codePage = 0;
    const auto dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        if (!ParseUnsigned(rest.substr(dot + 1), codePage))
            return nullptr;
        rest = rest.substr(0, dot);
    }
    const auto underscore = rest.find('_');
    const std::string_view language = rest.substr(0, underscore);
    const std::string_view country = underscore == std::string_view::npos ? std::string_view{} : rest.substr(underscore + 1);

    const detail::LocaleRow_t* row = nullptr;
    // The ".1250" form takes the system key's language and country with the given page. A country
    // without a language, or a missing or zero page, is refused.
    if (language.empty()) {
        if (!country.empty() || codePage == 0)
            return nullptr;
        const LocaleKey_t& system = SystemLocaleKey();
        row = detail::FindRow(system.language, system.country);
    } else {
        row = detail::FindRow(language, country);
    }
    if (row == nullptr)
        return nullptr;
    // A name with no page, or with page 0, takes the row's own: "English" becomes 1252.
    if (codePage == 0)
        codePage = row->codePage;
    auto page = CodePage_t::Get(codePage);
    if (!page)
        return nullptr;

    auto data = std::make_shared<detail::LocaleData_t>();
    // The name is kept as it was spelled, and operator== compares names, so two spellings of the
    // same row give records that compare unequal.
    data->name = name;
    data->codePage = page;
    data->decimalPoint = row->decimalPoint;
    const locale_t ctype = UnicodeCType();
    // Each byte starts as its own case partner with every class false. Lead bytes and invalid
    // bytes of a multi-byte page keep that state.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        data->upper[byte] = static_cast<char>(b);
        data->lower[byte] = static_cast<char>(b);
        if (page->Class(b) != CodePage_t::ByteClass_t::Single)
            continue;
        const char32_t value = page->Decode(&b, 1);
        const auto wide = static_cast<wint_t>(value);
        // A case partner outside the code page, or one of two bytes, leaves the byte as it is.
        const auto mapped = [&](char32_t to) {
            unsigned char encoded[2];
            return to != value && page->Encode(to, encoded) == 1 ? static_cast<char>(encoded[0]) : static_cast<char>(b);
        };
        data->upper[byte] = mapped(static_cast<char32_t>(::towupper_l(wide, ctype)));
        data->lower[byte] = mapped(static_cast<char32_t>(::towlower_l(wide, ctype)));
        // Blank characters count as space too, besides what iswspace reports.
        data->space[byte] = ::iswspace_l(wide, ctype) != 0 || ::iswblank_l(wide, ctype) != 0;
        data->alpha[byte] = ::iswalpha_l(wide, ctype) != 0;
        data->digit[byte] = ::iswdigit_l(wide, ctype) != 0;
    }
    return data;
}

std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}

std::map<LocaleKey_t, std::shared_ptr<const detail::LocaleData_t>>& Cache()
{
    // Maps each key to its built record; entries are never removed, and every access is made under
    // CacheLock.
    static std::map<LocaleKey_t, std::shared_ptr<const detail::LocaleData_t>> cache;
    return cache;
}

// The current locale's record. It is set by the first CurrentLocale, by SetCurrentLocale or by a
// selector, and always read or written under its own lock.
struct Current_t {
    std::mutex lock;
    std::shared_ptr<const detail::LocaleData_t> data; // null until first asked
};

Current_t& Current()
{
    static Current_t current;
    return current;
}

// Uses the first non-empty value in POSIX precedence (LC_ALL, LC_CTYPE, LANG), or an empty string
// when none is set.
std::string EnvironmentLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

} // namespace

// Strict weak order for the cache map; the code page is compared first, then the strings byte by
// byte.
bool operator<(const LocaleKey_t& first, const LocaleKey_t& second)
{
    if (first.codePage != second.codePage)
        return first.codePage < second.codePage;
    if (first.language != second.language)
        return first.language < second.language;
    return first.country < second.country;
}

// {"English","United States",1252} gives "English_United States.1252"; {"English","",1252} gives
// "English", with the page left out; {"",…,1250} gives ".1250".
std::string LocaleName(const LocaleKey_t& key)
{
    if (key.language.empty())
        return "." + std::to_string(key.codePage);
    if (key.country.empty())
        return key.language;
    return key.language + "_" + key.country + "." + std::to_string(key.codePage);
}

Locale_t::Locale_t() : m_data(ClassicData()) {}

const std::string& Locale_t::Name() const noexcept
{
    return m_data->name;
}

const CodePage_t& Locale_t::CodePage() const noexcept
{
    return *m_data->codePage;
}

char Locale_t::ToUpper(char c) const noexcept
{
    // Casting to unsigned char lets bytes 0x80 to 0xFF, negative as plain char, index entries 128
    // to 255.
    return m_data->upper[static_cast<unsigned char>(c)];
}

char Locale_t::ToLower(char c) const noexcept
{
    return m_data->lower[static_cast<unsigned char>(c)];
}

bool Locale_t::IsSpace(char c) const noexcept
{
    return m_data->space[static_cast<unsigned char>(c)];
}

bool Locale_t::IsAlpha(char c) const noexcept
{
    return m_data->alpha[static_cast<unsigned char>(c)];
}

bool Locale_t::IsDigit(char c) const noexcept
{
    return m_data->digit[static_cast<unsigned char>(c)];
}

char Locale_t::DecimalPoint() const noexcept
{
    return m_data->decimalPoint;
}

std::string Locale_t::FormatFixed(double value, int decimals) const
{
    // to_chars never looks at a locale; the separator is then the one of this locale.
    char text[352]; // the longest double in fixed notation with up to 16 decimals
    // The precision is clamped to 0 through 16. A double's largest fixed form is 309 integer
    // digits plus sign, point and 16 decimals, which fits in 352. Example with a ',' locale:
    // 1234.5 with 2 decimals gives "1234.50" and then "1234,50".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                            decimals < 0 ? 0 : decimals > 16 ? 16 : decimals);
    GLO_VERIFY(error == std::errc{});
    std::string result(text, end);
    // to_chars writes at most one '.', and no grouping, so replacing one character is enough.
    if (const auto point = result.find('.'); point != std::string::npos)
        result[point] = DecimalPoint();
    return result;
}

const Locale_t& Locale_t::Classic()
{
    static const Locale_t classic;
    return classic;
}

bool operator==(const Locale_t& first, const Locale_t& second) noexcept
{
    // The pointer test covers shared records; otherwise records built separately under the same
    // name count as equal.
    return first.m_data == second.m_data || first.m_data->name == second.m_data->name;
}

Locale_t GetNamedLocale(const LocaleKey_t& key)
{
    {
        std::lock_guard<std::mutex> guard(CacheLock());
        const auto found = Cache().find(key);
        if (found != Cache().end())
            return Locale_t(found->second);
    }
    const std::string name = LocaleName(key);
    auto data = Build(name);
    // A failed name throws and leaves nothing in the cache, so a later call tries the build again.
    if (!data)
        throw LocaleDoesNotExist_t(GLO_UNIT("GLO_Locale", 58), name);
    std::lock_guard<std::mutex> guard(CacheLock());
    // Another thread may have built the same key meanwhile; the first one stays.
    const auto inserted = Cache().emplace(key, std::move(data));
    return Locale_t(inserted.first->second);
}

Locale_t GetLocale(const std::string& language, const std::string& country, std::uint32_t codePage)
{
    return GetNamedLocale(LocaleKey_t{language, country, codePage});
}

const Locale_t& EnglishLocale()
{
    static const Locale_t english = GetLocale("English", "United States", 1252);
    return english;
}

// Example "de_AT.UTF-8@euro": the modifier and encoding are removed, "de","AT" finds the DEA row,
// and the key is {"DEA","Austria",1252}. FindRow accepts that abbreviation later. "C", "POSIX", an
// empty value or an unknown language finds no row and falls back to the table's first row.
LocaleKey_t detail::LocaleKeyFromEnvironment(const std::string& posixLocale, const char* codePageOverride)
{
    // "ll_CC.encoding@modifier"
    std::string posix = posixLocale.substr(0, posixLocale.find('@'));
    posix = posix.substr(0, posix.find('.'));
    const auto underscore = posix.find('_');
    const std::string isoLanguage = posix.substr(0, underscore);
    const std::string isoCountry = underscore == std::string::npos ? std::string{} : posix.substr(underscore + 1);
    const detail::LocaleRow_t* row = detail::FindRowByIso(isoLanguage, isoCountry);
    if (row == nullptr)
        row = &detail::LocaleRows().front();

    LocaleKey_t key{std::string(row->abbreviation), std::string(row->country), row->codePage};
    // An override that is not usable is ignored here; CodePageSettingProblem reports it.
    if (const auto codePage = UsableSetting(codePageOverride))
        key.codePage = *codePage;
    return key;
}

std::string detail::CodePageSettingProblem(const char* codePageOverride)
{
    if (codePageOverride == nullptr || *codePageOverride == '\0' || UsableSetting(codePageOverride))
        return {};
    // The value as typed, on one line whatever bytes it holds.
    std::string shown;
    // Printable ASCII other than '"' and '\\' is copied as it is; every other byte becomes \xHH,
    // so a tab shows as \x09 and a quote as \x22.
    for (const char* at = codePageOverride; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            shown.push_back(static_cast<char>(byte));
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown.push_back(digits[byte >> 4]);
            shown.push_back(digits[byte & 0xF]);
        }
    }
    std::string pages;
    const auto usable = CodePage_t::Usable();
    // Joins the usable pages as "a, b or c"; a single page appears alone.
    for (std::size_t i = 0; i < usable.size(); ++i)
        pages += (i == 0 ? "" : i + 1 == usable.size() ? " or " : ", ") + std::to_string(usable[i]);
    return "Picora: the setting PICORA_CODEPAGE=\"" + shown + "\" names no code page Picora can use; it takes " + pages +
           ", or none to follow the language of the locale.";
}

std::string CodePageSettingProblem()
{
    // Reads the environment on every call, unlike SystemLocaleKey, which keeps what it read first.
    return detail::CodePageSettingProblem(std::getenv("PICORA_CODEPAGE"));
}

const LocaleKey_t& SystemLocaleKey()
{
    // Computed once; later changes to the environment are not seen.
    static const LocaleKey_t key = detail::LocaleKeyFromEnvironment(EnvironmentLocale(), std::getenv("PICORA_CODEPAGE"));
    return key;
}

const Locale_t& SystemLocale()
{
    // If this throws, the static is not yet initialised, so the next call tries again.
    static const Locale_t system = GetNamedLocale(SystemLocaleKey());
    return system;
}

Locale_t CurrentLocale()
{
    // The current lock is not held while SystemLocale is built, because that build takes the cache
    // lock and may take time.
    Current_t& current = Current();
    {
        std::lock_guard<std::mutex> guard(current.lock);
        if (current.data)
            return Locale_t(current.data);
    }
    // First use before start-up chose one: the system locale, or "C" when it cannot be built.
    Locale_t initial;
    try {
        // A system locale that cannot be built leaves the classic record that initial was
        // constructed with.
        initial = SystemLocale();
    } catch (const LocaleDoesNotExist_t&) {
    }
    std::lock_guard<std::mutex> guard(current.lock);
    // Another thread may have set a locale in the meantime; that choice is kept.
    if (!current.data)
        current.data = initial.m_data;
    return Locale_t(current.data);
}

bool SetCurrentLocale(const std::string& name)
{
    // Builds straight from the name without going through the cache, so each call makes a new
    // record.
    auto data = Build(name);
    if (!data)
        return false;
    Current_t& current = Current();
    std::lock_guard<std::mutex> guard(current.lock);
    current.data = std::move(data);
    return true;
}

// The previous locale is remembered only by name, and the record is swapped only when the names
// differ.
CLocaleSelector_t::CLocaleSelector_t(const Locale_t& locale) : m_previous(CurrentLocale().Name())
{
    if (locale.Name() != m_previous) {
        Current_t& current = Current();
        std::lock_guard<std::mutex> guard(current.lock);
        current.data = locale.m_data;
        Verify(current.data != nullptr, GLO_UNIT("GLO_CLocaleSelector", 38));
    }
}

CLocaleSelector_t::~CLocaleSelector_t()
{
    try {
        // Restoring rebuilds the locale from the remembered name through SetCurrentLocale. catch
        // (...) keeps any exception from leaving the destructor.
        if (CurrentLocale().Name() != m_previous)
            SetCurrentLocale(m_previous);
    } catch (...) {
        // Restoring never throws out of a destructor.
    }
}

} // namespace glo
