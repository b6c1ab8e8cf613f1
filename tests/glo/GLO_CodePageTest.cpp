// Every code page the program takes, against the C library's own converter of that page: each
// character the converter reads from the page's bytes is read alike by the program, and written
// back with the bytes Windows writes. The C library's converters are the reference, except for
// the few characters where they are known to write other bytes than Windows does (listed below).

#include "glo/GLO_CodePage.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string Hex(const std::string& bytes)
{
    std::string text;
    for (const unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", byte);
        text += two;
    }
    return text.empty() ? "(none)" : text;
}

std::string Hex(char32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(value));
    return text;
}

// The C library's converter of one code page, one character at a time.
class Reference_t {
public:
    explicit Reference_t(std::uint32_t page)
        : m_name("CP" + std::to_string(page)), m_decode(::iconv_open("UTF-32LE", m_name.c_str())),
          m_encode(::iconv_open(m_name.c_str(), "UTF-32LE"))
    {
    }
    ~Reference_t()
    {
        for (const iconv_t cd : {m_decode, m_encode})
            if (cd != reinterpret_cast<iconv_t>(-1))
                ::iconv_close(cd);
    }
    Reference_t(const Reference_t&) = delete;
    Reference_t& operator=(const Reference_t&) = delete;

    bool Valid() const { return m_decode != reinterpret_cast<iconv_t>(-1) && m_encode != reinterpret_cast<iconv_t>(-1); }

    enum class Read_t { Character, Incomplete, Invalid };

    // What the bytes are as a whole: one character, the start of one, or none.
    Read_t Decode(const std::string& bytes, char32_t& value) const
    {
        std::string out = Convert(m_decode, bytes);
        if (m_failure == EINVAL)
            return Read_t::Incomplete;
        if (m_failure != 0 || out.size() != 4)
            return Read_t::Invalid;
        value = static_cast<char32_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
                                      static_cast<unsigned char>(out[2]) << 16);
        return Read_t::Character;
    }

    // The bytes the converter writes for the character; none when it has none.
    std::optional<std::string> Encode(char32_t value) const
    {
        const char in[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                            static_cast<char>(value >> 16 & 0xFF), 0};
        std::string out = Convert(m_encode, std::string(in, 4));
        if (m_failure != 0)
            return std::nullopt;
        return out;
    }

private:
    std::string Convert(iconv_t cd, const std::string& in) const
    {
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        char out[32];
        char* inPtr = input.data();
        std::size_t inLeft = input.size();
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        m_failure = 0;
        std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == static_cast<std::size_t>(-1))
            m_failure = errno;
        else if (rc != 0) // an irreversible substitute is no character of the page
            m_failure = EILSEQ;
        else if (::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            m_failure = errno;
        return std::string(out, outPtr);
    }

    std::string m_name;
    iconv_t m_decode;
    iconv_t m_encode;
    mutable int m_failure = 0;
};

// Where the C library writes a character of the page with other bytes than Windows does, for
// characters that two codes of the page both stand for.
struct WindowsBytes_t {
    std::uint32_t page;
    char32_t value;
    const char* bytes;
    const char* why;
};
const WindowsBytes_t windowsExceptions[] = {
    // The double-line box drawings of row A2 are repeated in the ETEN row F9; Windows' table for
    // 950 writes these four with the F9 codes (the Big5 encoder of web browsers copies it), the C
    // library with the A2 codes.
    {950, U'\u2550', "\xF9\xF9", "950 box drawing in row F9"},
    {950, U'\u255E', "\xF9\xE9", "950 box drawing in row F9"},
    {950, U'\u2561', "\xF9\xEB", "950 box drawing in row F9"},
    {950, U'\u256A', "\xF9\xEA", "950 box drawing in row F9"},
};

// What the program does with one character the reference read from `bytes`; empty when it
// agrees with the reference and Windows.
std::string Disagreement(const glo::CodePage_t& page, const Reference_t& reference, const std::string& bytes, char32_t value)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t length = page.CharLen(raw, bytes.size());
    if (length != bytes.size())
        return Hex(bytes) + " is " + Hex(value) + " but the program takes " + std::to_string(length) + " bytes of it";
    if (page.Decode(raw, length) != value)
        return Hex(bytes) + " is " + Hex(value) + " but the program reads " + Hex(page.Decode(raw, length));

    std::optional<std::string> expected = reference.Encode(value);
    for (const WindowsBytes_t& exception : windowsExceptions)
        if (exception.page == page.Number() && exception.value == value)
            expected = exception.bytes;
    if (!expected)
        return Hex(value) + " read from " + Hex(bytes) + " has no bytes in the reference";
    unsigned char out[2];
    const std::string written(reinterpret_cast<const char*>(out), page.Encode(value, out));
    if (written != *expected)
        return Hex(value) + " is written " + Hex(written) + ", Windows writes " + Hex(*expected);
    return {};
}

