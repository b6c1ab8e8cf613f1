/*
 * Reads and writes the fixed-size text fields of the handheld records without passing a field's
 * end. Narrow fields are cut at their first zero. Wide fields are decoded from UTF-16 into wide
 * strings and encoded back with a terminating zero kept.
 */
#include "ppd/PPD_Records.h"

#include <algorithm>

namespace ppd {

std::string NarrowField(const char* field, std::size_t size)
{
    return std::string(field, std::find(field, field + size, '\0'));
}

std::wstring WideField(const char16_t* field, std::size_t size)
{
    std::wstring text;
    for (std::size_t i = 0; i < size && field[i] != 0; ++i) {
        const char32_t c = field[i];
        // A high surrogate followed inside the field by a low one becomes one code point: 0xD83D,
        // 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate is kept as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < size && field[i + 1] >= 0xDC00 && field[i + 1] < 0xE000) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (field[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(c));
        }
    }
    return text;
}

void SetWideField(char16_t* field, std::size_t size, const std::wstring& text)
{
    std::fill(field, field + size, u'\0');
    std::size_t at = 0;
    for (const wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // A pair needs two slots plus the zero, so encoding stops at the first character that
            // no longer fits rather than splitting a pair.
            if (at + 2 >= size)
                break;
            field[at++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            field[at++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            if (at + 1 >= size)
                break;
            field[at++] = c > 0xFFFF ? u'?' : static_cast<char16_t>(c);
        }
    }
}

} // namespace ppd
