#include "xml/XML_MarkupBounds.h"

#include "xml/XML_Exception.h"
#include "xml/XML_LSParser.h"
#include "xml/XML_ParserStringConverter.h"

#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace xml {

namespace {

using xercesc::XMLRecognizer;

// One scan of a document's markup. The text's units are the bytes of a UTF-8 document or the
// UTF-16 of any other: markup is ASCII in both, and no unit of a longer character is ASCII.
template <class Unit>
class MarkupScan_t {
public:
    using Text_t = std::basic_string_view<Unit>;

    MarkupScan_t(Text_t text, bool version11, const std::string& systemId)
        : m_text(text), m_version11(version11), m_systemId(systemId)
    {
    }

    // Runs to the end, or to the first place where the parser stops: markup that is no markup
    // (the parser's first fatal error ends its read) or a DOCTYPE (refused). Whatever the scan
    // takes for markup past a place where the parser stops is never parsed, so the scan only has
    // to read well-formed markup as the parser does.
    void Run()
    {
        for (;;) {
            const std::size_t open = m_text.find(Unit('<'), m_at);
            if (open == Text_t::npos)
                return;
            m_at = open + 1;
            bool more = true;
            if (Take("!--"))
                more = SkipPast("-->");
            else if (Take("![CDATA["))
                more = SkipPast("]]>");
            else if (Take("!"))
                more = false;
            else if (Take("?"))
                more = SkipPast("?>");
            else if (Take("/"))
                more = EndTag();
            else
                more = StartTag();
            if (!more)
                return;
        }
    }

    // Raises the parser's fatal error at `at`, as the parser would tell it there.
    [[noreturn]] void Refuse(std::size_t at, const std::string& message) const
    {
        // Counted as the parser counts: lines end at LF, CR LF and CR (and in version 1.1 at NEL,
        // CR NEL and LS), except the unit straight after a declaration's "<?xml", which is a
        // column whatever it is; a column is a UTF-16 unit, two for a character beyond the first
        // plane; a byte order mark is none.
        const std::size_t afterXml = DeclarationAt() + 5;
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t i = MarkSize(); i < at;) {
            std::size_t end = m_text[i] == '\n' ? 1 : m_version11 ? NextLineAt(i) : 0;
            if (m_text[i] == '\r')
                end = 1 + (i + 1 < m_text.size() && m_text[i + 1] == '\n' ? 1 : m_version11 ? NextLineAt(i + 1) : 0);
            if (end != 0 && i != afterXml) {
                ++line;
                column = 1;
                i += end;
            } else {
                column += Columns(m_text[i]);
                ++i;
            }
        }
        throw Exception_t(GLO_HERE, "Fatal Error: \nFile Path: " + m_systemId + ", line: " + std::to_string(line) +
                                        ", char: " + std::to_string(column) + "\nMessage: " + message);
    }

private:
    // The units of the white space at `at`, 0 where there is none. A document of version 1.1
    // also ends lines with NEL and LS, which the parser turns into LF before it reads markup; in
    // any other they are no markup, and the parser stops at them.
    std::size_t SpaceAt(std::size_t at) const
    {
        const Unit c = m_text[at];
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' ? 1 : NextLineAt(at);
    }

    // The units of a NEL or an LS at `at`, 0 where there is neither.
    std::size_t NextLineAt(std::size_t at) const
    {
        if (at >= m_text.size())
            return 0;
        if constexpr (sizeof(Unit) == 1) {
            const Text_t rest = m_text.substr(at, 3);
            if (rest.starts_with("\xC2\x85"))
                return 2;
            return rest == "\xE2\x80\xA8" ? 3 : 0;
        } else {
            return m_text[at] == 0x85 || m_text[at] == 0x2028 ? 1 : 0;
        }
    }

    bool Take(std::string_view literal)
    {
        if (m_text.size() - m_at < literal.size())
            return false;
        for (std::size_t i = 0; i < literal.size(); ++i)
            if (m_text[m_at + i] != Unit(literal[i]))
                return false;
        m_at += literal.size();
        return true;
    }

