#pragma once
// Documents whose XML declaration names an encoding the parser refuses before it reads a byte in
// it: names that are no XML encoding name ([A-Za-z] ([A-Za-z0-9._] | '-')*), written in the
// encoding the document's first bytes show, a name of ASCII letters that no converter has, and
// names ending in s390, refused as such a name before the library is asked for them. The
// system's converter took a name of non-ASCII letters into a buffer of fixed size on its stack;
// the library hands it a name ending in s390 without its terminating zero. Each declaration
// stands before a body of ASCII markup, written in the same encoding.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xmltest {

inline std::string Utf16Le(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

inline std::string Utf16Be(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// Whole code points, four bytes each: a surrogate pair of the text is one.
inline std::string Ucs4(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>(c >> (8 * (bigEndian ? 3 - k : k)));
    }
    return bytes;
}

inline std::u16string Widened(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// ASCII letters, digits, space, line feed and the punctuation of markup in EBCDIC (code page 037).
inline std::string Ebcdic(std::string_view ascii)
{
    static constexpr std::string_view punctuation = " \n<>?/=\"'.:-_!";
    static constexpr std::string_view coded = "\x40\x25\x4C\x6E\x6F\x61\x7E\x7F\x7D\x4B\x7A\x60\x6D\x5A";
    std::string bytes;
    for (const char c : ascii) {
        // The letters in three runs each, as the code page has them.
        if (c >= 'a' && c <= 'i')
            bytes += static_cast<char>(0x81 + (c - 'a'));
        else if (c >= 'j' && c <= 'r')
            bytes += static_cast<char>(0x91 + (c - 'j'));
        else if (c >= 's' && c <= 'z')
            bytes += static_cast<char>(0xA2 + (c - 's'));
        else if (c >= 'A' && c <= 'I')
            bytes += static_cast<char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R')
            bytes += static_cast<char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z')
            bytes += static_cast<char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9')
            bytes += static_cast<char>(0xF0 + (c - '0'));
        else if (const std::size_t at = punctuation.find(c); at != std::string_view::npos)
            bytes += coded[at];
        else
            throw std::invalid_argument(std::string("no EBCDIC for ") + c);
    }
    return bytes;
}

struct RefusedDeclaration_t {
    const char* name;
    std::string (*document)(const std::string& body);
    // What the parser's fatal error says.
    std::string message;
};

// What the parser says of an encoding it has no converter for, the name in upper case.
inline std::string Unconverted(const std::string& name)
{
    return "unable to create converter for '" + name + "' encoding";
}

inline std::vector<RefusedDeclaration_t> RefusedDeclarations()
{
    return {
        {"40 accented letters in UTF-8",
         [](const std::string& body) {
             std::string name;
             for (int i = 0; i < 40; ++i)
                 name += "\xC3\xA9"; // U+00E9
             return "<?xml version=\"1.0\" encoding=\"" + name + "\"?>" + body;
         },
         // A first line in UTF-8 is ASCII to the parser.
         "unable to decode first line"},
        {"25 Japanese letters in UTF-16 LE with its byte order mark",
         [](const std::string& body) {
             return "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\" encoding=\""
                                         u"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053"
                                         u"\u3055\u3057\u3059\u305B\u305D\u305F\u3061\u3064\u3066\u3068"
                                         u"\u306A\u306B\u306C\u306D\u306E"
                                         u"\"?>" +
                                         Widened(body));
         },
         "invalid XML encoding declaration"},
        {"40 accented letters in EBCDIC",
         [](const std::string& body) {
             // 0x51 is U+00E9 in code page 037.
             return Ebcdic("<?xml version=\"1.0\" encoding=\"") + std::string(40, '\x51') + Ebcdic("\"?>" + body);
         },
         "invalid XML encoding declaration"},
        {"an unknown ASCII name of 70 letters",
         [](const std::string& body) {
             return "<?xml version=\"1.0\" encoding=\"" + std::string(70, 'K') + "\"?>" + body;
         },
         "unable to create converter for"},
        {"s390 alone in UTF-8",
         [](const std::string& body) { return "<?xml version=\"1.0\" encoding=\"s390\"?>" + body; },
         Unconverted("S390")},
        {"ebcdic-xml-s390 in UTF-8",
         [](const std::string& body) { return "<?xml version=\"1.0\" encoding=\"ebcdic-xml-s390\"?>" + body; },
         Unconverted("EBCDIC-XML-S390")},
        {"54 letters and S390 in UTF-8",
         [](const std::string& body) {
             return "<?xml version=\"1.0\" encoding=\"" + std::string(54, 'a') + "S390\"?>" + body;
         },
         Unconverted(std::string(54, 'A') + "S390")},
        {"54 letters and s390 in UTF-16 LE with its byte order mark",
         [](const std::string& body) {
             return "\xFF\xFE" + Utf16Le(u"<?xml version=\"1.0\" encoding=\"" + std::u16string(54, u'a') +
                                         u"s390\"?>" + Widened(body));
         },
         Unconverted(std::string(54, 'A') + "S390")},
        {"IBM-1047-S390 in UTF-16 BE without a byte order mark",
         [](const std::string& body) {
             return Utf16Be(u"<?xml version=\"1.0\" encoding=\"IBM-1047-S390\"?>" + Widened(body));
         },
         Unconverted("IBM-1047-S390")},
        {"ibm037s390 in UTF-8, a character beyond the first plane in the version on the line after \"<?xml\"",
         [](const std::string& body) {
             return "<?xml\nversion=\"1.0\xF0\x9F\x98\x80\" encoding=\"ibm037s390\"?>" + body;
         },
         Unconverted("IBM037S390")},
        {"54 letters and s390 in UCS-4 LE, '>' and a character beyond the first plane in the version",
         [](const std::string& body) {
             return Ucs4(u"<?xml version=\"1.0>\U0001F600\" encoding=\"" + std::u16string(54, u'a') + u"s390\"?>" +
                             Widened(body),
                         false);
         },
         Unconverted(std::string(54, 'A') + "S390")},
        {"54 letters and s390 in EBCDIC",
         [](const std::string& body) {
             return Ebcdic("<?xml version=\"1.0\" encoding=\"" + std::string(54, 'a') + "s390\"?>" + body);
         },
         Unconverted(std::string(54, 'A') + "S390")},
    };
}

} // namespace xmltest
