/*
 * Writes an element as a child: a new child in the parent's namespace and prefix is filled first
 * and appended last.
 */
#include "xml/XML_Element.h"

#include "xml/XML_DomDocument.h"

namespace xml {

void Element_t::WriteAsChild(DomElement_t parent, const String_t& name) const
{
    DomDocument_t document = parent.GetOwnerDocument();
    DomElement_t child = CreateChildElement(document, parent, name);
    WriteContent(child);
    parent.AppendChild(child);
}

} // namespace xml