    bool SkipPast(std::string_view literal)
    {
        for (;;) {
            m_at = m_text.find(Unit(literal[0]), m_at);
            if (m_at == Text_t::npos) {
                m_at = m_text.size();
                return false;
            }
            if (Take(literal))
                return true;
            ++m_at;
        }
    }

    bool SkipSpace()
    {
        const std::size_t from = m_at;
        while (m_at < m_text.size() && SpaceAt(m_at) != 0)
            m_at += SpaceAt(m_at);
        return m_at != from;
    }

    Text_t Name()
    {
        const std::size_t from = m_at;
        while (m_at < m_text.size()) {
            const Unit c = m_text[m_at];
            if (SpaceAt(m_at) != 0 || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<')
                break;
            ++m_at;
        }
        return m_text.substr(from, m_at - from);
    }

    bool StartTag()
    {
        const std::size_t nameAt = m_at;
        const Text_t name = Name();
        if (name.empty())
            return false;
        Count(name, nameAt);
        std::size_t attributes = 0;
        std::size_t declarations = 0;
        for (;;) {
            const bool spaced = SkipSpace();
            if (Take(">")) {
                if (m_open.size() == static_cast<std::size_t>(MaxElementDepth))
                    return false; // the parser stops at this element
                m_open.push_back(declarations);
                m_inScope += declarations;
                return true;
            }
            if (Take("/>"))
                return true;
            if (!spaced)
                return false;
            const std::size_t attributeAt = m_at;
            const Text_t attribute = Name();
            if (attribute.empty())
                return false;
            if (++attributes > MaxAttributes)
                Refuse(attributeAt, "element with more than " + std::to_string(MaxAttributes) +
                                        " attributes, its namespace declarations counted");
            Count(attribute, attributeAt);
            SkipSpace();
            if (!Take("="))
                return false;
            SkipSpace();
            if (m_at == m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
                return false;
            const std::size_t valueAt = m_at + 1;
            const std::size_t close = m_text.find(m_text[m_at], valueAt);
            if (close == Text_t::npos)
                return false;
            m_at = close + 1;
            if (IsDeclaration(attribute)) {
                if (m_inScope + ++declarations > MaxNamespacesInScope)
                    Refuse(attributeAt, "more than " + std::to_string(MaxNamespacesInScope) +
                                            " namespace declarations in scope");
                Count(m_text.substr(valueAt, close - valueAt), valueAt);
            }
        }
    }

    bool EndTag()
    {
        if (!m_open.empty()) {
            m_inScope -= m_open.back();
            m_open.pop_back();
        }
        return SkipPast(">");
    }

    static bool IsDeclaration(Text_t attribute)
    {
        static constexpr std::string_view xmlns = "xmlns";
        if (attribute.size() < xmlns.size() || (attribute.size() > xmlns.size() && attribute[xmlns.size()] != ':'))
            return false;
        for (std::size_t i = 0; i < xmlns.size(); ++i)
            if (attribute[i] != Unit(xmlns[i]))
                return false;
        return true;
    }

    void Count(Text_t name, std::size_t at)
    {
        if (m_names.insert(name).second && m_names.size() > MaxDistinctNames)
            Refuse(at, "more than " + std::to_string(MaxDistinctNames) +
                           " distinct names of elements, attributes and namespaces");
    }

    // The UTF-16 units a unit of the text stands for: a UTF-8 byte that continues a character
    // none, the first of four two.
    static std::size_t Columns(Unit c)
    {
        if constexpr (sizeof(Unit) == 1) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte & 0xC0) == 0x80 ? 0 : byte >= 0xF0 ? 2 : 1;
        } else {
            return 1;
        }
    }

    // The units of a byte order mark at the start of the text.
    std::size_t MarkSize() const
    {
        if constexpr (sizeof(Unit) == 1)
            return m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        else
            return m_text.starts_with(Unit(0xFEFF)) ? 1 : 0;
    }