TEST(CodePageAgainstReference, EveryCharacterReadsAndWritesAsWindowsDoes)
{
    ASSERT_FALSE(glo::CodePage_t::Usable().empty());
    for (const std::uint32_t number : glo::CodePage_t::Usable()) {
        SCOPED_TRACE("code page " + std::to_string(number));
        const auto page = glo::CodePage_t::Get(number);
        ASSERT_TRUE(page);
        const Reference_t reference(number);
        ASSERT_TRUE(reference.Valid());

        std::vector<std::string> faults;
        std::size_t characters = 0;
        const auto check = [&](const std::string& bytes, char32_t value) {
            ++characters;
            if (std::string fault = Disagreement(*page, reference, bytes, value); !fault.empty())
                faults.push_back(std::move(fault));
        };
        for (unsigned lead = 0; lead < 256; ++lead) {
            const std::string one(1, static_cast<char>(lead));
            char32_t value = 0;
            switch (reference.Decode(one, value)) {
            case Reference_t::Read_t::Character:
                check(one, value);
                break;
            case Reference_t::Read_t::Incomplete:
                for (unsigned trail = 0; trail < 256; ++trail) {
                    const std::string two = one + static_cast<char>(trail);
                    if (reference.Decode(two, value) == Reference_t::Read_t::Character)
                        check(two, value);
                }
                break;
            case Reference_t::Read_t::Invalid:
                break;
            }
        }
        EXPECT_GT(characters, page->MaxCharSize() == 1 ? 200u : 7000u);
        EXPECT_TRUE(faults.empty()) << faults.size() << " codes of the page disagree, among them:\n"
                                    << [&] {
                                           std::string shown;
                                           for (std::size_t i = 0; i < faults.size() && i < 12; ++i)
                                               shown += "  " + faults[i] + "\n";
                                           return shown;
                                       }();
    }
}

// The characters a reviewer met, with the bytes Windows writes for them: the IBM extension rows of
// 932 (as in the surname 髙橋) and not the NEC-selected rows ED and EE that repeat them; the NEC
// row 13 and the JIS rows before the IBM rows where those repeat them.
TEST(CodePageAgainstReference, KnownCharactersGetTheBytesWindowsWrites)
{
    struct Case_t {
        std::uint32_t page;
        const char* utf8;
        const char* bytes;
    };
    const Case_t cases[] = {
        {932, "\xE9\xAB\x99\xE6\xA9\x8B", "\xFB\xFC\x8B\xB4"}, // 髙橋: FB FC, not EE E0
        {932, "\xE2\x85\xB0", "\xFA\x40"},                     // small roman one: FA 40, not EE EF
        {932, "\xEF\xBF\xA4", "\xFA\x55"},                     // broken bar: FA 55, not EE FA
        {932, "\xE2\x85\xA0", "\x87\x54"},                     // roman one: NEC row 13, not FA 4A
        {932, "\xE2\x88\xB5", "\x81\xE6"},                     // because: JIS, not 87 9A or FA 5B
        {932, "\xEF\xBF\xA2", "\x81\xCA"},                     // not sign: JIS, not EE F9 or FA 54
        {950, "\xE5\x8D\x81", "\xA4\x51"},                     // ten: the ideograph, not the Suzhou numeral A2 CC
        {950, "\xE5\x8D\x85", "\xA4\xCA"},                     // thirty: not A2 CE
        {950, "\xE2\x95\xAD", "\xA2\x7E"},                     // a rounded corner stays in row A2
        {1258, "\xC2\xA0\xC5\x92", "\xA0\x8C"},                // no-break space and OE, whole characters
        {1252, "\xC2\x81\xE2\x82\xAC", "\x81\x80"},            // unassigned 0x81 keeps its control character
    };
    for (const Case_t& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.utf8);
        const glo::Locale_t locale = glo::GetLocale("", "", c.page);
        EXPECT_EQ(glo::FromUtf8(c.utf8, locale), c.bytes);
        EXPECT_EQ(glo::ToUtf8(c.bytes, locale), c.utf8);
    }
}

} // namespace
