#pragma once
// Failures of the XML binding and the conversion of the library's exceptions into them.

#include "glo/GLO_Exception.h"

#include <string>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace xml {

// A failure of the XML library; the second text stays empty.
class Exception_t : public glo::Exception_t {
public:
    Exception_t(const char* sourceFile, int line, std::string message)
        : glo::Exception_t(sourceFile, line, std::move(message)) {}
};

class DomException_t : public Exception_t {
public:
    DomException_t(const char* sourceFile, int line, std::string message, short code)
        : Exception_t(sourceFile, line, std::move(message)), m_code(code) {}
    short GetCode() const noexcept { return m_code; }

private:
    short m_code;
};

class SaxException_t : public Exception_t {
public:
    SaxException_t(const char* sourceFile, int line, std::string message)
        : Exception_t(sourceFile, line, std::move(message)) {}
};

[[noreturn]] void ThrowDomException(const xercesc::DOMException& e);
[[noreturn]] void ThrowXmlException(const xercesc::XMLException& e);
[[noreturn]] void ThrowSaxException(const xercesc::SAXException& e);
// The library ran out of memory (its own exception class is outside the families above).
[[noreturn]] void ThrowOutOfMemory();

// Runs one call into the library and turns every library exception it raises into the
// matching failure of this module.
template <typename F>
decltype(auto) CallLibrary(F&& call)
{
    try {
        return call();
    } catch (const xercesc::DOMException& e) {
        ThrowDomException(e);
    } catch (const xercesc::XMLException& e) {
        ThrowXmlException(e);
    } catch (const xercesc::SAXException& e) {
        ThrowSaxException(e);
    } catch (const xercesc::OutOfMemoryException&) {
        ThrowOutOfMemory();
    }
}

} // namespace xml
