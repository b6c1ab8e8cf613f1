/*
 * Holds one text either as a library buffer or as text in the program's code page, and makes the
 * other form on first request, caching it. Native text goes through glo to UTF-8 and then through
 * the library's UTF-8 transcoder, and comes back the same way. The object owns the library buffer
 * and frees it when it is destroyed.
 */
#include "xml/XML_ParserStringConverter.h"

#include "glo/GLO_StringConv.h"
#include "xml/XML_Exception.h"

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace xml {

using xercesc::XMLString;

namespace {

constexpr const char* Utf8 = "UTF-8";

// A text of the program's code page as a library string the caller releases.
XMLCh* LibraryText(const std::string& native)
{
    // Converted to UTF-8 first because the library transcoder is only ever given UTF-8; adopt()
    // hands the buffer to the caller, who must release it.
    const std::string utf8 = glo::ToUtf8(native);
    return CallLibrary([&] {
        xercesc::TranscodeFromStr transcoded(reinterpret_cast<const XMLByte*>(utf8.c_str()), utf8.size(), Utf8);
        return transcoded.adopt();
    });
}

std::string NativeText(const XMLCh* parser)
{
    const std::string utf8 = CallLibrary([&] {
        xercesc::TranscodeToStr transcoded(parser, Utf8);
        return std::string(reinterpret_cast<const char*>(transcoded.str()), transcoded.length());
    });
    return glo::FromUtf8(utf8);
}

} // namespace

// Going through c_str() cuts the text at its first zero byte.
ParserStringConverter_t::ParserStringConverter_t(const std::string& native)
    : ParserStringConverter_t(native.c_str())
{
}

ParserStringConverter_t::ParserStringConverter_t(const char* native)
{
    GLO_VERIFY(native != nullptr);
    m_parserText = LibraryText(native);
}

ParserStringConverter_t::ParserStringConverter_t(const String_t& parser)
    : ParserStringConverter_t(parser.c_str())
{
}

ParserStringConverter_t::ParserStringConverter_t(const XMLCh* parser)
{
    GLO_VERIFY(parser != nullptr);
    m_nativeText = NativeText(parser);
}

// The buffer is duplicated so that each copy releases only its own, and the copied guard keeps the
// library initialised for the new object.
ParserStringConverter_t::ParserStringConverter_t(const ParserStringConverter_t& other)
    : m_guard(other.m_guard), m_nativeText(other.m_nativeText)
{
    if (other.m_parserText != nullptr)
        m_parserText = XMLString::replicate(other.m_parserText);
}

ParserStringConverter_t::~ParserStringConverter_t()
{
    XMLString::release(&m_parserText);
}

const XMLCh* ParserStringConverter_t::GetParserText()
{
    GLO_VERIFY(m_parserText != nullptr || m_nativeText.has_value());
    // The returned buffer stays owned by this object and lives until the object is destroyed.
    if (m_parserText == nullptr)
        m_parserText = LibraryText(*m_nativeText);
    return m_parserText;
}

std::string ParserStringConverter_t::GetNativeText()
{
    GLO_VERIFY(m_parserText != nullptr || m_nativeText.has_value());
    if (!m_nativeText)
        m_nativeText = NativeText(m_parserText);
    return *m_nativeText;
}

String_t ToParser(const std::string& native)
{
    // GetParserString copies the buffer before the temporary converter releases it.
    return ParserStringConverter_t(native).GetParserString();
}

std::string ToNative(const String_t& parser)
{
    return ParserStringConverter_t(parser).GetNativeText();
}

} // namespace xml
