/*
 * Declares a copyable handle around a library element pointer. Copies share the same element, and
 * destroying a handle frees nothing.
 */
#pragma once
// A non-owning handle of one element of a library document.

#include "xml/XML_Utilities.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMAttr;
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace xml {

class DomDocument_t;

class DomElement_t {
public:
    // Null is accepted here; every method except Get checks the pointer before using it.
    explicit DomElement_t(xercesc::DOMElement* element) : m_element(element) {}
    DomElement_t(const DomElement_t&) = default;
    DomElement_t& operator=(const DomElement_t&) = default;
    virtual ~DomElement_t() = default;

    DomDocument_t GetOwnerDocument() const;
    OptString_t GetPrefix() const;
    OptString_t GetNamespaceUri() const;
    void AppendChild(const DomElement_t& child);
    void AppendNode(xercesc::DOMNode* node);
    void SetAttributeNode(xercesc::DOMAttr* attribute);

    xercesc::DOMElement* Get() const { return m_element; }

private:
    xercesc::DOMElement* m_element;
};

} // namespace xml
