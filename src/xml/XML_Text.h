#pragma once
// Free text mixed with other content of an element.

#include "xml/XML_DomElement.h"

#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace xml {

using TextNodes_t = std::vector<String_t>;

// The text of every text or CDATA child, in document order.
TextNodes_t ReadTextNodes(const xercesc::DOMElement* element);
// One text node per string, appended in order.
void WriteTextNodes(const TextNodes_t& texts, DomElement_t element);

} // namespace xml
