#include "glo/GLO_CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace glo {

namespace {

// The C library's name of a page: "CP<number>", but the ISO pages by the names of their
// standard, as the C library knows none of their Windows numbers.
std::string ConverterName(std::uint32_t number)
{
    if ((number >= 28591 && number <= 28599) || number == 28603 || number == 28605)
        return "ISO-8859-" + std::to_string(number - 28590);
    return "CP" + std::to_string(number);
}

// One iconv descriptor from the code page to UTF-32 in host order, closed on every path.
class Decoder_t {
public:
    explicit Decoder_t(std::uint32_t number) : m_cd(::iconv_open("WCHAR_T", ConverterName(number).c_str())) {}
    ~Decoder_t()
    {
        if (Valid())
            ::iconv_close(m_cd);
    }
    Decoder_t(const Decoder_t&) = delete;
    Decoder_t& operator=(const Decoder_t&) = delete;

    bool Valid() const noexcept { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Shift: the bytes were taken and gave no character, as a page that shifts between single and
    // double bytes takes its shift codes.
    enum class Result_t { Ok, Incomplete, Invalid, Shift };

    // Converts exactly `length` bytes that must make one character.
    Result_t One(const unsigned char* bytes, std::size_t length, char32_t& value)
    {
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(bytes[0]), length > 1 ? static_cast<char>(bytes[1]) : '\0'};
        wchar_t out[4] = {};
        char* inPtr = in;
        std::size_t inLeft = length;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        const std::size_t rc = ::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<std::size_t>(-1))
            return errno == EINVAL ? Result_t::Incomplete : Result_t::Invalid;
        // The Vietnamese and Hebrew converters hold a letter back to join it with a diacritic
        // that may follow; the character alone is what the byte stands for.
        if (::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return Result_t::Invalid;
        if (rc == 0 && inLeft == 0 && outLeft == sizeof out)
            return Result_t::Shift;
        // Some converters substitute irreversibly (rc > 0); those bytes are no character of the page.
        if (rc != 0 || inLeft != 0 || sizeof out - outLeft != sizeof(wchar_t))
            return Result_t::Invalid;
        value = static_cast<char32_t>(out[0]);
        return Result_t::Ok;
    }

private:
    iconv_t m_cd;
};

// The ANSI code pages of Windows: a system code page is one of these, and their tables are
// checked against the bytes Windows writes.
constexpr std::array<std::uint32_t, 14> usablePages = {874,  932,  936,  949,  950,  1250, 1251,
                                                       1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The Unicode pages: no pages of one or two bytes a character, whatever the C library makes of
// them one byte at a time.
constexpr std::uint32_t unicodePages[] = {1200, 1201, 12000, 12001, 65000, 65001};

// 932: the NEC-selected IBM extensions (rows ED and EE) repeat the IBM extensions of rows FA to
// FC; Windows writes those characters with the IBM codes.
bool Demoted(std::uint32_t page, unsigned code)
{
    return page == 932 && code >= 0xED00 && code <= 0xEEFF;
}

// 950: Windows writes the four double-line box drawings that rows A2 and F9 both hold with the
// F9 codes, and ten and thirty with the ideographs of row A4, not the Suzhou numerals of row A2.
struct Preferred_t {
    std::uint32_t page;
    std::uint16_t code;
};
constexpr Preferred_t preferredCodes[] = {
    {950, 0xF9F9}, {950, 0xF9E9}, {950, 0xF9EB}, {950, 0xF9EA}, {950, 0xA451}, {950, 0xA4CA},
};

} // namespace

std::shared_ptr<const CodePage_t> CodePage_t::Get(std::uint32_t number)
{
    static std::mutex lock;
    static std::map<std::uint32_t, std::shared_ptr<const CodePage_t>> cache;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = cache.find(number);
    if (found != cache.end())
        return found->second;
    std::shared_ptr<CodePage_t> page(new CodePage_t(number));
    if (!page->Build())
        page.reset();
    cache.emplace(number, page);
    return page;
}

std::span<const std::uint32_t> CodePage_t::Usable() noexcept
{
    return usablePages;
}

bool CodePage_t::Build()
{
    if (m_number == 0 || std::find(std::begin(unicodePages), std::end(unicodePages), m_number) != std::end(unicodePages))
        return false;
    Decoder_t decoder(m_number);
    if (!decoder.Valid())
        return false;

    m_class[0] = ByteClass_t::Single;
    m_single[0] = 0;
    for (unsigned byte = 1; byte < 256; ++byte) {
        const unsigned char b = static_cast<unsigned char>(byte);
        char32_t value = 0;
        switch (decoder.One(&b, 1, value)) {
        case Decoder_t::Result_t::Ok:
            m_class[byte] = ByteClass_t::Single;
            m_single[byte] = value;
            break;
        case Decoder_t::Result_t::Incomplete:
            m_class[byte] = ByteClass_t::Lead;
            break;
        case Decoder_t::Result_t::Invalid:
            m_class[byte] = ByteClass_t::Invalid;
            break;
        case Decoder_t::Result_t::Shift:
            // What a byte stands for then depends on the bytes before it: no page of ours.
            return false;
        }
    }

    bool anyLead = false;
    for (unsigned byte = 0; byte < 256; ++byte)
        anyLead = anyLead || m_class[byte] == ByteClass_t::Lead;
    if (!anyLead) {
        // In a single-byte page every byte is a character, as Windows has it: a byte the page
        // leaves unassigned stands for the control character of its own value (1252's 0x81 is
        // U+0081); one above the control range takes a private-use value of its own.
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (m_class[byte] != ByteClass_t::Invalid)
                continue;
            m_class[byte] = ByteClass_t::Single;
            m_single[byte] = byte < 0xA0 ? char32_t{byte} : char32_t{0xF700 + byte};
        }
    } else {
        m_maxCharSize = 2;
        m_double.assign(65536, 0);
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (m_class[lead] != ByteClass_t::Lead)
                continue;
            for (unsigned trail = 1; trail < 256; ++trail) {
                const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                char32_t value = 0;
                const Decoder_t::Result_t result = decoder.One(pair, 2, value);
                // A character of more than two bytes: no page of ours.
                if (result == Decoder_t::Result_t::Incomplete || result == Decoder_t::Result_t::Shift)
                    return false;
                if (result == Decoder_t::Result_t::Ok && value != 0)
                    m_double[lead << 8 | trail] = value;
            }
        }
        for (unsigned byte = 0; byte < 256;) {
            if (m_class[byte] != ByteClass_t::Lead) {
                ++byte;
                continue;
            }
            const unsigned first = byte;
            while (byte + 1 < 256 && m_class[byte + 1] == ByteClass_t::Lead)
                ++byte;
            m_leadRanges.emplace_back(static_cast<unsigned char>(first), static_cast<unsigned char>(byte));
            ++byte;
        }
        // A character that two codes decode to is written as Windows writes it: with the lowest
        // code, except where the page names another.
        for (unsigned code = 0; code < 65536; ++code) {
            if (m_double[code] == 0)
                continue;
            const auto [entry, added] = m_encode.emplace(m_double[code], static_cast<std::uint16_t>(code));
            if (!added && Demoted(m_number, entry->second) && !Demoted(m_number, code))
                entry->second = static_cast<std::uint16_t>(code);
        }
        for (const Preferred_t& preferred : preferredCodes)
            if (preferred.page == m_number && m_double[preferred.code] != 0)
                m_encode[m_double[preferred.code]] = preferred.code;
    }
    // Single-byte characters win over double-byte ones that decode to the same value.
    for (unsigned byte = 0; byte < 256; ++byte)
        if (m_class[byte] == ByteClass_t::Single)
            m_encode[m_single[byte]] = static_cast<std::uint16_t>(byte);
    return true;
}

std::size_t CodePage_t::CharLen(const unsigned char* bytes, std::size_t remaining) const noexcept
{
    if (remaining == 0)
        return 0;
    switch (m_class[bytes[0]]) {
    case ByteClass_t::Single:
        return 1;
    case ByteClass_t::Lead:
        if (remaining >= 2 && m_double[bytes[0] << 8 | bytes[1]] != 0)
            return 2;
        return 0;
    case ByteClass_t::Invalid:
        break;
    }
    return 0;
}

char32_t CodePage_t::Decode(const unsigned char* bytes, std::size_t length) const noexcept
{
    return length == 2 ? m_double[bytes[0] << 8 | bytes[1]] : m_single[bytes[0]];
}

std::size_t CodePage_t::Encode(char32_t value, unsigned char out[2]) const noexcept
{
    const auto found = m_encode.find(value);
    if (found == m_encode.end())
        return 0;
    if (found->second < 256) {
        out[0] = static_cast<unsigned char>(found->second);
        return 1;
    }
    out[0] = static_cast<unsigned char>(found->second >> 8);
    out[1] = static_cast<unsigned char>(found->second & 0xFF);
    return 2;
}

} // namespace glo
