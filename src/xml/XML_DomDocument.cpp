/*
 * Wraps a library DOM document to create elements, text nodes and attributes, and to reach the
 * root element. Each method first checks that the document pointer is present. Library calls go
 * through CallLibrary, so library exceptions become this module's failures. Release, which the
 * destructor also runs, drops the pointer and frees the document only when it is owned.
 */
#include "xml/XML_DomDocument.h"

#include "xml/XML_Exception.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMText.hpp>

namespace xml {

DomDocument_t::~DomDocument_t()
{
    Release();
}

DomElement_t DomDocument_t::CreateElement(const OptString_t& prefix, const String_t& name)
{
    GLO_VERIFY(m_document != nullptr);
    // The qualified name joins prefix and name. The element gets no namespace URI, even when a
    // prefix is given.
    const String_t qualified = QualifiedName(prefix, name);
    return DomElement_t(CallLibrary([&] { return m_document->createElement(qualified.c_str()); }));
}

DomElement_t DomDocument_t::CreateElementNs(const OptString_t& namespaceUri, const OptString_t& prefix,
                                            const String_t& name)
{
    GLO_VERIFY(m_document != nullptr);
    // An absent URI falls back to CreateElement, which yields a plain element named by the
    // qualified name.
    if (!namespaceUri.IsPresent())
        return CreateElement(prefix, name);
    const String_t qualified = QualifiedName(prefix, name);
    return DomElement_t(
        CallLibrary([&] { return m_document->createElementNS(namespaceUri.CStr(), qualified.c_str()); }));
}

xercesc::DOMText* DomDocument_t::CreateTextNode(const String_t& text)
{
    GLO_VERIFY(m_document != nullptr);
    return CallLibrary([&] { return m_document->createTextNode(text.c_str()); });
}

xercesc::DOMAttr* DomDocument_t::CreateAttribute(const String_t& name)
{
    GLO_VERIFY(m_document != nullptr);
    return CallLibrary([&] { return m_document->createAttribute(name.c_str()); });
}

DomElement_t DomDocument_t::GetDocumentElement()
{
    GLO_VERIFY(m_document != nullptr);
    xercesc::DOMElement* root = m_document->getDocumentElement();
    // A document without a root element fails this check instead of returning a handle around
    // null.
    GLO_VERIFY(root != nullptr);
    return DomElement_t(root);
}

DomElement_t CreateChildElement(DomDocument_t& document, const DomElement_t& parent, const String_t& name)
{
    // Takes both the URI and the prefix from the parent, so the child shares the parent's
    // namespace binding.
    return document.CreateElementNs(parent.GetNamespaceUri(), parent.GetPrefix(), name);
}

void DomDocument_t::Release()
{
    // The pointer is cleared before the release, so a later Release or the destructor finds null
    // and frees nothing a second time.
    xercesc::DOMDocument* document = m_document;
    m_document = nullptr;
    if (m_owning && document != nullptr)
        document->release();
}

} // namespace xml
