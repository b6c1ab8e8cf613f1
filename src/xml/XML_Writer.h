#pragma once
// Serialises a document in UTF-8, pretty printed, without a byte-order mark.

#include "xml/XML_DomErrorHandler.h"
#include "xml/XML_OStringStream.h"
#include "xml/XML_PlatformGuard.h"

#include "glo/GLO_NonCopyable.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMLSSerializer;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace xml {

class Writer_t : glo::NonCopyable_t {
public:
    Writer_t();
    ~Writer_t();

    void Write(OStream_t& stream, const xercesc::DOMNode* node);

private:
    PlatformGuard_t m_guard;
    DomErrorHandler_t m_errorHandler;
    xercesc::DOMLSSerializer* m_writer = nullptr;
};

} // namespace xml