    // Where a declaration's "<?xml" stands, after any mark; past the text's end where there is
    // none.
    std::size_t DeclarationAt() const
    {
        static constexpr std::string_view xml = "<?xml";
        const std::size_t mark = MarkSize();
        if (m_text.size() - mark < xml.size())
            return m_text.size();
        for (std::size_t i = 0; i < xml.size(); ++i)
            if (m_text[mark + i] != Unit(xml[i]))
                return m_text.size();
        return mark;
    }

    Text_t m_text;
    bool m_version11;
    const std::string& m_systemId;
    std::size_t m_at = 0;
    // The namespace declarations of each open element, and their sum.
    std::vector<std::size_t> m_open;
    std::size_t m_inScope = 0;
    // Ordered rather than hashed: a document cannot choose names that make a lookup slow.
    std::set<Text_t> m_names;
};

using Encoding_t = std::variant<XMLRecognizer::Encodings, std::u16string>;

std::unique_ptr<xercesc::XMLTranscoder> TranscoderFor(const Encoding_t& encoding, XMLSize_t block)
{
    xercesc::XMLTransService* const service = xercesc::XMLPlatformUtils::fgTransService;
    xercesc::XMLTransService::Codes result = xercesc::XMLTransService::Ok;
    std::unique_ptr<xercesc::XMLTranscoder> owned(
        std::holds_alternative<std::u16string>(encoding)
            ? service->makeNewTranscoderFor(std::get<std::u16string>(encoding).c_str(), result, block)
            : service->makeNewTranscoderFor(std::get<XMLRecognizer::Encodings>(encoding), result, block));
    if (result != xercesc::XMLTransService::Ok)
        owned.reset();
    return owned;
}

// The text after `text` as the library's transcoder for the encoding makes it: nothing where the
// library has none, and as far as the bytes make text where they stop making it (the parser
// fails there).
std::u16string Transcoded(std::string_view bytes, const Encoding_t& encoding, std::u16string text = {})
{
    constexpr XMLSize_t block = 16384;
    try {
        const std::unique_ptr<xercesc::XMLTranscoder> transcoder = TranscoderFor(encoding, block);
        if (transcoder == nullptr)
            return text;
        std::vector<XMLCh> units(block);
        std::vector<unsigned char> sizes(block);
        const auto* raw = reinterpret_cast<const XMLByte*>(bytes.data());
        for (std::size_t at = 0; at < bytes.size();) {
            XMLSize_t eaten = 0;
            const XMLSize_t made =
                transcoder->transcodeFrom(raw + at, bytes.size() - at, units.data(), block, eaten, sizes.data());
            if (eaten == 0)
                break;
            text.append(units.data(), made);
            at += eaten;
        }
    } catch (const xercesc::XMLException&) {
    }
    return text;
}

// An XML declaration at the start (after a byte order mark), read as the parser reads it: in the
// encoding the first bytes show, to its end however long, its values whole whatever they hold.
// Its text with the mark, the bytes they take, the values of its encoding pseudo-attributes
// (upper case; the parser reads the first and refuses a declaration of more) and whether it is of
// version 1.1; all empty where the document has none.
struct Declaration_t {
    std::u16string text;
    std::size_t bytes = 0;
    std::vector<std::u16string> encodings;
    bool version11 = false;
};

// The units of the byte order mark that a declaration's text starts with: none or one.
std::size_t MarkUnits(std::u16string_view text)
{
    return text.starts_with(u"\uFEFF") ? 1 : 0;
}

bool IsQuote(char16_t c)
{
    return c == '"' || c == '\'';
}

