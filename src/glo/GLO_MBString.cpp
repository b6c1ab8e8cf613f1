/*
 * Walks multi-byte strings by character, using the code page of the current locale: counting,
 * slicing by character index, slicing without single-byte spaces, finding the valid prefix, and
 * uppercasing. Each walk takes CurrentLocale once at the start, so a concurrent change of locale
 * cannot switch code pages in the middle of a walk. Length is measured with strlen, so bytes after
 * an embedded NUL are ignored. Strict walks throw InvalidMBCharacter_t with a hex dump of the
 * failing tail, and the public functions throw it again with the whole string appended;
 * ValidMBPrefix, IsValidMB and ToUpper do not throw on invalid bytes.
 */
#include "glo/GLO_MBString.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_StringUtil.h"

#include <cstring>

namespace glo {

namespace {

std::size_t TextLength(const std::string& text)
{
    // Stops at the first NUL, which may come before size().
    return std::strlen(text.c_str());
}

// The length of the character at `bytes`, 0 when none valid starts there.
std::size_t ValidLen(const CodePage_t& page, const char* bytes, std::size_t remaining) noexcept
{
    return page.CharLen(reinterpret_cast<const unsigned char*>(bytes), remaining);
}

std::size_t CharLen(const CodePage_t& page, const char* bytes, std::size_t remaining)
{
    // Zero means no valid character starts at bytes within remaining; that is turned into an
    // exception that dumps the rest of the text.
    const std::size_t length = ValidLen(page, bytes, remaining);
    if (length == 0)
        throw InvalidMBCharacter_t(GLO_UNIT("GLO_MBString", 130),
                                   "Invalid MultiByte String\nFailed substring:\n" +
                                       HexDump(std::string_view(bytes, remaining)));
    return length;
}

[[noreturn]] void AddEntireString(const InvalidMBCharacter_t& failure, const std::string& text)
{
    // Keeps the source and line of the first failure and appends a dump of the whole text up to
    // its first NUL.
    throw InvalidMBCharacter_t(failure.GetSourceFile(), failure.GetLine(),
                               failure.GetMessage() + "Entire String:\n" +
                                   HexDump(std::string_view(text.c_str(), TextLength(text))));
}

} // namespace

std::size_t MBCharLen(const char* bytes, std::size_t remaining)
{
    return CharLen(CurrentLocale().CodePage(), bytes, remaining);
}

std::size_t MBCharCount(const std::string& text)
{
    const Locale_t current = CurrentLocale();
    const std::size_t length = TextLength(text);
    std::size_t count = 0;
    try {
        // Example in a double-byte page: one two-byte character followed by "A" counts as 2.
        for (std::size_t at = 0; at < length; ++count)
            at += CharLen(current.CodePage(), text.data() + at, length - at);
    } catch (const InvalidMBCharacter_t& failure) {
        AddEntireString(failure, text);
    }
    return count;
}

std::string MBSubstr(const std::string& text, std::size_t first, std::size_t count)
{
    const Locale_t current = CurrentLocale();
    const std::size_t length = TextLength(text);
    // Both bounds start at the text length; since AddEntireString never returns, they are always
    // set by the walk before use.
    std::size_t begin = length;
    std::size_t end = length;
    try {
        std::size_t at = 0;
        std::size_t index = 0;
        // An index past the end stops at length and gives "". Example: "abc", first 1, count 5
        // gives "bc".
        for (; at < length && index < first; ++index)
            at += CharLen(current.CodePage(), text.data() + at, length - at);
        begin = at;
        for (std::size_t taken = 0; at < length && taken < count; ++taken)
            at += CharLen(current.CodePage(), text.data() + at, length - at);
        end = at;
    } catch (const InvalidMBCharacter_t& failure) {
        AddEntireString(failure, text);
    }
    return text.substr(begin, end - begin);
}

std::string MBSubstrNoSpace(const std::string& text, std::size_t first, std::size_t count, const Locale_t& locale)
{
    const Locale_t current = CurrentLocale();
    const std::size_t length = TextLength(text);
    std::string result;
    try {
        std::size_t at = 0;
        for (std::size_t index = 0; at < length && index < first; ++index)
            at += CharLen(current.CodePage(), text.data() + at, length - at);
        std::size_t taken = 0;
        while (at < length && taken < count) {
            const std::size_t charLength = CharLen(current.CodePage(), text.data() + at, length - at);
            // Character boundaries come from the current code page, but the space test uses
            // locale. Only single-byte characters can be spaces. Skipped spaces do not count
            // toward count, though the first loop counts them: "a b c" with first 0 and count 2
            // gives "ab".
            if (charLength != 1 || !locale.IsSpace(text[at])) {
                result.append(text, at, charLength);
                ++taken;
            }
            at += charLength;
        }
    } catch (const InvalidMBCharacter_t& failure) {
        AddEntireString(failure, text);
    }
    return result;
}

namespace {

std::size_t ValidPrefixLength(const std::string& text, std::size_t length)
{
    const Locale_t current = CurrentLocale();
    std::size_t at = 0;
    while (at < length) {
        const std::size_t charLength = ValidLen(current.CodePage(), text.data() + at, length - at);
        // Stops at the first invalid character and returns its byte offset.
        if (charLength == 0)
            break;
        at += charLength;
    }
    return at;
}

} // namespace

std::string ValidMBPrefix(const std::string& text)
{
    return text.substr(0, ValidPrefixLength(text, TextLength(text)));
}

bool IsValidMB(const std::string& text)
{
    const std::size_t length = TextLength(text);
    // An empty text counts as valid.
    return ValidPrefixLength(text, length) == length;
}

std::string ToUpper(const std::string& text, const Locale_t& locale)
{
    const Locale_t current = CurrentLocale();
    // The copy keeps any bytes after an embedded NUL unchanged.
    std::string result = text;
    const std::size_t length = TextLength(text);
    for (std::size_t at = 0; at < length;) {
        const std::size_t charLength = ValidLen(current.CodePage(), text.data() + at, length - at);
        // Only single-byte characters are mapped, using locale's table, while boundaries come from
        // the current code page; multi-byte characters are left as they are.
        if (charLength == 1)
            result[at] = locale.ToUpper(text[at]);
        // An invalid byte stays and the walk goes on with the next one.
        at += charLength == 0 ? 1 : charLength;
    }
    return result;
}

} // namespace glo
