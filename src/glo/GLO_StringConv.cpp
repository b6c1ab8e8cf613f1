/*
 * Converts texts between a code page, wide strings and UTF-8 by decoding every character to a
 * Unicode value and encoding that value again. Decode walks a narrow text by the code page's
 * character lengths and Encode writes one value back in the code page, while NextUtf8 and
 * AppendUtf8 do the same for UTF-8; each public conversion pairs one decoder with one encoder. A
 * failing character becomes '?' when decoded from or encoded into the code page, malformed UTF-8
 * becomes U+FFFD, and the walk goes on, so no input stops a conversion.
 */
#include "glo/GLO_StringConv.h"

namespace glo {

namespace {

template <typename Sink>
void Decode(const std::string& text, const CodePage_t& page, Sink sink)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = page.CharLen(bytes + at, text.size() - at);
        // A byte that starts no valid character counts as one unknown character; stepping a single
        // byte lets the walk resume at the very next byte.
        if (length == 0) {
            sink(U'?');
            ++at;
            continue;
        }
        sink(page.Decode(bytes + at, length));
        at += length;
    }
}

void Encode(char32_t value, const CodePage_t& page, std::string& out)
{
    unsigned char bytes[2];
    const std::size_t length = page.Encode(value, bytes);
    if (length == 0)
        out.push_back('?');
    else
        out.append(reinterpret_cast<const char*>(bytes), length);
}

void AppendUtf8(char32_t value, std::string& out)
{
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        // E.g. U+00E9: 0xE9>>6 is 3, giving 0xC3, and 0xE9&0x3F is 0x29, giving 0xA9, so the bytes
        // are C3 A9.
        out.push_back(static_cast<char>(0xC0 | value >> 6));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | value >> 12));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | value >> 18));
        out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

// The next Unicode value of a UTF-8 text; a malformed, overlong or surrogate sequence yields
// U+FFFD for its first byte.
char32_t NextUtf8(const std::string& text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // 0xC0 and 0xC1 are left out: they could only start an overlong two-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    // A truncated sequence consumes only its lead byte, so the bytes after it are read again as
    // characters of their own.
    if (length == 0 || text.size() - at < length) {
        ++at;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        value = value << 6 | (next & 0x3F);
    }
    // E.g. E2 82 AC builds 0x2, 0x82, then 0x20AC, which is at least 0x800 and kept; E0 80 80
    // builds 0, below 0x800, and is rejected as overlong; ED A0 80 builds 0xD800, a surrogate, and
    // is rejected.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += length;
    return value;
}

} // namespace

std::wstring ToWideString(const std::string& text, const Locale_t& locale)
{
    std::wstring result;
    result.reserve(text.size());
    Decode(text, locale.CodePage(), [&](char32_t value) { result.push_back(static_cast<wchar_t>(value)); });
    return result;
}

std::string ToNarrowString(const std::wstring& text, const char* /*sourceFile*/, int /*line*/, const Locale_t& locale)
{
    std::string result;
    result.reserve(text.size());
    for (const wchar_t c : text)
        Encode(static_cast<char32_t>(c), locale.CodePage(), result);
    return result;
}

std::string ToNarrowString(const std::string& text, const char* /*sourceFile*/, int /*line*/, const Locale_t& /*locale*/)
{
    return text;
}

std::string ToUtf8(const std::string& text, const Locale_t& locale)
{
    std::string result;
    result.reserve(text.size());
    Decode(text, locale.CodePage(), [&](char32_t value) { AppendUtf8(value, result); });
    return result;
}

std::string PathText(const std::filesystem::path& path)
{
    return FromUtf8(path.native());
}

std::filesystem::path TextPath(const std::string& text)
{
    return ToUtf8(text);
}

bool ExactTextPath(const std::string& text, std::filesystem::path& path)
{
    std::string utf8 = ToUtf8(text);
    // The round trip reveals loss: an invalid byte decodes to '?', which comes back as '?' and not
    // as the byte, so the texts differ.
    if (FromUtf8(utf8) != text)
        return false;
    path = std::move(utf8);
    return true;
}

bool ExactPathText(const std::filesystem::path& path, std::string& text)
{
    std::string converted = FromUtf8(path.native());
    // Likewise a path character the code page lacks is encoded as '?', which comes back as '?' in
    // UTF-8 and no longer matches the path's bytes.
    if (ToUtf8(converted) != path.native())
        return false;
    text = std::move(converted);
    return true;
}

std::string ToTerminal(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    Decode(text, SystemLocale().CodePage(), [&](char32_t value) {
        // C0 controls other than line feed and tab, DEL, and the C1 range 0x80 to 0x9F; e.g. ESC
        // 0x1B becomes U+FFFD, written as EF BF BD.
        const bool control = (value < 0x20 && value != U'\n' && value != U'\t') || (value >= 0x7F && value < 0xA0);
        AppendUtf8(control ? char32_t{0xFFFD} : value, result);
    });
    return result;
}

std::string FromUtf8(const std::string& utf8, const Locale_t& locale)
{
    std::string result;
    result.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();)
        Encode(NextUtf8(utf8, at), locale.CodePage(), result);
    return result;
}

} // namespace glo