bool IsSpace16(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// White space between the parts of a declaration. The parser takes LS for white space in some
// places of a declaration of version 1.1 and refuses NEL in others; both taken everywhere, they
// hide no pseudo-attribute that the parser reads.
bool IsDeclarationSpace(char16_t c)
{
    return IsSpace16(c) || c == 0x85 || c == 0x2028;
}

// The pseudo-attributes of a declaration after its "<?xml", name and value, as the parser takes
// them: a name, '=' and a value in either quote, read whole ("?>" or another pseudo-attribute
// within it is the value's), white space between. Up to the first thing that is none of these,
// where the parser fails before it has asked for any converter.
std::vector<std::pair<std::u16string_view, std::u16string_view>> PseudoAttributes(std::u16string_view declaration)
{
    std::vector<std::pair<std::u16string_view, std::u16string_view>> found;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < declaration.size() && IsDeclarationSpace(declaration[i]))
            ++i;
    };
    for (;;) {
        skipSpace();
        const std::size_t name = i;
        while (i < declaration.size() && !IsDeclarationSpace(declaration[i]) && declaration[i] != '=' &&
               !IsQuote(declaration[i]))
            ++i;
        const std::u16string_view named = declaration.substr(name, i - name);
        skipSpace();
        if (named.empty() || i == declaration.size() || declaration[i] != '=')
            return found;
        ++i;
        skipSpace();
        if (i == declaration.size() || !IsQuote(declaration[i]))
            return found;
        const std::size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::u16string_view::npos)
            return found;
        found.emplace_back(named, declaration.substr(i + 1, close - i - 1));
        i = close + 1;
    }
}

Declaration_t ReadDeclaration(std::string_view bytes, XMLRecognizer::Encodings family)
{
    Declaration_t declaration;
    std::u16string& text = declaration.text;
    try {
        const std::unique_ptr<xercesc::XMLTranscoder> transcoder = TranscoderFor(family, 1);
        if (transcoder == nullptr)
            return {};
        const auto* raw = reinterpret_cast<const XMLByte*>(bytes.data());
        // One character at a time: the bytes after the declaration may be in another encoding,
        // which this one would refuse. As long as the declaration is, as the parser reads it, a
        // character beyond the first plane included (the parser takes one in a value).
        char16_t quote = 0;
        for (;;) {
            if (declaration.bytes == bytes.size())
                return {};
            const XMLByte* const at = raw + declaration.bytes;
            const XMLSize_t left = bytes.size() - declaration.bytes;
            XMLCh units[2] = {};
            unsigned char sizes[2] = {};
            XMLSize_t eaten = 0;
            // The UTF-8 and UCS-4 transcoders split no surrogate pair: with room for one unit
            // they make nothing of a character beyond the first plane, and with room for two the
            // pair of that one character alone.
            XMLSize_t made = transcoder->transcodeFrom(at, left, units, 1, eaten, sizes);
            if (made == 0)
                made = transcoder->transcodeFrom(at, left, units, 2, eaten, sizes);
            if (made == 0 || eaten == 0)
                return {};
            const std::size_t before = text.size();
            text.append(units, made);
            declaration.bytes += eaten;
            for (const char16_t unit : std::u16string_view(text).substr(before)) {
                if (unit == quote)
                    quote = 0;
                else if (quote == 0 && IsQuote(unit))
                    quote = unit;
            }
            // "<?xml" and white space, judged once the text reaches that length: a pair can take
            // it from one unit short to one unit past.
            const std::size_t mark = MarkUnits(text);
            if (before < mark + 6 && text.size() >= mark + 6 &&
                (!text.substr(mark).starts_with(u"<?xml") || !IsSpace16(text[mark + 5])))
                return {};
            if (text.size() > mark + 6 && quote == 0 && text.ends_with(u"?>"))
                break;
        }
    } catch (const xercesc::XMLException&) {
        return {};
    }
    const std::size_t start = MarkUnits(text) + std::u16string_view(u"<?xml").size();
    for (const auto& [name, value] : PseudoAttributes(std::u16string_view(text).substr(start))) {
        if (name == u"encoding") {
            std::u16string& encoding = declaration.encodings.emplace_back(value);
            // Upper case, as the parser compares the names it knows.
            for (char16_t& c : encoding)
                c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        } else if (name == u"version") {
            declaration.version11 = value == u"1.1";
        }
    }
    return declaration;
}

