#pragma once
// Turns the library's parse and write errors into failures naming the file, line and column.

#include "xml/XML_Exception.h"

#include <memory>
#include <xercesc/dom/DOMErrorHandler.hpp>

namespace xml {

// The library does not let an exception pass through it reliably, so an error is kept and
// the operation stopped; the caller then raises it with RaiseIfFailed.
class DomErrorHandler_t : public xercesc::DOMErrorHandler {
public:
    // Warnings let the library go on; errors and fatal errors are kept and stop it.
    bool handleError(const xercesc::DOMError& error) override;
    // Raises the first kept error ("Error: " or "Fatal Error: " and the details) and forgets it.
    void RaiseIfFailed();
    // Forgets a kept error that was never raised: a parse that ended in an exception.
    void Clear()
    {
        m_failure.reset();
        m_unknownSeverity = false;
    }

private:
    std::unique_ptr<Exception_t> m_failure;
    bool m_unknownSeverity = false;
};

} // namespace xml
