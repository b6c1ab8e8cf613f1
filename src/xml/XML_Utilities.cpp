/*
 * Holds the DOM helpers used by the other XML code. OptString_t turns a library text that may be a
 * null pointer into an optional string. QualifiedName joins a prefix and a local name. A private
 * walker finds the children whose tag name matches the parent's prefix and the given name, and
 * FindChildElement and FindChildElements build on it. FindAttribute and CreateDocument wrap their
 * library calls in CallLibrary in the same way.
 */
#include "xml/XML_Utilities.h"

#include "xml/XML_Exception.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

namespace xml {

OptString_t::OptString_t(const XMLCh* text)
{
    // A null pointer leaves the optional unset; an empty text still sets it.
    if (text != nullptr)
        Set(String_t(text));
}

String_t QualifiedName(const OptString_t& prefix, const String_t& name)
{
    // For example, prefix "xs" with name "item" gives "xs:item" and an absent prefix gives "item",
    // while a present but empty prefix gives ":item".
    return prefix.IsPresent() ? prefix.Get() + u":" + name : name;
}

namespace {

template <typename Visit>
void ForEachMatchingChild(const xercesc::DOMElement* parent, const String_t& name, Visit&& visit)
{
    GLO_VERIFY(parent != nullptr);
    CallLibrary([&] {
        // The parent's prefix is applied to the wanted name, so a parent "a:list" looks for
        // "a:item". A child written "b:item" or plain "item" does not match, even when it is in
        // the same namespace.
        const String_t wanted = QualifiedName(OptString_t(parent->getPrefix()), name);
        for (const xercesc::DOMNode* child = parent->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                continue;
            // Because of the &&, visit runs only for matching children, and a visitor that returns
            // false ends the walk at once.
            if (wanted == child->getNodeName() && !visit(static_cast<const xercesc::DOMElement*>(child)))
                return;
        }
    });
}

} // namespace

const xercesc::DOMElement* FindChildElement(const xercesc::DOMElement* parent, const String_t& name)
{
    const xercesc::DOMElement* found = nullptr;
    ForEachMatchingChild(parent, name, [&](const xercesc::DOMElement* child) {
        found = child;
        // Returning false stops at the first match, so the earliest child in document order wins
        // and nullptr means no match.
        return false;
    });
    return found;
}

std::vector<const xercesc::DOMElement*> FindChildElements(const xercesc::DOMElement* parent, const String_t& name)
{
    std::vector<const xercesc::DOMElement*> found;
    ForEachMatchingChild(parent, name, [&](const xercesc::DOMElement* child) {
        found.push_back(child);
        // Returning true keeps walking, so every match is collected in document order and no match
        // gives an empty vector.
        return true;
    });
    return found;
}

const xercesc::DOMAttr* FindAttribute(const xercesc::DOMElement* element, const String_t& name)
{
    GLO_VERIFY(element != nullptr);
    return CallLibrary([&]() -> const xercesc::DOMAttr* {
        const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        if (attributes == nullptr)
            return nullptr;
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
            const xercesc::DOMNode* attribute = attributes->item(i);
            GLO_VERIFY(attribute != nullptr);
            // Names are compared as written, prefix included, so "xsi:type" does not match "type".
            if (name == attribute->getNodeName())
                return static_cast<const xercesc::DOMAttr*>(attribute);
        }
        return nullptr;
    });
}

xercesc::DOMDocument* CreateDocument(const OptString_t& namespaceUri, const OptString_t& prefix, const String_t& name)
{
    // The guard is held for the whole function, while the registry is queried and the document is
    // built.
    const PlatformGuard_t guard;
    static const XMLCh core[] = u"Core";
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(core);
    GLO_VERIFY(implementation != nullptr);
    const String_t qualified = QualifiedName(prefix, name);
    xercesc::DOMDocument* document = CallLibrary(
        [&] { return implementation->createDocument(namespaceUri.CStr(), qualified.c_str(), nullptr); });
    GLO_VERIFY(document != nullptr);
    return document;
}

} // namespace xml
