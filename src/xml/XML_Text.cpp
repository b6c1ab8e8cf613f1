/*
 * Copies an element's text and CDATA children into a list of strings, and writes such a list back
 * as text nodes. Each node in either direction is one entry.
 */
#include "xml/XML_Text.h"

#include "xml/XML_DomDocument.h"
#include "xml/XML_Exception.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/dom/DOMText.hpp>

namespace xml {

TextNodes_t ReadTextNodes(const xercesc::DOMElement* element)
{
    GLO_VERIFY(element != nullptr);
    TextNodes_t texts;
    CallLibrary([&] {
        for (const xercesc::DOMNode* child = element->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            const auto type = child->getNodeType();
            // Elements, comments and other node types among the children are skipped, and each
            // text or CDATA node becomes its own entry.
            if (type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE)
                texts.emplace_back(child->getNodeValue());
        }
    });
    return texts;
}

void WriteTextNodes(const TextNodes_t& texts, DomElement_t element)
{
    DomDocument_t document = element.GetOwnerDocument();
    for (const String_t& text : texts)
        element.AppendNode(document.CreateTextNode(text));
}

} // namespace xml
