#pragma once
// Optional library texts, qualified names and the lookup of children and attributes by name.

#include "xml/XML_ParserStringConverter.h"

#include "glo/GLO_Optional.h"

#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMAttr;
class DOMDocument;
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace xml {

// A library text that may be absent (a null pointer); an empty text is present.
class OptString_t : public glo::Optional_t<String_t> {
public:
    OptString_t() = default;
    explicit OptString_t(const XMLCh* text);
    OptString_t(const String_t& text) : glo::Optional_t<String_t>(text) {}
    ~OptString_t() override = default;

    bool IsPresent() const { return IsSet(); }
    // The text, or a null pointer when absent; valid while the optional lives.
    const XMLCh* CStr() const { return IsPresent() ? Get().c_str() : nullptr; }
};

// prefix:name, or the bare name without a prefix.
String_t QualifiedName(const OptString_t& prefix, const String_t& name);

// Children are found by their tag name as written, with the parent's own prefix; namespace
// URIs are not compared.
const xercesc::DOMElement* FindChildElement(const xercesc::DOMElement* parent, const String_t& name);
std::vector<const xercesc::DOMElement*> FindChildElements(const xercesc::DOMElement* parent, const String_t& name);
const xercesc::DOMAttr* FindAttribute(const xercesc::DOMElement* element, const String_t& name);

// A new document whose root has the namespace (none when absent) and prefix:name.
xercesc::DOMDocument* CreateDocument(const OptString_t& namespaceUri, const OptString_t& prefix, const String_t& name);

} // namespace xml
