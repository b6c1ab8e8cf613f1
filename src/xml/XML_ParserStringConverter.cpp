#include "xml/XML_ParserStringConverter.h"

#include "xml/XML_Exception.h"

#include <xercesc/util/XMLString.hpp>

namespace xml {

using xercesc::XMLString;

ParserStringConverter_t::ParserStringConverter_t(const std::string& native)
    : ParserStringConverter_t(native.c_str())
{
}

ParserStringConverter_t::ParserStringConverter_t(const char* native)
{
    GLO_VERIFY(native != nullptr);
    m_parserText = CallLibrary([&] { return XMLString::transcode(native); });
}

ParserStringConverter_t::ParserStringConverter_t(const String_t& parser)
    : ParserStringConverter_t(parser.c_str())
{
}

ParserStringConverter_t::ParserStringConverter_t(const XMLCh* parser)
{
    GLO_VERIFY(parser != nullptr);
    m_nativeText = CallLibrary([&] { return XMLString::transcode(parser); });
}

ParserStringConverter_t::ParserStringConverter_t(const ParserStringConverter_t& other)
    : m_guard(other.m_guard)
{
    if (other.m_parserText != nullptr)
        m_parserText = XMLString::replicate(other.m_parserText);
    if (other.m_nativeText != nullptr)
        m_nativeText = XMLString::replicate(other.m_nativeText);
}

ParserStringConverter_t::~ParserStringConverter_t()
{
    XMLString::release(&m_parserText);
    XMLString::release(&m_nativeText);
}

const XMLCh* ParserStringConverter_t::GetParserText()
{
    GLO_VERIFY(m_parserText != nullptr || m_nativeText != nullptr);
    if (m_parserText == nullptr)
        m_parserText = CallLibrary([&] { return XMLString::transcode(m_nativeText); });
    return m_parserText;
}

std::string ParserStringConverter_t::GetNativeText()
{
    GLO_VERIFY(m_parserText != nullptr || m_nativeText != nullptr);
    if (m_nativeText == nullptr)
        m_nativeText = CallLibrary([&] { return XMLString::transcode(m_parserText); });
    return m_nativeText;
}

String_t ToParser(const std::string& native)
{
    return ParserStringConverter_t(native).GetParserString();
}

std::string ToNative(const String_t& parser)
{
    return ParserStringConverter_t(parser).GetNativeText();
}

} // namespace xml
