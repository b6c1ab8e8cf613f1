#pragma once
// Transcoding between the library's 16-bit text and the program's narrow text. The library sees
// UTF-8 through its own UTF-8 transcoder and the program's code page is converted by glo, so the
// "local code page" here is the program's, whatever the environment's is.

#include "xml/XML_PlatformGuard.h"

#include <optional>
#include <string>
#include <xercesc/util/XercesDefs.hpp>

namespace xml {

// The library's text: 16-bit code units.
using String_t = std::u16string;

// One text held on one side and produced on the other on first request.
class ParserStringConverter_t {
public:
    explicit ParserStringConverter_t(const std::string& native);
    explicit ParserStringConverter_t(const char* native);
    explicit ParserStringConverter_t(const String_t& parser);
    explicit ParserStringConverter_t(const XMLCh* parser);
    ParserStringConverter_t(const ParserStringConverter_t& other);
    ParserStringConverter_t& operator=(const ParserStringConverter_t&) = delete;
    virtual ~ParserStringConverter_t();

    const XMLCh* GetParserText();
    std::string GetNativeText();
    String_t GetParserString() { return String_t(GetParserText()); }

private:
    PlatformGuard_t m_guard;
    XMLCh* m_parserText = nullptr;
    std::optional<std::string> m_nativeText;
};

// Shorthands for the common one-way conversions.
String_t ToParser(const std::string& native);
std::string ToNative(const String_t& parser);

} // namespace xml
