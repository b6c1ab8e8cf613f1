/*
 * Compares texts character by character without regard to case. Walk splits both texts into
 * characters with the current locale's code page and hands each pair to a comparison, stopping at
 * the first pair that differs. NoCaseEqual and NoCaseLess supply the pair rules, and each first
 * counts characters with MBCharCount to fix how many pairs Walk visits. StartsWithNoCase and the
 * two-argument NoCaseLess reduce to these, the latter under the system locale, which NoCaseLess_t
 * also binds by default.
 */
#include "glo/GLO_NoCase.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_MBString.h"

#include <cstring>

namespace glo {

namespace {

unsigned CharCode(const char* bytes, std::size_t length)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // A double-byte code is lead*256+trail, e.g. bytes 0x82 0xA0 give 33440; no zero byte lies
    // inside the walked range, so every double-byte code is at least 256 and above any single-byte
    // code.
    return length == 2 ? b[0] * 256u + b[1] : b[0];
}

// Walks both texts pair by pair; `compare` returns <0, 0 or >0 for one pair.
template <typename Compare>
int Walk(const std::string& first, const std::string& second, std::size_t pairs, const char* firstFile, int firstLine,
         const char* secondFile, int secondLine, Compare compare)
{
    const CodePage_t& page = CurrentLocale().CodePage();
    // strlen rather than size(): the walk ends at the first zero byte, as the character count
    // does, so both agree on the characters.
    const std::size_t firstLength = std::strlen(first.c_str());
    const std::size_t secondLength = std::strlen(second.c_str());
    std::size_t a = 0;
    std::size_t b = 0;
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        const std::size_t aLength = page.CharLen(reinterpret_cast<const unsigned char*>(first.data() + a), firstLength - a);
        // CharLen gives 0 for a bad or cut-off character; each text reports under its own source
        // location, which is why each GLO_UNIT fills a file and line pair.
        Verify(aLength != 0, firstFile, firstLine);
        const std::size_t bLength = page.CharLen(reinterpret_cast<const unsigned char*>(second.data() + b), secondLength - b);
        Verify(bLength != 0, secondFile, secondLine);
        const int result = compare(first.data() + a, aLength, second.data() + b, bLength);
        if (result != 0)
            return result;
        a += aLength;
        b += bLength;
    }
    return 0;
}

} // namespace

bool NoCaseCharEqual(const Locale_t& locale, char first, char second)
{
    return locale.ToUpper(first) == locale.ToUpper(second);
}

bool NoCaseEqual(const std::string& first, const std::string& second, const Locale_t& locale)
{
    const std::size_t count = MBCharCount(first);
    if (count != MBCharCount(second))
        return false;
    return Walk(first, second, count, GLO_UNIT("GLO_NoCase", 288), GLO_UNIT("GLO_NoCase", 291),
                [&](const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
                    if (aLength == 1 && bLength == 1)
                        return NoCaseCharEqual(locale, *a, *b) ? 0 : 1;
                    return CharCode(a, aLength) == CharCode(b, bLength) ? 0 : 1;
                }) == 0;
}

bool NoCaseLess(const std::string& first, const std::string& second, const Locale_t& locale)
{
    const std::size_t firstCount = MBCharCount(first);
    const std::size_t secondCount = MBCharCount(second);
    const int result = Walk(first, second, std::min(firstCount, secondCount), GLO_UNIT("GLO_NoCase", 107),
                            GLO_UNIT("GLO_NoCase", 110),
                            [&](const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
                                if (aLength == 1 && bLength == 1) {
                                    const auto x = static_cast<signed char>(locale.ToUpper(*a));
                                    const auto y = static_cast<signed char>(locale.ToUpper(*b));
                                    return x < y ? -1 : (x > y ? 1 : 0);
                                }
                                // Mixed pairs fall through to the codes without upper-casing, so a
                                // single-byte character orders before any double-byte one.
                                const unsigned x = CharCode(a, aLength);
                                const unsigned y = CharCode(b, bLength);
                                return x < y ? -1 : (x > y ? 1 : 0);
                            });
    if (result != 0)
        return result < 0;
    // Equal over the shorter length: fewer characters is less, e.g. "ab" before "AbC" because 2 <
    // 3.
    return firstCount < secondCount;
}

bool NoCaseLess(const std::string& first, const std::string& second)
{
    return NoCaseLess(first, second, SystemLocale());
}

bool StartsWithNoCase(const std::string& first, const std::string& second, std::size_t count, const Locale_t& locale)
{
    // MBSubstr shortens a text with fewer characters, so "ab" against "abc" with count 3 compares
    // 2 characters with 3 and is false.
    return NoCaseEqual(MBSubstr(first, 0, count), MBSubstr(second, 0, count), locale);
}

NoCaseLess_t::NoCaseLess_t() : m_locale(SystemLocale()) {}

} // namespace glo