// One of the grammar's encoding names, [A-Za-z] ([A-Za-z0-9._] | '-')*. The parser refuses a
// declaration of any other before it asks for a transcoder, and the system's converter takes a
// name of non-ASCII letters into a buffer of fixed size; a NUL would cut what the library sees.
bool IsEncodingName(std::u16string_view name)
{
    const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (name.empty() || !letter(name[0]))
        return false;
    for (const char16_t c : name.substr(1))
        if (!letter(c) && !digit(c) && c != u'.' && c != u'_' && c != u'-')
            return false;
    return true;
}

bool IsOneOf(const std::u16string& name, std::initializer_list<const XMLCh*> names)
{
    for (const XMLCh* each : names)
        if (name == each)
            return true;
    return false;
}

} // namespace

void CheckMarkupBounds(std::string_view bytes, const std::string& systemId)
{
    using xercesc::XMLUni;
    XMLRecognizer::Encodings family =
        XMLRecognizer::basicEncodingProbe(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size());
    switch (family) {
    case XMLRecognizer::EBCDIC:
    case XMLRecognizer::UCS_4B:
    case XMLRecognizer::UCS_4L:
    case XMLRecognizer::UTF_16B:
    case XMLRecognizer::UTF_16L:
        break;
    default:
        family = XMLRecognizer::UTF_8;
        break;
    }
    const Declaration_t declaration = ReadDeclaration(bytes, family);
    for (const std::u16string& name : declaration.encodings) {
        // The library hands the system's converter a name ending in s390 without its terminating
        // zero (",swaplfnl" stands in for the suffix), and the parser would ask for one. No
        // document the program reads is in such an encoding: refused as the parser refuses one
        // it has no converter for, at the end of the declaration, before anything asks for it.
        if (name.ends_with(u"S390")) {
            const std::u16string_view text = std::u16string_view(declaration.text).substr(MarkUnits(declaration.text));
            // The parser ends no line of a declaration at NEL or LS.
            MarkupScan_t<char16_t>(text, false, systemId)
                .Refuse(text.size(), "unable to create converter for '" + ToNative(name) + "' encoding");
        }
    }
    const std::u16string named = declaration.encodings.empty() ? std::u16string() : declaration.encodings.front();
    // The parser fails at the declaration: nothing after it is read.
    if (!named.empty() && !IsEncodingName(named))
        return;
    // The parser keeps what the first bytes show for an encoding that names no byte order (and
    // one that contradicts them), and reads what follows the declaration in any other it names.
    const bool kept =
        named.empty() ||
        IsOneOf(named, {XMLUni::fgUTF16EncodingString, XMLUni::fgUTF16EncodingString2, XMLUni::fgUTF16EncodingString3,
                        XMLUni::fgUTF16EncodingString4, XMLUni::fgUTF16EncodingString5, XMLUni::fgUTF16EncodingString6,
                        XMLUni::fgUTF16EncodingString7, XMLUni::fgUCS4EncodingString, XMLUni::fgUCS4EncodingString2,
                        XMLUni::fgUCS4EncodingString3, XMLUni::fgUCS4EncodingString4, XMLUni::fgUCS4EncodingString5});
    const bool version11 = declaration.version11;
    if (family == XMLRecognizer::UTF_8 &&
        (kept || IsOneOf(named, {XMLUni::fgUTF8EncodingString, XMLUni::fgUTF8EncodingString2,
                                 XMLUni::fgUSASCIIEncodingString, XMLUni::fgUSASCIIEncodingString2,
                                 XMLUni::fgUSASCIIEncodingString3, XMLUni::fgUSASCIIEncodingString4})))
        MarkupScan_t<char>(bytes, version11, systemId).Run();
    else if (kept)
        MarkupScan_t<char16_t>(Transcoded(bytes, family), version11, systemId).Run();
    else
        MarkupScan_t<char16_t>(Transcoded(bytes.substr(declaration.bytes), named, declaration.text), version11,
                               systemId)
            .Run();
}

} // namespace xml
