/*
 * Reads every element child of an element into a document object and writes such a list back as
 * children. Reading takes the child elements first, inside one CallLibrary call. The stream then
 * creates an object for each child, and null results are dropped.
 */
#include "xml/XML_Wildcards.h"

#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

namespace xml {

WildcardList_t ReadWildcards(const xercesc::DOMElement* element, IStream_t& stream)
{
    GLO_VERIFY(element != nullptr);
    WildcardList_t list;
    std::vector<const xercesc::DOMElement*> children;
    // Only the collection of children runs inside CallLibrary, and the stream's factories run
    // afterwards, outside it.
    CallLibrary([&] {
        for (const xercesc::DOMNode* child = element->getFirstChild(); child != nullptr;
             child = child->getNextSibling())
            if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
                children.push_back(static_cast<const xercesc::DOMElement*>(child));
    });
    for (const xercesc::DOMElement* child : children) {
        WildcardPtr_t document = stream.CreateWildcard(child);
        // Children for which the stream gives no document are left out, so the list can be shorter
        // than the number of element children.
        if (document.operator->() != nullptr)
            list.push_back(document);
    }
    return list;
}

void WriteWildcards(const WildcardList_t& list, DomElement_t element)
{
    // Each document appends itself to the element, so the children come out in list order.
    for (const WildcardPtr_t& document : list)
        document->WriteInto(element);
}

} // namespace xml
