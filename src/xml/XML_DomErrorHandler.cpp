/*
 * Collects the library's parse and write errors instead of throwing through the library.
 * handleError builds a message from the location and text, keeps it as a pending failure and asks
 * the library to stop. RaiseIfFailed later throws the pending failure and clears it.
 */
#include "xml/XML_DomErrorHandler.h"

#include "xml/XML_ParserStringConverter.h"

#include <sstream>
#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMLocator.hpp>

namespace xml {

namespace {
std::string Native(const XMLCh* text)
{
    return text == nullptr ? std::string() : ParserStringConverter_t(text).GetNativeText();
}
} // namespace

bool DomErrorHandler_t::handleError(const xercesc::DOMError& error)
{
    const short severity = error.getSeverity();
    // Only warnings return true, which lets the library continue.
    if (severity == xercesc::DOMError::DOM_SEVERITY_WARNING)
        return true;
    // Only the first error is kept; later errors still stop the library but leave the kept failure
    // unchanged.
    if (m_failure != nullptr || m_unknownSeverity)
        return false;
    try {
        std::ostringstream details;
        if (const xercesc::DOMLocator* where = error.getLocation()) {
            const std::string uri = Native(where->getURI());
            if (!uri.empty())
                details << "\nFile Path: " << uri << ", line: " << where->getLineNumber()
                        << ", char: " << where->getColumnNumber();
        }
        const std::string message = Native(error.getMessage());
        if (!message.empty())
            details << "\nMessage: " << message;

        // The location line is included only when the URI converts to a non-empty text.
        if (severity == xercesc::DOMError::DOM_SEVERITY_ERROR)
            m_failure = std::make_unique<Exception_t>(GLO_HERE, "Error: " + details.str());
        else if (severity == xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR)
            m_failure = std::make_unique<Exception_t>(GLO_HERE, "Fatal Error: " + details.str());
        else
            m_unknownSeverity = true;
    } catch (...) {
        // If building the details throws, a bare "Error: " failure is kept so the stop is still
        // reported.
        m_failure = std::make_unique<Exception_t>(GLO_HERE, "Error: ");
    }
    return false;
}

void DomErrorHandler_t::RaiseIfFailed()
{
    // An unknown severity takes precedence over a kept failure and is cleared before the throw.
    if (m_unknownSeverity) {
        m_unknownSeverity = false;
        throw glo::Assert_t(GLO_HERE);
    }
    if (m_failure != nullptr) {
        // The failure is copied before reset destroys the original, and the copy is what gets
        // thrown.
        const Exception_t failure = *m_failure;
        m_failure.reset();
        throw failure;
    }
}

} // namespace xml
