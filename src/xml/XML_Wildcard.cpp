/*
 * Writes a document root either as a whole serialised document or as an element inside another
 * document. Write builds a new document whose root carries the stored namespace, prefix and the
 * subclass's element name, while WriteInto creates that element in the parent's owner document.
 * Both paths first add the schema location attributes and then let the subclass fill the children.
 * The reading constructor takes only the namespace and prefix of a parsed root.
 */
#include "xml/XML_Wildcard.h"

#include "xml/XML_DomDocument.h"
#include "xml/XML_Exception.h"
#include "xml/XML_SchemaBuiltin.h"
#include "xml/XML_Writer.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

namespace xml {

namespace {
constexpr char16_t SchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
}

Wildcard_t::Wildcard_t(const OptString_t& namespaceUri, const OptString_t& schemaLocation, const OptString_t& prefix)
    : m_namespace(namespaceUri), m_schemaLocation(schemaLocation), m_prefix(prefix)
{
}

Wildcard_t::Wildcard_t(const xercesc::DOMElement* root)
{
    GLO_VERIFY(root != nullptr);
    CallLibrary([&] {
        m_namespace = OptString_t(root->getNamespaceURI());
        m_prefix = OptString_t(root->getPrefix());
    });
}

Wildcard_t::Wildcard_t(const Wildcard_t& other)
    : glo::RefCounter_t(), m_namespace(other.m_namespace), m_schemaLocation(other.m_schemaLocation),
      m_prefix(other.m_prefix)
{
}

Wildcard_t::~Wildcard_t() = default;

void Wildcard_t::Write(OStream_t& stream) const
{
    const String_t name = GetElementName();
    DomDocument_t document(CreateDocument(m_namespace, m_prefix, name), true);
    DomElement_t root = document.GetDocumentElement();
    // The schema attributes go on the root before the subclass adds its children.
    WriteSchemaLocation(root);
    WriteChildren(root);
    Writer_t().Write(stream, document.Get());
}

void Wildcard_t::WriteInto(DomElement_t parent) const
{
    DomDocument_t document = parent.GetOwnerDocument();
    // The element must be created by the parent's owner document so that it can be appended to the
    // parent.
    DomElement_t element = document.CreateElementNs(m_namespace, m_prefix, GetElementName());
    WriteSchemaLocation(element);
    parent.AppendChild(element);
    WriteChildren(element);
}

void Wildcard_t::WriteSchemaLocation(DomElement_t element) const
{
    if (!m_schemaLocation.IsPresent())
        return;
    // The xsi prefix is declared only when a schema location is present, and nothing at all is
    // written without one.
    String_s(SchemaInstanceNamespace).WriteAsAttribute(element, u"xmlns:xsi");
    if (m_namespace.IsPresent())
        String_s(m_namespace.Get() + u" " + m_schemaLocation.Get()).WriteAsAttribute(element, u"xsi:schemaLocation");
    else
        String_s(m_schemaLocation.Get()).WriteAsAttribute(element, u"xsi:noNamespaceSchemaLocation");
}

} // namespace xml
