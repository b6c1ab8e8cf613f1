/*
 * Converts the library's exception kinds into this module's failures. Each function copies the
 * library message into native text after a fixed lead-in and throws the matching Exception_t
 * subclass; a DOM exception also keeps its numeric code.
 */
#include "xml/XML_Exception.h"

#include "xml/XML_ParserStringConverter.h"

#include <sstream>
#include <xercesc/dom/DOMImplementation.hpp>

namespace xml {

void ThrowDomException(const xercesc::DOMException& e)
{
    std::ostringstream text;
    text << "Dom Exception code is: " << e.code;
    XMLCh message[2048] = {};
    // The length 2047 leaves the final buffer slot zero. A failed lookup or an empty message adds
    // only the code line.
    if (xercesc::DOMImplementation::loadDOMExceptionMsg(e.code, message, 2047) && message[0] != 0)
        text << "\nDom Exception Message is: " << ParserStringConverter_t(message).GetNativeText();
    throw DomException_t(GLO_HERE, text.str(), e.code);
}

void ThrowXmlException(const xercesc::XMLException& e)
{
    std::ostringstream text;
    text << "Exception message is: ";
    // A null message leaves only the lead-in text.
    if (e.getMessage() != nullptr)
        text << ParserStringConverter_t(e.getMessage()).GetNativeText();
    throw Exception_t(GLO_HERE, text.str());
}

void ThrowSaxException(const xercesc::SAXException& e)
{
    std::ostringstream text;
    text << "Sax Exception message is: ";
    if (e.getMessage() != nullptr)
        text << ParserStringConverter_t(e.getMessage()).GetNativeText();
    throw SaxException_t(GLO_HERE, text.str());
}

void ThrowOutOfMemory()
{
    throw Exception_t(GLO_HERE, "Exception message is: out of memory");
}

} // namespace xml
