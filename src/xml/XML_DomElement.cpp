/*
 * Implements the element handle's queries and insertions. Each method checks that the element
 * pointer is present and then forwards one library call through CallLibrary, so library exceptions
 * surface as this module's failures. Child and attribute nodes are passed straight to the library.
 */
#include "xml/XML_DomElement.h"

#include "xml/XML_DomDocument.h"
#include "xml/XML_Exception.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

namespace xml {

DomDocument_t DomElement_t::GetOwnerDocument() const
{
    GLO_VERIFY(m_element != nullptr);
    // The returned document is non-owning, so destroying it leaves the element's owner document
    // alive.
    return DomDocument_t(CallLibrary([&] { return m_element->getOwnerDocument(); }), false);
}

OptString_t DomElement_t::GetPrefix() const
{
    GLO_VERIFY(m_element != nullptr);
    // A null prefix or URI from the library becomes an absent OptString_t.
    return CallLibrary([&] { return OptString_t(m_element->getPrefix()); });
}

OptString_t DomElement_t::GetNamespaceUri() const
{
    GLO_VERIFY(m_element != nullptr);
    return CallLibrary([&] { return OptString_t(m_element->getNamespaceURI()); });
}

void DomElement_t::AppendChild(const DomElement_t& child)
{
    GLO_VERIFY(m_element != nullptr);
    CallLibrary([&] { m_element->appendChild(child.Get()); });
}

void DomElement_t::AppendNode(xercesc::DOMNode* node)
{
    GLO_VERIFY(m_element != nullptr);
    CallLibrary([&] { m_element->appendChild(node); });
}

void DomElement_t::SetAttributeNode(xercesc::DOMAttr* attribute)
{
    GLO_VERIFY(m_element != nullptr);
    CallLibrary([&] { m_element->setAttributeNode(attribute); });
}

} // namespace xml
