#pragma once
// A library document, owned only when the program created it.

#include "xml/XML_DomElement.h"
#include "xml/XML_PlatformGuard.h"

#include "glo/GLO_NonCopyable.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMText;
XERCES_CPP_NAMESPACE_END

namespace xml {

class DomDocument_t : glo::NonCopyable_t {
public:
    DomDocument_t(xercesc::DOMDocument* document, bool owning) : m_owning(owning), m_document(document) {}
    virtual ~DomDocument_t();

    // An element without namespace URI named prefix:name.
    DomElement_t CreateElement(const OptString_t& prefix, const String_t& name);
    // With a namespace, a namespace-aware element; without, as CreateElement.
    DomElement_t CreateElementNs(const OptString_t& namespaceUri, const OptString_t& prefix, const String_t& name);
    xercesc::DOMText* CreateTextNode(const String_t& text);
    // The attribute is named exactly `name`; no prefix is added.
    xercesc::DOMAttr* CreateAttribute(const String_t& name);
    DomElement_t GetDocumentElement();
    // Releases an owned document; the pointer is cleared in every case.
    void Release();

    xercesc::DOMDocument* Get() const { return m_document; }

private:
    PlatformGuard_t m_guard;
    bool m_owning;
    xercesc::DOMDocument* m_document;
};

// A child for `parent` named with the parent's prefix. It lies in the parent's namespace, so
// the writer gives it no declaration of its own and a re-read finds it there.
DomElement_t CreateChildElement(DomDocument_t& document, const DomElement_t& parent, const String_t& name);

} // namespace xml
