/*
 * Reads and writes the text of simple-content values. A value is read from a node's first child,
 * and it is written either as a new child element holding one text node or as an attribute node.
 * The owner document supplies the new nodes.
 */
#include "xml/XML_SchemaBuiltin.h"

#include "xml/XML_DomDocument.h"
#include "xml/XML_Exception.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMText.hpp>

namespace xml::detail {

// Only the first child is looked at, so text after a child element is ignored; an empty element
// gives null, and the caller keeps its initial value.
const XMLCh* SimpleContentText(const xercesc::DOMNode* node)
{
    GLO_VERIFY(node != nullptr);
    return CallLibrary([&]() -> const XMLCh* {
        const xercesc::DOMNode* first = node->getFirstChild();
        if (first == nullptr)
            return nullptr;
        const auto type = first->getNodeType();
        GLO_VERIFY(type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE);
        return first->getNodeValue();
    });
}

void WriteSimpleChild(DomElement_t parent, const String_t& name, const String_t& text)
{
    DomDocument_t document = parent.GetOwnerDocument();
    DomElement_t child = CreateChildElement(document, parent, name);
    // The text node is attached before the child joins the parent, so the child is complete when
    // it is appended.
    child.AppendNode(document.CreateTextNode(text));
    parent.AppendChild(child);
}

void WriteSimpleAttribute(DomElement_t element, const String_t& name, const String_t& text)
{
    DomDocument_t document = element.GetOwnerDocument();
    xercesc::DOMAttr* attribute = document.CreateAttribute(name);
    CallLibrary([&] { attribute->setValue(text.c_str()); });
    element.SetAttributeNode(attribute);
}

} // namespace xml::detail
